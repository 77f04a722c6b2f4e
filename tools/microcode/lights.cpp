// One light's share of the diffuse and specular sums. The code has no branches and reads its constants
// in the order in which the driver packs them. Even and odd lights use different registers, so that the
// optimizer can move the start of one into the idle words at the end of the other.
#include "tools/microcode/templates.h"

namespace microcode {
namespace {

struct Registers {
    Operand toLight, ambient, diffuse, specular, work, work2;
    Operand facing, strength, scalar;

    std::vector<Operand> All() const {
        return {toLight, ambient, diffuse, specular, work, work2, facing, strength, scalar};
    }
};

Registers RegistersOf(const Name& name) {
    using ve::F;
    if (name.Has("EVEN")) return {F(12), F(13), F(14), F(15), F(16), F(17), F(5), F(3), F(1)};
    return {F(18), F(19), F(20), F(21), F(22), F(23), F(6), F(4), F(2)};
}

class LightWriter {
public:
    LightWriter(Assembler& a, const Name& name)
        : a_{a}, name_{name}, r_{RegistersOf(name)}, specular_{name.Has("SPEC") || name.Has("DIFFSPEC")} {}

    void Write() {
        const bool positional = !name_.Has("DIRECT");
        if (positional) {
            a_.Sub(r_.toLight, kLightStream, kEyePosition);
        } else {
            a_.Mov(r_.toLight, kLightStream);
        }
        a_.Mul(r_.ambient, kAmbientSource, kLightStream);
        a_.Mul(r_.diffuse, kDiffuseSource, kLightStream);
        if (specular_) a_.Mul(r_.specular, kSpecularSource, kLightStream);
        if (positional) Weaken();
        AddDiffuse();
        if (specular_) AddSpecular();
        a_.AllowInterleaving(r_.All());
    }

private:
    // Until the diffuse term needs it, `facing` holds the squared distance, and `scalar` one over the
    // distance.
    void Weaken() {
        a_.Dp4(r_.facing, r_.toLight, r_.toLight);
        a_.Pow(r_.scalar, r_.facing, kMinusHalf);
        a_.Mul(r_.toLight, r_.toLight, r_.scalar);
        if (name_.Has("RANGE")) {
            a_.Sge(r_.strength, kLightStream, r_.facing);
        } else {
            a_.Mov(r_.strength, kOnes);
        }
        if (name_.Has("SPOT")) ApplyCone();
        Attenuate();
        a_.Mul(r_.ambient, r_.ambient, r_.strength);
        a_.Mul(r_.diffuse, r_.diffuse, r_.strength);
        if (specular_) a_.Mul(r_.specular, r_.specular, r_.strength);
    }

    void ApplyCone() {
        const Operand cone = r_.work;  // offset, scale, falloff, 0
        const Operand factor = r_.work2;
        a_.Mov(cone, kLightStream);
        a_.Dp4(factor, r_.toLight, kLightStream);
        a_.GetY(factor, kOnes);
        a_.PutHi(factor, kZeros);
        a_.Dp4(factor, factor, cone);
        if (name_.Has("0F")) {
            a_.Slt(factor, kZeros, factor);
        } else {
            a_.Max(factor, kZeros, factor);
            a_.Min(factor, kOnes, factor);
        }
        if (name_.Has("GF")) {
            a_.GetHi(cone, cone);
            a_.Pow(factor, factor, cone);
        }
        a_.Mul(r_.strength, r_.strength, factor);
    }

    // Where there is only one term, the driver has divided the colours by its coefficient.
    void Attenuate() {
        if (name_.Has("CONSTANT")) return;
        if (name_.Has("QUADRATIC")) a_.Rcp(r_.scalar, r_.facing);
        if (name_.Has("GENERAL")) {
            const Operand powers = r_.work;  // of the distance: 2, 1, 0
            a_.Mul(r_.scalar, r_.scalar, r_.facing);
            a_.Mov(powers, r_.facing);
            a_.PutY(powers, r_.scalar);
            a_.PutHi(powers, kOnes);
            a_.Dp4(r_.scalar, powers, kLightStream);
            a_.Rcp(r_.scalar, r_.scalar);
        }
        a_.Mul(r_.strength, r_.strength, r_.scalar);
    }

    void AddDiffuse() {
        a_.Dp4(r_.facing, kNormal, r_.toLight);
        a_.Add(kDiffuseSum, kDiffuseSum, r_.ambient);
        a_.Nop();
        a_.Max(r_.facing, kZeros, r_.facing);
        a_.Mul(r_.diffuse, r_.diffuse, r_.facing);
        a_.Nop();
        a_.Add(kDiffuseSum, kDiffuseSum, r_.diffuse);
    }

    void AddSpecular() {
        const Operand halfway = r_.work;
        const Operand highlight = r_.strength;
        a_.Add(halfway, r_.toLight, kToViewer);
        a_.Dp4(highlight, kNormal, halfway);
        if (name_.Has("0P")) {
            a_.Sge(highlight, highlight, kZeros);
        } else {
            a_.Dp4(r_.scalar, halfway, halfway);
            a_.Pow(r_.scalar, r_.scalar, kMinusHalf);
            a_.Nop();
            a_.Mul(highlight, highlight, r_.scalar);
            a_.Max(highlight, kZeros, highlight);
        }
        if (name_.Has("GP")) a_.Pow(highlight, highlight, kPower);
        a_.Slt(r_.facing, kZeros, r_.facing);
        a_.Mul(highlight, highlight, r_.facing);
        a_.Mul(r_.specular, r_.specular, highlight);
        a_.Nop();
        a_.Add(kSpecularSum, kSpecularSum, r_.specular);
    }

    Assembler& a_;
    const Name& name_;
    const Registers r_;
    const bool specular_;
};

}  // namespace

// The commonest light has a shorter form of its own.
void DirectionalDiffuseLight(Assembler& a, const Name& name) {
    const Registers r = RegistersOf(name);
    const Operand cosine = r.toLight;
    a.Dp4(cosine, kNormal, kLightStream);
    a.Mul(r.ambient, kAmbientSource, kLightStream);
    a.Nop();
    a.Mul(r.diffuse, kDiffuseSource, kLightStream);
    a.Max(r.facing, kZeros, cosine);
    a.Add(kDiffuseSum, kDiffuseSum, r.ambient);
    a.Mul(r.diffuse, r.diffuse, r.facing);
    a.Nop();
    a.Add(kDiffuseSum, kDiffuseSum, r.diffuse);
    a.AllowInterleaving(r.All());
}

void Light(Assembler& a, const Name& name) {
    LightWriter{a, name}.Write();
}

}  // namespace microcode
