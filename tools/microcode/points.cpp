// Point sizes. A vertex's own size arrives as its last blend weight, behind the normal if it has one.
// When the weights are in use it arrives as texture set 0 instead, followed by the packed colours,
// and the coordinates move to set 1.
#include "tools/microcode/templates.h"

namespace microcode {
namespace {

struct PackedColour {
    Component component;
    ULONG input;
    ULONG output;
};

constexpr PackedColour kPackedDiffuse{Y, ve::input::kDiffuse, ve::output::kDiffuse};
constexpr PackedColour kPackedSpecular{Z, ve::input::kSpecular, ve::output::kSpecular};

constexpr ULONG kChannelShifts[] = {16, 8, 0, 24};  // red, green, blue, alpha
constexpr ULONG kChannelMax = 0xFF;

void SplitPointData(Assembler& a, Vertex vertex) {
    const Operand sets = Aim(a, Input(vertex, ve::input::kTexture0));
    a.Mov(kTemp[0], sets);
    a.Mov(kTemp[1], sets);
    Store(a, Input(vertex, kPointDataInput), kTemp[0]);
    Store(a, Input(vertex, ve::input::kTexture0), kTemp[1]);
    Store(a, Output(vertex, ve::output::kTexture0), kTemp[1]);
}

// size * viewport height / sqrt(a + b * distance + c * distance^2)
void ScaleByDistance(Assembler& a, Operand size) {
    const Operand powers = kTemp[0];
    const Operand work = kScalar[1];
    const Operand exponent = kScalar[2];
    Load(a, powers, Output(kCurrentVertex, kEyePositionOutput));
    a.Dp3(powers, powers, powers);
    LoadNumber(a, exponent, 0.5f);
    a.Pow(work, powers, exponent);
    a.PutY(powers, work);
    a.PutHi(powers, kOnes);
    a.Dp4(work, powers, Aim(a, Constant(ve_constant::kPointScale).Reversed()));
    a.Neg(exponent, exponent);
    a.Pow(work, work, exponent);
    a.Mul(size, size, work);
    a.Abs(work, Aim(a, Constant(ve_constant::kViewportScale).From(Y)));
    a.Mul(size, size, work);
}

void LoadPackedColour(Assembler& a, Vertex vertex, const PackedColour& colour) {
    Load(a, kScalar[0], Input(vertex, kPointDataInput).From(colour.component));
    a.Emit(ve::Mfc1(kPackedBytes, kScalar[0]));
}

void UnpackLoadedColour(Assembler& a, Vertex vertex, const PackedColour& colour) {
    const Operand channel = kScalar[0];
    const Operand scale = kScalar[1];
    LoadNumber(a, scale, 1.0f / kChannelMax);
    const Operand channels = Aim(a, Output(vertex, colour.output).ByComponent());
    for (const ULONG shift : kChannelShifts) {
        a.Srl(kIntTemp, kPackedBytes, shift);
        a.Andi(kIntTemp, kIntTemp, kChannelMax);
        a.Emit(ve::Mtc1(kIntTemp, channel));
        a.ItoF(channel, channel);
        a.Mul(channels, channel, scale);
    }
    Load(a, kTemp[0], Output(vertex, colour.output));
    Store(a, Input(vertex, colour.input), kTemp[0]);
}

// For the pieces that are not told which colours there are: one that the vertex lacks is fetched as 0.
void UnpackColoursPresent(Assembler& a, Vertex vertex) {
    for (const PackedColour& colour : {kPackedDiffuse, kPackedSpecular}) {
        LoadPackedColour(a, vertex, colour);
        a.Srl(kIntTemp, kPackedBytes, 16);
        a.Or(kIntTemp, kIntTemp, kPackedBytes);
        a.Andi(kIntTemp, kIntTemp, ve::field::kImmediateMask);
        a.Addi(kIntTemp, kIntTemp, -1);
        const USHORT whenAbsent = a.BranchAhead(ve::Branch(ve::SignTest::Negative, kIntTemp, 0));
        a.Nop();
        UnpackLoadedColour(a, vertex, colour);
        a.Land(whenAbsent);
    }
}

}  // namespace

// The normal matrices ignore the size that comes along in w.
void MoveNormalOutOfWeights(Assembler& a, Vertex vertex) {
    Load(a, kTemp[0], Input(vertex, ve::input::kWeights));
    Store(a, Input(vertex, ve::input::kNormal), kTemp[0]);
}

void FetchPointSize(Assembler& a, Operand size, Vertex vertex, bool perVertex) {
    Load(a, size, perVertex ? LastWeight(vertex) : Constant(ve_constant::kPointSize).From(Y));
}

void StorePointSize(Assembler& a, Vertex vertex, Operand size) {
    a.Min(size, Aim(a, Constant(ve_constant::kPointSize).From(Z)), size);
    a.Max(size, Aim(a, Constant(ve_constant::kPointSize).From(W)), size);
    Store(a, Output(vertex, ve::hand_off::kPointSize), size);
}

void FillPointSize(Assembler& a, const Name& name) {
    const Operand size = kScalar[0];
    if (name.Has("TX0")) {
        Load(a, size, Input(kCurrentVertex, kPointDataInput));
    } else {
        FetchPointSize(a, size, kCurrentVertex, name.Has("VTX"));
    }
    if (name.Has("SCALE")) ScaleByDistance(a, size);
    StorePointSize(a, kCurrentVertex, size);
}

void PointSize(Assembler& a, const Name& name) {
    if (name.Has("TX0")) SplitPointData(a, kCurrentVertex);
    if (name.Has("NRM")) MoveNormalOutOfWeights(a, kCurrentVertex);
    FillPointSize(a, name);
}

void SplitFillPointData(Assembler& a, const Name&) {
    for (ULONG vertex = 0; vertex < ve::kVertexBanks; ++vertex) SplitPointData(a, vertex);
}

void UnpackColours(Assembler& a, const Name& name) {
    const auto unpack = [&](const PackedColour& colour) {
        LoadPackedColour(a, kCurrentVertex, colour);
        UnpackLoadedColour(a, kCurrentVertex, colour);
    };
    if (!name.Has("SPECULAR")) unpack(kPackedDiffuse);
    if (!name.Has("DIFFUSE")) unpack(kPackedSpecular);
}

void UnpackPointColours(Assembler& a, const Name&) {
    UnpackColoursPresent(a, kCurrentVertex);
}

// It may lie ahead of the loop or inside it, so it does all vertices the first time round.
void UnpackFillColours(Assembler& a, const Name&) {
    const USHORT whenDone = a.BranchAhead(ve::Bgtz(kNextBank, 0));
    a.Nop();
    for (ULONG vertex = 0; vertex < ve::kVertexBanks; ++vertex) UnpackColoursPresent(a, vertex);
    a.Land(whenDone);
}

}  // namespace microcode
