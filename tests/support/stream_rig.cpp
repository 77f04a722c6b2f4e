/*
 * Draws the same commands through a DirectX 8 device or a DirectX 7 device on one shared target.
 * Begin() goes before each draw and clears the target, so a picture holds nothing of the one
 * before.
 */
#include "tests/support/stream_rig.h"

namespace {

const sim::Commands kUnlitStates =
    sim::Commands{}.State(D3DRENDERSTATE_LIGHTING, FALSE).State(D3DRENDERSTATE_CULLMODE, D3DCULL_CW);

}  // namespace

StreamRig::StreamRig(Pipeline pipeline) : D3DRig{{.pipeline = pipeline, .level = kDirectX8Level}} {
    Send(kUnlitStates);
}

sim::Commands StreamRig::Begin() {
    return sim::Commands{}.Viewport(Bounds()).Clear({.color = 0xFF102030}, {Bounds()});
}

sim::Picture StreamRig::DirectX7(const sim::Commands& draw, const sim::Vertices& vertices) {
    // Made at the first call and then kept, so its unlit states and BeginScene are sent only once.
    if (!directX7_) {
        directX7_.emplace(Direct3D(), Target(), Depth(), sim::DeviceOptions{.level = kDirectX7Level});
        EXPECT_EQ(directX7_->Send(sim::Commands{kUnlitStates}.BeginScene()), sim::kDrawn);
    }
    EXPECT_EQ(directX7_->Send(sim::Commands{Begin()}.AppendAll(draw.Bytes()), vertices), sim::kDrawn);
    return Picture();
}

sim::Picture StreamRig::DirectX8(const sim::Commands& draw, const sim::Vertices& vertices) {
    Send(sim::Commands{Begin()}.AppendAll(draw.Bytes()), vertices);
    return Picture();
}
