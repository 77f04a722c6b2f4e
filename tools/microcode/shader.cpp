// A vertex shader leaves its position in Direct3D's clip space and its point size in z of texture set 0.
#include "tools/microcode/templates.h"

namespace microcode {
namespace {

void FinishShaderVertex(Assembler& a, Place position) {
    const Operand clip = kTemp[0];
    const Operand work = kTemp[1];
    const Operand w = kScalar[0];
    const Vertex vertex = position.vertex;
    Load(a, clip, position);
    Load(a, w, position.From(W));
    const Operand bias = Aim(a, Constant(ve_constant::kShaderBiasScale));
    a.Mul(clip, clip, bias);
    a.Mul(work, w, bias);
    a.Add(clip, clip, work);
    Store(a, Output(vertex, ve::hand_off::kClipPosition), clip);

    const Place screen = Output(vertex, ve::output::kPosition);
    const Operand viewport = Aim(a, Constant(ve_constant::kViewportScale));
    a.Rcp(w, w);
    a.Mul(work, clip, w);
    a.Mul(work, work, viewport);
    a.Add(Aim(a, screen), work, viewport);
    Store(a, screen.ByComponent(W), w);
}

// A shader that writes no size leaves 0.
void TakePointSize(Assembler& a) {
    const Operand size = kScalar[0];
    Load(a, size, Output(0, ve::output::kTexture0).From(Z));
    a.Max(Aim(a, Output(0, ve::hand_off::kPointSize)), kOnes, size);
}

// A sized point may reach into the viewport from outside.
void FinishShaderVertices(Assembler& a, Place position, ULONG vertices, bool sizedPoint) {
    for (ULONG vertex = 0; vertex < vertices; ++vertex) {
        position.vertex = vertex;
        FinishShaderVertex(a, position);
    }
    TakePointSize(a);
    AddPlanes(a, sizedPoint ? ve::hand_off::plane::kDepth : ve::hand_off::plane::kFrustum);
}

}  // namespace

// The builder takes "2_POSITION" for one vertex and "1_POSITION" for two.
void HostShaderPositions(Assembler& a, const Name& name) {
    const ULONG vertices = name.Has("3_POSITION") ? 3 : name.Has("1_POSITION") ? 2 : 1;
    FinishShaderVertices(a, Input(0, ve::input::kPosition), vertices, name.Has("PS"));
}

// The shader has used the slots for its own ends.
void EngineShaderPositions(Assembler& a, const Name& name) {
    const bool sizedPoint = name.Has("PS");
    LoadGeneralSlots(a);
    FinishShaderVertices(a, Output(0, ve::output::kPosition), sizedPoint ? 1 : ve::kVertexBanks, sizedPoint);
}

void EngineShaderClipDistances(Assembler& a, const Name& name) {
    const ULONG planes = name.Count("PLANE");
    for (ULONG vertex = 0; vertex < name.Vertices(); ++vertex) {
        MeasureUserPlanes(a, vertex, Aim(a, Constant(ve_constant::kClipPlanes).Reversed()), planes);
    }
    AddPlanes(a, ve::hand_off::plane::User(planes));
}

// Only the first vertex has been given a size.
void UnitPointSizes(Assembler& a, const Name&) {
    Store(a, Output(0, ve::hand_off::kPointSize), kOnes);
}

}  // namespace microcode
