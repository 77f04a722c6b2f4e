// Texture coordinates. The same pieces serve both sets: one fills kCoordinates, another may transform
// them, and the last writes them and moves kTextureSet on.
#include "tools/microcode/templates.h"

namespace microcode {
namespace {

void NextSet(Assembler& a) {
    a.Addi(kTextureSet, kTextureSet, ve::Address(1));
}

// Takes x, y, z from a place, and 1 for q.
void GenerateFrom(Assembler& a, Place place) {
    const Operand highPair = kTemp[0];
    Load(a, kCoordinates, place);
    a.GetHi(highPair, kCoordinates);
    a.PutY(highPair, kOnes);
    a.PutHi(kCoordinates, highPair);
}

void ScaleCoordinates(Assembler& a) {
    a.Mul(kCoordinates, kCoordinates, Aim(a, Constant(ve_constant::kTextureScale), kTextureSet));
}

}  // namespace

void GetCoordinates(Assembler& a, const Name&) {
    a.Mov(kCoordinates, Aim(a, Input(kCurrentVertex, ve::input::kTexture0), kTextureSet));
}

void CameraCoordinates(Assembler& a, const Name&) {
    GenerateFrom(a, Output(kCurrentVertex, kEyePositionOutput));
}

void NormalCoordinates(Assembler& a, const Name&) {
    GenerateFrom(a, Output(kCurrentVertex, kEyeNormalOutput));
}

// 2 (N . V) N - V. Going through a scratch location turns the lanes round.
void ReflectionCoordinates(Assembler& a, const Name& name) {
    const Place scratch = Output(kCurrentVertex, kScratchOutput);
    const Operand toViewer = kTemp[0];
    const Operand reflection = kTemp[1];
    const Operand cosine = kScalar[0];
    FindViewer(a, toViewer, name.Has("LOCAL"));
    Load(a, reflection, Output(kCurrentVertex, kEyeNormalOutput).Reversed());
    a.Dp4(cosine, reflection, toViewer);
    a.Add(cosine, cosine, cosine);
    a.Mul(reflection, reflection, cosine);
    a.Sub(Aim(a, scratch.Reversed()), reflection, toViewer);
    GenerateFrom(a, scratch);
}

// The second pass reads the first pass's picture at the vertex's own place on the screen.
void LoadFirstPassCoordinates(Assembler& a, Vertex vertex) {
    GenerateFrom(a, Output(vertex, ve::output::kPosition));
    ScaleCoordinates(a);
}

void FirstPassCoordinates(Assembler& a, const Name&) {
    LoadFirstPassCoordinates(a, kCurrentVertex);
}

// The driver arranges the matrix so that a projected set's divisor comes out as q.
void TransformCoordinates(Assembler& a, const Name&) {
    a.Mov(kTemp[0], kCoordinates);
    a.Sll(kIntTemp2, kTextureSet, 2);  // four locations for each set
    Transform(a, kCoordinates, kTemp[0], Aim(a, Constant(ve_constant::kTextureMatrices), kIntTemp2), 4);
}

void WriteCoordinates(Assembler& a, const Name& name) {
    if (name.Has("NONPWR2")) ScaleCoordinates(a);
    a.Mov(Aim(a, Output(kCurrentVertex, ve::output::kTexture0), kTextureSet), kCoordinates);
    NextSet(a);
}

// Vertex fetch has made the plain copy.
void CopyCoordinates(Assembler& a, const Name& name) {
    if (name.Has("NONPWR2")) {
        GetCoordinates(a, name);
        WriteCoordinates(a, name);
    } else {
        NextSet(a);
    }
}

}  // namespace microcode
