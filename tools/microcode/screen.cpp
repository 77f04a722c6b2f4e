// Vertices that arrive transformed. They ask for no clipping planes: the clip registers cut them.
#include "tools/microcode/templates.h"

namespace microcode {
namespace {

void ScaleSet(Assembler& a, ULONG vertex, ULONG set) {
    Load(a, kCoordinates, Input(vertex, ve::input::kTexture0 + set));
    a.Mul(kCoordinates, kCoordinates, Aim(a, Constant(ve_constant::kTextureScale + set)));
    Store(a, Output(vertex, ve::output::kTexture0 + set), kCoordinates);
}

}  // namespace

void ScreenPositions(Assembler& a, const Name& name) {
    const Operand scale = kTemp[0];
    if (name.Has("AA")) {
        Load(a, scale, Constant(ve_constant::kScreenScale));
    } else {
        a.Mov(scale, kOnes);
        LoadNumber(a, scale, kDepthScale);
        a.PutHi(scale, scale);
        a.GetY(scale, kOnes);
    }
    for (ULONG vertex = 0; vertex < name.Vertices(); ++vertex) {
        const Operand position = Aim(a, Input(vertex, ve::input::kPosition));
        a.Mul(Aim(a, Output(vertex, ve::output::kPosition)), position, scale);
    }
}

// The "fix" is the scale of a texture whose sides are no powers of two.
void ScreenVertices(Assembler& a, const Name& name) {
    if (name.Has("FLAT")) CopyFirstColours(a, name.Vertices());
    for (ULONG vertex = 0; vertex < name.Vertices(); ++vertex) {
        if (name.Has("FOG")) FogFromScreen(a, vertex, name);
        if (name.Has("FIX_ONE") || name.Has("FIX_BOTH")) ScaleSet(a, vertex, 0);
        if (name.Has("FIX_TWO") || name.Has("FIX_BOTH")) ScaleSet(a, vertex, 1);
    }
}

void ScreenPoint(Assembler& a, const Name& name) {
    const Operand size = kScalar[0];
    ScreenPositions(a, name);
    FetchPointSize(a, size, 0, name.Has("PERVERTEX"));
    StorePointSize(a, 0, size);
}

// This is chosen for plain point fill too, when the size constants may never have been sent.
void ScreenFillSizes(Assembler& a, const Name& name) {
    const Operand size = kScalar[0];
    for (ULONG vertex = 0; vertex < ve::kVertexBanks; ++vertex) {
        FetchPointSize(a, size, vertex, name.Has("VTX"));
        if (name.Has("VTX")) {
            StorePointSize(a, vertex, size);
        } else {
            a.Max(Aim(a, Output(vertex, ve::hand_off::kPointSize)), kOnes, size);
        }
    }
}

void ChooseFirstPassSet(Assembler& a, const Name& name) {
    a.Set(kTextureSet, ve::Address(name.Has("FIX0") ? 0 : 1));
}

void FirstPassSet(Assembler& a, const Name& name) {
    for (ULONG vertex = 0; vertex < name.Vertices(); ++vertex) {
        LoadFirstPassCoordinates(a, vertex);
        a.Mov(Aim(a, Output(vertex, ve::output::kTexture0), kTextureSet), kCoordinates);
    }
}

}  // namespace microcode
