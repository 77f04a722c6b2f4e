/*
 * Draws through a device with two modulated texture stages and compares the vertices that come out
 * with a reference result. A draw goes from DrawPoints() to Primitives(), which takes them from
 * the chip's trace, and the Expect functions then check position, colours, coordinates and point
 * size, each with its own tolerance.
 */
#include "tests/support/textured_rig.h"

#include "d3d/context.h"

namespace {

constexpr double kColorStep = 1.0;

// q is sent only for a projected set, and then the component that the count names.
void ExpectCoords(const HwTextureSlot& actual, const reference::Stage& stage,
                  const reference::Vector& expected, int unit) {
    constexpr double kCoordTolerance = 1e-4;
    EXPECT_NEAR(actual.s, expected[0], kCoordTolerance) << "unit " << unit;
    EXPECT_NEAR(actual.t, expected[1], kCoordTolerance) << "unit " << unit;
    if (stage.transformFlags & D3DTTFF_PROJECTED) {
        // Without the flag, what is left is the number of coordinates. A count of 3 compares q
        // with expected[2], so a projected stage must carry a count of at least 1.
        const int count = stage.transformFlags & ~D3DTTFF_PROJECTED;
        EXPECT_NEAR(actual.q, expected[count - 1], kCoordTolerance) << "unit " << unit;
    }
}

}  // namespace

TexturedRig::TexturedRig(const D3DRigConfig& config, SIZEL firstSize)
    : D3DRig{config}, first_{Direct3D().CreateTexture(firstSize)}, second_{Direct3D().CreateTexture({4, 4})} {
    BindTextures();
}

void TexturedRig::Renew() {
    RenewDevice();
    // The new device has not been given the textures and stage states yet, so they are sent again.
    BindTextures();
}

std::vector<HwVertex> TexturedRig::DrawPoints(const reference::State& state,
                                              const std::vector<reference::Vertex>& in) {
    return DrawPoints(state.ToCommands(), state.format, in);
}

std::vector<HwVertex> TexturedRig::DrawPoints(const sim::Commands& commands, DWORD format,
                                              const std::vector<reference::Vertex>& in) {
    const reference::VertexData data{format, in};
    sim::Commands draw{commands};
    if (Context().IsDirectX8()) {
        // The size of one vertex is found by division, so `in` must not be empty. Two vertices in
        // 12 DWORDs give 6 each, a stride of 24 bytes.
        const DWORD stride = data.Dwords().size() / in.size() * sizeof(DWORD);
        draw.Shader(format).UserStream(stride).DrawStream(D3DPT_POINTLIST, in.size());
    } else {
        draw.Draw(D3DPT_POINTLIST, in.size());
    }
    std::vector<HwVertex> out;
    for (const auto& primitive : Primitives(draw, data))
        out.insert(out.end(), primitive.begin(), primitive.end());
    return out;
}

std::vector<std::vector<HwVertex>> TexturedRig::Primitives(const sim::Commands& draw,
                                                           const sim::Vertices& vertices) {
    // Work still queued from earlier draws would otherwise land in the new trace. The second wait,
    // after Send(), lets the chip finish these commands before the trace is read.
    chip.RunUntilIdle();
    const sim::ChipTrace& trace = chip.StartTrace();
    Send(draw, vertices);
    chip.RunUntilIdle();
    return trace.primitives;
}

void TexturedRig::BindTextures() {
    Send(sim::Commands{}
             .Texture(0, *first_)
             .Texture(1, *second_)
             .ColorOp(0, D3DTOP_MODULATE)
             .ColorOp(1, D3DTOP_MODULATE)
             .State(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD));
}

void ExpectChannels(D3DCOLOR actual, const reference::Vector& expected, const char* what) {
    // The reference holds red, green, blue, alpha, while a D3DCOLOR has alpha on top. For
    // 0xFF804020 the loop sees 0x80, 0x40, 0x20 and then 0xFF.
    constexpr int kShifts[] = {16, 8, 0, 24};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR((actual >> kShifts[i] & 0xFF), expected[i] * 255, kColorStep)
            << what << " channel " << i << " of " << std::hex << actual;
    }
}

void ExpectVertex(const HwVertex& actual, const reference::State& state, const reference::Result& expected,
                  double depthTolerance) {
    EXPECT_NEAR(actual.x, expected.screen[0], 1e-3);
    EXPECT_NEAR(actual.y, expected.screen[1], 1e-3);
    EXPECT_NEAR(actual.z, expected.screen[2] * kDepthScale, depthTolerance);
    // The tolerance grows with the expected value, as it does for the point size below, so an
    // expected 0 must be met exactly.
    EXPECT_NEAR(actual.rhw, expected.screen[3], 1e-5 * expected.screen[3]);
    if (!expected.borderline) {
        ExpectChannels(actual.dwDiffuse, expected.diffuse, "diffuse");
        ExpectChannels(actual.dwSpecular, expected.specular, "specular");
    }
    for (int unit = 0; unit < 2; ++unit) {
        ExpectCoords(actual.aUnit[unit], state.stages[unit], expected.coords[unit], unit);
    }
    EXPECT_NEAR(actual.aUnit[0].r, expected.pointSize, 1e-4 * expected.pointSize);
}
