// The colour stage's loop over the vertices, and the colours before and after the lights.
// Vertex fetch has copied the colours to the outputs already, so a piece that only copies has nothing to do.
#include "tools/microcode/templates.h"

namespace microcode {
namespace {

// Nothing reads this field of a piece that is not a light.
constexpr USHORT kEndLightLoopHeadWords = 795;

// The name ends in M for the material, D for the vertex's diffuse colour or S for its specular colour.
Place SourceOf(const Name& name, ULONG material) {
    if (name.Has("D")) return Input(kCurrentVertex, ve::input::kDiffuse).Reversed();
    if (name.Has("S")) return Input(kCurrentVertex, ve::input::kSpecular).Reversed();
    return Constant(material).Reversed();
}

void LoopBack(Assembler& a, ULONG head) {
    a.Link(ve::Bgtz(kVerticesLeft, 0), head);
}

}  // namespace

void LoopHead(Assembler& a, const Name&) {
    BeginVertex(a);
}

void LoopCount(Assembler& a, const Name&) {
    CountVertex(a);
}

void EndLightLoop(Assembler& a, const Name&) {
    LoopBack(a, loop_head::kLighting);
    RewindLights(a);
    a.SetLastHeadWord(kEndLightLoopHeadWords);
}

void EndUnlitLoop(Assembler& a, const Name&) {
    LoopBack(a, loop_head::kColourCopy);
    a.Nop();
}

// A flat primitive is lit once, at its first vertex, before the loop.
void EndFlatLoop(Assembler& a, const Name&) {
    LoopBack(a, loop_head::kGeneric);
    a.Nop();
}

void EndShaderFogLoop(Assembler& a, const Name& name) {
    CountVertex(a);
    EndFlatLoop(a, name);
}

// The first piece of a lit vertex: it loads all that the lights read.
void Ambient(Assembler& a, const Name& name) {
    const Operand eye = Aim(a, Output(kCurrentVertex, kEyePositionOutput).Reversed());
    static_assert(kEyeNormalOutput == kEyePositionOutput + 1);
    a.Mov(kEyePosition, eye);
    a.Mov(kNormal, eye);
    LoadNumber(a, kMinusHalf, -0.5f);
    Load(a, kAmbientSource, SourceOf(name, ve_constant::kMaterialAmbient));
    Load(a, kDiffuseSource, Constant(ve_constant::kMaterialDiffuse).Reversed());
    a.Mul(kDiffuseSum, kAmbientSource, Aim(a, Constant(ve_constant::kAmbientLight).Reversed()));
    a.Mov(kSpecularSum, kZeros);
    Load(a, kSpecularSource, Constant(ve_constant::kMaterialSpecular).Reversed());
    if (!name.Has("SPEC")) return;
    Load(a, kPower, Constant(ve_constant::kMaterialPower).Reversed());
    FindViewer(a, kToViewer, name.Has("LOCAL"));
}

void DiffuseSource(Assembler& a, const Name& name) {
    Load(a, kDiffuseSource, SourceOf(name, ve_constant::kMaterialDiffuse));
}

void SpecularSource(Assembler& a, const Name& name) {
    Load(a, kSpecularSource, SourceOf(name, ve_constant::kMaterialSpecular));
}

void Emissive(Assembler& a, const Name& name) {
    a.Add(kDiffuseSum, kDiffuseSum, Aim(a, SourceOf(name, ve_constant::kMaterialEmissive)));
}

void UnlitColours(Assembler& a, const Name&) {
    const Operand colours = Aim(a, Input(kCurrentVertex, ve::input::kDiffuse).Reversed());
    a.Mov(kDiffuseSum, colours);
    a.Mov(kSpecularSum, colours);
    a.Mov(kDiffuseSource, kDiffuseSum);
}

// Leaves the sums as they are: with flat shading and fog, it sends the same ones to every vertex.
void SendColours(Assembler& a, const Name&) {
    const Place diffuse = Output(kCurrentVertex, ve::output::kDiffuse);
    const Place specular = Output(kCurrentVertex, ve::output::kSpecular);
    const Operand alpha = kScalar[0];
    a.Mov(alpha, kDiffuseSource);
    Store(a, diffuse.Reversed(), kDiffuseSum);
    Store(a, diffuse.ByComponent(W), alpha);
    Store(a, specular.Reversed(), kSpecularSum);
    Store(a, specular.ByComponent(W), kFogFactor);
}

// Each vertex keeps its own fog factor.
void CopyFirstColours(Assembler& a, ULONG vertices) {
    const Operand diffuse = kTemp[0];
    const Operand specular = kTemp[1];
    Load(a, diffuse, Output(0, ve::output::kDiffuse));
    Load(a, specular, Output(0, ve::output::kSpecular));
    for (ULONG vertex = 1; vertex < vertices; ++vertex) {
        Store(a, Output(vertex, ve::output::kDiffuse), diffuse);
        const Operand channels = Aim(a, Output(vertex, ve::output::kSpecular).ByComponent());
        for (ULONG component = X; component <= Z; ++component) a.Mov(channels, specular);
    }
}

void FlatColours(Assembler& a, const Name& name) {
    CopyFirstColours(a, name.Has("LINE") ? 2 : 3);
}

}  // namespace microcode
