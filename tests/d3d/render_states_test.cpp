// Render states as they arrive in DrawPrimitives2: the mirror, the override mask, and the register images
// that each state leaves behind.
#include <functional>

#include "d3d/context.h"
#include "tests/support/d3d_rig.h"

namespace {

using sim::Commands;

// Added to a state's number, this addresses the override of that state: TRUE makes later settings
// of it count for nothing, and FALSE lets them through again.
constexpr DWORD kOverride = D3DSTATE_OVERRIDE_BIAS;
// The raster operation is read from the upper half of a draw control image. In the cases below the
// field holds the ROP2 less one: 16 gives 0xF, 1 gives 0, and the copy used for values out of
// range gives 0xC. Lines carry a further 0x4000000 there.
constexpr DWORD kRasterMask = 0xFFFF0000;
// The lower half of a draw control image, in which the depth comparison, the depth write and the
// fill show up.
constexpr DWORD kDepthAndFill = 0xFFFF;
constexpr DWORD kFogBit = 0x4000000;

DWORD SourceBlend(const D3DContext& ctx) {
    // The source factor has the lowest four bits and the destination factor the four above. An
    // image of 0x101 thus reads as source 1 and destination 0, one and zero, which is what
    // disabled blending must leave.
    return ctx.hw.dwBlendImage & 0xF;
}

DWORD DestinationBlend(const D3DContext& ctx) {
    return ctx.hw.dwBlendImage >> 4 & 0xF;
}

// Sends a list of states, picks some bits out of the context and compares them with a literal. The
// expected values are written out rather than computed from the driver's own tables, so a change
// to a mapper shows up here.
TEST(RenderStates, LeaveTheImagesThatTheirMappersPromise) {
    const struct Case {
        const char* name;
        // Sent in this order within one buffer. Several cases depend on it: they set a state and
        // then change it or another one, to show that the image is derived again and nothing of
        // the first setting remains.
        std::vector<D3DHAL_DP2RENDERSTATE> states;
        // May join several fields so that one comparison covers them. The culling cases shift the
        // second sign down by four, so that two set signs can't cancel in the exclusive or:
        // clockwise gives 0x80000000 ^ 0x08000000 ^ 1 = 0x88000001. The case of a depth test that
        // never passes ORs in the plane mask, so any plane still open outside 0x4074 would spoil
        // the result.
        std::function<DWORD(const D3DContext&)> image;
        // Some results show input being cut down. A stencil reference of 0x1A5 keeps 0xA5 and a
        // write mask of 0xF0F keeps 0x0F. Clip planes 0xC5 are bits 0, 2, 6 and 7, of which the
        // two below the sixth plane count. An alpha reference that fits a byte is taken as it is,
        // 0x8000 is scaled to 127, and anything past 16 bits becomes 0xFF.
        DWORD expected;
    } cases[] = {
        {"ROP2 black",
         {{D3DRENDERSTATE_ROP2, 1}},
         [](auto& c) { return c.hw.dwTriDrawCtl & kRasterMask; },
         0},
        {"ROP2 white",
         {{D3DRENDERSTATE_ROP2, 16}},
         [](auto& c) { return c.hw.dwTriDrawCtl & kRasterMask; },
         0xF0000},
        {"ROP2 0 copies",
         {{D3DRENDERSTATE_ROP2, 0}},
         [](auto& c) { return c.hw.dwTriDrawCtl & kRasterMask; },
         0xC0000},
        {"ROP2 17 copies",
         {{D3DRENDERSTATE_ROP2, 17}},
         [](auto& c) { return c.hw.dwLineDrawCtl & kRasterMask; },
         0x40C0000},
        {"ROP2 huge copies",
         {{D3DRENDERSTATE_ROP2, 0x80000007}},
         [](auto& c) { return c.hw.dwPointDrawCtl & kRasterMask; },
         0xC0000},
        {"depth test, written",
         {{D3DRENDERSTATE_ZENABLE, TRUE},
          {D3DRENDERSTATE_ZWRITEENABLE, TRUE},
          {D3DRENDERSTATE_ZFUNC, D3DCMP_LESS}},
         [](auto& c) { return c.hw.dwTriDrawCtl & kDepthAndFill; },
         0x4434},
        {"depth test, not written",
         {{D3DRENDERSTATE_ZENABLE, TRUE},
          {D3DRENDERSTATE_ZWRITEENABLE, FALSE},
          {D3DRENDERSTATE_ZFUNC, D3DCMP_GREATEREQUAL}},
         [](auto& c) { return c.hw.dwTriDrawCtl & kDepthAndFill; },
         0x4774},
        {"depth test always",
         {{D3DRENDERSTATE_ZENABLE, TRUE},
          {D3DRENDERSTATE_ZWRITEENABLE, TRUE},
          {D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS}},
         [](auto& c) { return c.hw.dwTriDrawCtl & kDepthAndFill; },
         0x4034},
        {"depth test never masks every plane",
         {{D3DRENDERSTATE_ZENABLE, TRUE}, {D3DRENDERSTATE_ZFUNC, D3DCMP_NEVER}},
         [](auto& c) { return c.hw.dwPlaneMaskImage | (c.hw.dwTriDrawCtl & kDepthAndFill); },
         0x4074},
        {"no depth test unmasks the planes again",
         {{D3DRENDERSTATE_ZENABLE, TRUE},
          {D3DRENDERSTATE_ZFUNC, D3DCMP_NEVER},
          {D3DRENDERSTATE_ZENABLE, FALSE}},
         [](auto& c) { return c.hw.dwPlaneMaskImage; },
         0xFFFFFFFF},
        {"a never passing depth test keeps the stencil's depth-fail action",
         {{D3DRENDERSTATE_ZENABLE, TRUE},
          {D3DRENDERSTATE_STENCILPASS, D3DSTENCILOP_INCR},
          {D3DRENDERSTATE_STENCILZFAIL, D3DSTENCILOP_INVERT},
          {D3DRENDERSTATE_ZFUNC, D3DCMP_NEVER}},
         [](auto& c) { return c.hw.dwStencilOpImage >> 6; },
         5 | 5 << 3},
        {"last pixel off",
         {{D3DRENDERSTATE_LASTPIXEL, FALSE}},
         [](auto& c) { return c.hw.dwLineDrawCtl & 0x3; },
         0},
        {"last pixel on",
         {{D3DRENDERSTATE_LASTPIXEL, TRUE}},
         [](auto& c) { return c.hw.dwLineDrawCtl & 0x3; },
         2},
        {"plane mask",
         {{D3DRENDERSTATE_PLANEMASK, 0x00FF00F0}},
         [](auto& c) { return c.hw.dwPlaneMaskImage; },
         0x00FF00F0},
        {"alpha reference as a fraction",
         {{D3DRENDERSTATE_ALPHAREF, 0x8000}},
         [](auto& c) { return c.hw.dwBlendImage >> 16 & 0xFF; },
         127},
        {"alpha reference as a byte",
         {{D3DRENDERSTATE_ALPHAREF, 0xC4}},
         [](auto& c) { return c.hw.dwBlendImage >> 16 & 0xFF; },
         0xC4},
        {"alpha reference beyond 16 bits",
         {{D3DRENDERSTATE_ALPHAREF, 0xFFFFFFFF}},
         [](auto& c) { return c.hw.dwBlendImage >> 16 & 0xFF; },
         0xFF},
        {"alpha test",
         {{D3DRENDERSTATE_ALPHATESTENABLE, TRUE}, {D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER}},
         [](auto& c) { return c.hw.dwBlendImage >> 13 & 0x7; },
         6},
        {"no alpha test",
         {{D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER}, {D3DRENDERSTATE_ALPHATESTENABLE, FALSE}},
         [](auto& c) { return c.hw.dwBlendImage >> 13 & 0x7; },
         0},
        {"no blending whatever the factors",
         {{D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA},
          {D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA},
          {D3DRENDERSTATE_ALPHABLENDENABLE, FALSE}},
         [](auto& c) { return c.hw.dwBlendImage & 0x3FF; },
         0x101},
        {"blending maps both factors",
         {{D3DRENDERSTATE_ALPHABLENDENABLE, FALSE},
          {D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCCOLOR},
          {D3DRENDERSTATE_DESTBLEND, D3DBLEND_DESTCOLOR},
          {D3DRENDERSTATE_ALPHABLENDENABLE, TRUE}},
         [](auto& c) { return c.hw.dwBlendImage & 0x3FF; },
         0x199},
        {"both inverse source alpha",
         {{D3DRENDERSTATE_ALPHABLENDENABLE, TRUE}, {D3DRENDERSTATE_SRCBLEND, D3DBLEND_BOTHINVSRCALPHA}},
         [](auto& c) { return SourceBlend(c) | DestinationBlend(c) << 4; },
         0x45},
        {"both source alpha as the destination",
         {{D3DRENDERSTATE_ALPHABLENDENABLE, TRUE},
          {D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE},
          {D3DRENDERSTATE_DESTBLEND, D3DBLEND_BOTHSRCALPHA}},
         [](auto& c) { return SourceBlend(c) | DestinationBlend(c) << 4; },
         0x54},
        {"a source that named both factors leaves the destination its own",
         {{D3DRENDERSTATE_ALPHABLENDENABLE, TRUE},
          {D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO},
          {D3DRENDERSTATE_SRCBLEND, D3DBLEND_BOTHSRCALPHA},
          {D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE}},
         [](auto& c) { return SourceBlend(c) | DestinationBlend(c) << 4; },
         0x01},
        {"a destination that named both factors leaves the source its own",
         {{D3DRENDERSTATE_ALPHABLENDENABLE, TRUE},
          {D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE},
          {D3DRENDERSTATE_DESTBLEND, D3DBLEND_BOTHSRCALPHA},
          {D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO}},
         [](auto& c) { return SourceBlend(c) | DestinationBlend(c) << 4; },
         0x01},
        {"destination alpha of a target without alpha",
         {{D3DRENDERSTATE_ALPHABLENDENABLE, TRUE},
          {D3DRENDERSTATE_SRCBLEND, D3DBLEND_DESTALPHA},
          {D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVDESTALPHA}},
         [](auto& c) { return SourceBlend(c) | DestinationBlend(c) << 4; },
         0x01},
        {"dither off",
         {{D3DRENDERSTATE_DITHERENABLE, FALSE}},
         [](auto& c) { return c.hw.dwAccessImage >> 30; },
         1},
        {"dither on",
         {{D3DRENDERSTATE_DITHERENABLE, TRUE}},
         [](auto& c) { return c.hw.dwAccessImage >> 30; },
         0},
        {"fog colour",
         {{D3DRENDERSTATE_FOGCOLOR, 0x12345678}},
         [](auto& c) { return c.hw.dwFogColorImage; },
         0x345678},
        {"fog",
         {{D3DRENDERSTATE_FOGENABLE, TRUE}},
         [](auto& c) { return c.hw.dwAccessImage & kFogBit; },
         kFogBit},
        {"table fog leaves the pixels alone",
         {{D3DRENDERSTATE_FOGENABLE, TRUE}, {D3DRENDERSTATE_FOGTABLEMODE, D3DFOG_LINEAR}},
         [](auto& c) { return (c.hw.dwAccessImage & kFogBit) | (c.hw.dwModeWord & 0x28); },
         0x28},
        {"fog without a table again",
         {{D3DRENDERSTATE_FOGENABLE, TRUE},
          {D3DRENDERSTATE_FOGTABLEMODE, D3DFOG_EXP},
          {D3DRENDERSTATE_FOGTABLEMODE, D3DFOG_NONE}},
         [](auto& c) { return (c.hw.dwAccessImage & kFogBit) | (c.hw.dwModeWord & 0x28); },
         kFogBit | 0x20},
        {"stencil",
         {{D3DRENDERSTATE_STENCILENABLE, TRUE},
          {D3DRENDERSTATE_STENCILREF, 0x1A5},
          {D3DRENDERSTATE_STENCILMASK, 0x3C},
          {D3DRENDERSTATE_STENCILWRITEMASK, 0xF0F},
          {D3DRENDERSTATE_STENCILFUNC, D3DCMP_NOTEQUAL}},
         [](auto& c) { return c.hw.dwStencilRefImage ^ (c.hw.dwStencilOpImage & 7) << 24; },
         0x30F3CA5},
        {"no stencil",
         {{D3DRENDERSTATE_STENCILENABLE, TRUE},
          {D3DRENDERSTATE_STENCILFUNC, D3DCMP_LESS},
          {D3DRENDERSTATE_STENCILREF, 3},
          {D3DRENDERSTATE_STENCILFAIL, D3DSTENCILOP_DECR},
          {D3DRENDERSTATE_STENCILENABLE, FALSE}},
         [](auto& c) { return c.hw.dwStencilRefImage | c.hw.dwStencilOpImage; },
         7 << 3},
        {"unknown fill mode is solid",
         {{D3DRENDERSTATE_FILLMODE, D3DFILL_WIREFRAME}, {D3DRENDERSTATE_FILLMODE, 7}},
         [](auto& c) { return c.hw.dwModeWord & 3; },
         3},
        {"at most six clip planes",
         {{D3DRENDERSTATE_CLIPPLANEENABLE, 0xFF}},
         [](auto& c) { return c.ve.keyA.cClipPlanes; },
         6},
        {"clip planes beyond the sixth count for nothing",
         {{D3DRENDERSTATE_CLIPPLANEENABLE, 0xC5}},
         [](auto& c) { return c.ve.keyA.cClipPlanes; },
         2},
        {"counter-clockwise culling",
         {{D3DRENDERSTATE_CULLMODE, D3DCULL_CCW}},
         [](auto& c) { return c.rs.afCullSign[0] ^ c.rs.afCullSign[1] >> 4 ^ c.ve.dwCullWord; },
         0x08000003},
        {"clockwise culling",
         {{D3DRENDERSTATE_CULLMODE, D3DCULL_CW}},
         [](auto& c) { return c.rs.afCullSign[0] ^ c.rs.afCullSign[1] >> 4 ^ c.ve.dwCullWord; },
         0x88000001},
        {"an unknown culling keeps the signs",
         {{D3DRENDERSTATE_CULLMODE, D3DCULL_CW}, {D3DRENDERSTATE_CULLMODE, 9}},
         [](auto& c) { return c.rs.afCullSign[0] ^ c.rs.afCullSign[1] >> 4 ^ c.ve.dwCullWord; },
         0x88000001},
        {"no culling",
         {{D3DRENDERSTATE_CULLMODE, D3DCULL_CW}, {D3DRENDERSTATE_CULLMODE, D3DCULL_NONE}},
         [](auto& c) { return c.rs.afCullSign[0] | c.rs.afCullSign[1] | c.ve.dwCullWord; },
         0},
        {"indexed blending on the host",
         {{D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE}},
         [](auto& c) { return static_cast<DWORD>(c.sw.state.dwBlendKind); },
         2},
        {"plain blending on the host",
         {{D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE}, {D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE}},
         [](auto& c) { return static_cast<DWORD>(c.sw.state.dwBlendKind); },
         1},
        {"an unknown texture blend modulates",
         {{D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_DECAL}, {D3DRENDERSTATE_TEXTUREMAPBLEND, 9}},
         [](auto& c) {
             // The old blend state is translated into the texture states of stage 0, so the result
             // is read there. DECAL is sent first so that the modulation can't merely be left over
             // from the defaults.
             const DWORD* const tss = c.stages.adwTSS[0];
             // Packs the operation and both arguments into one value, a byte apart, to match the
             // expected one.
             return tss[D3DTSS_COLOROP] | tss[D3DTSS_COLORARG1] << 8 | tss[D3DTSS_COLORARG2] << 16;
         },
         D3DTOP_MODULATE | D3DTA_TEXTURE << 8 | D3DTA_DIFFUSE << 16},
        {"a wrap of the first set",
         {{D3DRENDERSTATE_WRAP0, D3DWRAP_V}},
         [](auto& c) { return c.hw.dwModeWord >> 6 & 0x3F; },
         0x12},
        {"the old wrap states",
         {{D3DRENDERSTATE_WRAP0, 0}, {D3DRENDERSTATE_WRAPU, TRUE}},
         [](auto& c) { return c.rs.afWrap[0] | (c.hw.dwTexCoordCtlImage >> 17 & 0xF) << 4; },
         0x11},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case has a rig of its own, so no state leaks from one to the next and the cases may
        // stand in any order.
        D3DRig rig;
        rig.Send(Commands{}.States(test.states));
        EXPECT_EQ(test.image(rig.Context()), test.expected);
    }
}

TEST(RenderStates, AreIgnoredWhileOverriddenAndOnlyRecordedWhileABlockRecords) {
    D3DRig rig;
    D3DContext& ctx = rig.Context();
    // The override comes first in the same buffer, so it must take effect between two states of
    // one command, not at the end of the buffer. Both the mirrored state and the wrap flags
    // derived from it have to stay untouched.
    rig.Send(Commands{}.States({{kOverride + D3DRENDERSTATE_WRAPV, TRUE}, {D3DRENDERSTATE_WRAPV, TRUE}}));
    EXPECT_EQ(ctx.rs[D3DRENDERSTATE_WRAPV], FALSE);
    EXPECT_EQ(ctx.rs.afWrap[0], 0u);

    // The texture handle is never overridden, and state 256 neither overrides nor is mirrored.
    const sim::SurfaceChain texture = rig.Direct3D().CreateTexture({4, 4});
    rig.Send(Commands{}.States({{kOverride + D3DRENDERSTATE_TEXTUREHANDLE, TRUE},
                                {D3DRENDERSTATE_TEXTUREHANDLE, texture->Handle()},
                                {kOverride, TRUE}}));
    EXPECT_EQ(ctx.rs[D3DRENDERSTATE_TEXTUREHANDLE], texture->Handle());
    EXPECT_EQ(ctx.stages.adwTSS[0][D3DTSS_TEXTUREMAP], texture->Handle());
    EXPECT_EQ(ctx.rs.adwOverrideMask[7], 0u);

    // Lifting the override doesn't bring back the setting that was ignored; the state has to be
    // sent again, as it is here.
    rig.Send(Commands{}.States({{kOverride + D3DRENDERSTATE_WRAPV, FALSE}, {D3DRENDERSTATE_WRAPV, TRUE}}));
    EXPECT_EQ(ctx.rs.afWrap[0], DWORD{D3DWRAP_V});

    // Nothing changes for a state of 0 or beyond the override range.
    const RenderStates before = ctx.rs;
    // The override range ends below twice the bias. With a bias of 256 the last two are 512 and
    // 519, the second of which would hit ZENABLE if the number were merely reduced by the range.
    rig.Send(Commands{}.States({{0, 5}, {2 * kOverride, 1}, {2 * kOverride + D3DRENDERSTATE_ZENABLE, 1}}));
    EXPECT_EQ(std::memcmp(&before, &ctx.rs, sizeof(before)), 0);

    const DWORD flMode = ctx.hw.dwModeWord;
    // A count other than zero marks a state block as being recorded. It is set by hand here and
    // must go back to zero, or later states would be recorded instead of applied.
    ctx.stateBlocks.dwRecordingCount = 1;
    // Sends the opposite of the mirrored value, so that applying it by mistake would change both
    // the mirror and the mode word.
    rig.Send(Commands{}.State(D3DRENDERSTATE_ZENABLE, !ctx.rs[D3DRENDERSTATE_ZENABLE]));
    ctx.stateBlocks.dwRecordingCount = 0;
    EXPECT_EQ(ctx.hw.dwModeWord, flMode);
    // The earlier copy still serves, since nothing sent after it was allowed to change the states.
    EXPECT_EQ(std::memcmp(&before, &ctx.rs, sizeof(before)), 0);
}

// A stage-0 colour operation decides whether triangles go through the combiner.
TEST(RenderStates, ChooseTheCombinerByTheFirstStage) {
    D3DRig rig;
    const D3DContext& ctx = rig.Context();
    // Reads the control word anew at each call, so it follows every Send. A result of 6 stands for
    // the combiner and 4 for drawing without it.
    const auto fill = [&] { return ctx.hw.dwTriDrawCtl & 0xF; };
    rig.Send(Commands{}.ColorOp(0, D3DTOP_SELECTARG1, D3DTA_TFACTOR));
    EXPECT_EQ(fill(), 6u);
    // Plain texture needs no combiner, so the fill must fall back from 6 to 4. All the steps share
    // one rig, which tests the way back as well as the way in.
    rig.Send(Commands{}.ColorOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE));
    EXPECT_EQ(fill(), 4u);
    rig.Send(Commands{}.ColorOp(0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE));
    EXPECT_EQ(fill(), 6u);
    rig.Send(Commands{}.ColorOp(0, D3DTOP_DISABLE));
    EXPECT_EQ(fill(), 4u);
    // Points follow the triangles' control word, with three more bits set. The defaults show the
    // same relation: 0xC4074 | 0x7000 is 0xC7074.
    EXPECT_EQ(ctx.hw.dwPointDrawCtl, ctx.hw.dwTriDrawCtl | 0x7000);
}

TEST(RenderStates, StartFromTheDriversOwnDefaults) {
    D3DRig rig;
    // A second device on the rig's surfaces, told not to send the usual default states. Its
    // context therefore shows what the driver sets up by itself, which the rig's own context
    // can't.
    sim::D3DDevice device{rig.Direct3D(), rig.Target(), rig.Depth(), {.sendDefaults = false}};
    ASSERT_TRUE(device);
    // Looked up by the new device's handle; rig.Context() would give the other context.
    const D3DContext& ctx = *FindContext(device.Handle());
    EXPECT_EQ(ctx.hw.dwBlendImage, 0x101u);
    EXPECT_EQ(ctx.hw.dwPlaneMaskImage, 0xFFFFFFFFu);
    // The 0xC in the upper half is the copy that the ROP2 cases expect. The line word below adds
    // 0x4000000 and ends in 2, which is the last pixel switched on.
    EXPECT_EQ(ctx.hw.dwTriDrawCtl, 0xC4074u);
    EXPECT_EQ(ctx.hw.dwLineDrawCtl, 0x40C0072u);
    EXPECT_EQ(ctx.hw.dwPointDrawCtl, 0xC7074u);
    EXPECT_EQ(ctx.hw.dwStencilOpImage, 0u);
    EXPECT_EQ(ctx.hw.dwAccessImage >> 30, 1u);
    EXPECT_EQ(ctx.hw.dwModeWord & 0x3FFFF, 0x28003u);
    // The states are stored as DWORDs, and AsFloat reads this one as the floating-point number it
    // holds.
    EXPECT_EQ(ctx.rs.AsFloat(D3DRENDERSTATE_FOGDENSITY), 1.0f);
    EXPECT_EQ(ctx.rs[D3DRENDERSTATE_TEXTUREFACTOR], 0xFFFFFFFFu);

    // The vertex engine's start, which wipes what the defaults did to it.
    const VertexEngineState& ve = ctx.ve;
    // No real vertex format has all bits set, so the first one to arrive differs from it. The
    // dirty masks below start with all their 11 and 15 bits set, which leaves everything still to
    // be derived.
    EXPECT_EQ(ve.dwFVF, 0xFFFFFFFFu);
    EXPECT_EQ(ve.dwDeriveDirty, 0x7FFu);
    EXPECT_EQ(ve.dwVeDirty, 0x7FFFu);
    EXPECT_EQ(DwordsOf(ve.keyA)[0] & 0xFFFF, 0x1Eu);  // no transform until a format needs one
    EXPECT_EQ(DwordsOf(ve.keyB)[0], 0x5900001Eu);
    EXPECT_EQ(DwordsOf(ve.keyB)[1] >> 16, 0x8u);

    D3DMATRIX bias = sim::kIdentity;
    // Maps -1 to 1 onto 0 to 1 in x and y: 0.5 × -1 + 0.5 = 0 and 0.5 × 1 + 0.5 = 1. The offsets
    // stand in the last row because Direct3D multiplies row vectors from the left.
    bias.m[0][0] = bias.m[1][1] = bias.m[3][0] = bias.m[3][1] = 0.5f;
    const auto& slots = ctx.transforms.aMatrixSlots;
    for (std::size_t slot = 0; slot < std::size(slots); ++slot) {
        // Slot 39 alone holds the bias matrix; the others must be the identity.
        const D3DMATRIX& expected = slot == 39 ? bias : sim::kIdentity;
        // Compares bit for bit, so even a negative zero would fail. The assertion stops at the
        // first wrong slot and names it.
        ASSERT_EQ(std::memcmp(&slots[slot], &expected, sizeof(expected)), 0) << slot;
    }
}

}  // namespace
