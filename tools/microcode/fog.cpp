// The fog factor. kFogParameters holds the start and the end, or the density and 1 / e. For fog from z
// the driver has multiplied the start, the end and the density by the depth scale.
#include "tools/microcode/templates.h"

namespace microcode {
namespace {

constexpr Operand kDepth = kScalar[0];

void ComputeFog(Assembler& a, const Name& name) {
    const Operand second = kScalar[1];
    const Operand work = kScalar[2];
    a.GetY(second, kFogParameters);
    if (name.Has("LINEAR")) {
        a.Sub(work, second, kFogParameters);
        a.Rcp(work, work);
        a.Sub(kDepth, second, kDepth);
        a.Mul(kFogFactor, kDepth, work);
        return;
    }
    a.Mul(kDepth, kDepth, kFogParameters);
    if (name.Has("Z")) {
        LoadNumber(a, work, 1 / (kDepthScale * kDepthScale));
        a.Mul(kDepth, kDepth, work);
    }
    if (name.Has("EXP2")) a.Mul(kDepth, kDepth, kDepth);
    a.Pow(kFogFactor, second, kDepth);
}

void LoadScreenDepth(Assembler& a, Vertex vertex, const Name& name) {
    Load(a, kDepth, Output(vertex, ve::output::kPosition).From(name.Has("Z") ? Z : W));
    if (name.Has("W")) a.Rcp(kDepth, kDepth);
}

}  // namespace

// Without fog a lit vertex's specular alpha is that of its specular source, which lies first.
void FogFromSpecular(Assembler& a, const Name&) {
    a.Mov(kFogFactor, kSpecularSource);
}

void ReadFogParameters(Assembler& a, const Name&) {
    a.Mov(kFogParameters, kLightStream);
}

void VertexFog(Assembler& a, const Name& name) {
    const Place eye = Output(kCurrentVertex, kEyePositionOutput);
    if (name.Has("Z")) {
        LoadScreenDepth(a, kCurrentVertex, name);
    } else if (name.Has("RANGE")) {
        Load(a, kTemp[0], eye);
        a.Dp3(kDepth, kTemp[0], kTemp[0]);
        LoadNumber(a, kScalar[1], 0.5f);
        a.Pow(kDepth, kDepth, kScalar[1]);
    } else {
        a.Abs(kDepth, Aim(a, eye.From(Z)));
    }
    ComputeFog(a, name);
}

// Without the engine's lighting, the fog vector is alone at the head of the lights' constants.
void FogFromScreen(Assembler& a, Vertex vertex, const Name& name) {
    Load(a, kFogParameters, Constant(ve_constant::kLightsAndFog).Reversed());
    LoadScreenDepth(a, vertex, name);
    ComputeFog(a, name);
    Store(a, Output(vertex, ve::output::kSpecular).ByComponent(W), kFogFactor);
}

void ScreenFog(Assembler& a, const Name& name) {
    for (ULONG vertex = 0; vertex < name.Vertices(); ++vertex) FogFromScreen(a, vertex, name);
}

void ScreenFogInLoop(Assembler& a, const Name& name) {
    FogFromScreen(a, kCurrentVertex, name);
}

}  // namespace microcode
