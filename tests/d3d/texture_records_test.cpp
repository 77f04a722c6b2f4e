// Texture records as the stages bind them, render targets, and the texture blit's refusals.
#include <gtest/gtest.h>

#include "chip/draw_control.h"
#include "chip/texture.h"
#include "d3d/bindings.h"
#include "d3d/context.h"
#include "d3d/render_target.h"
#include "d3d/texture_blit.h"
#include "tests/support/d3d_rig.h"

namespace {

using sim::Commands;
using sim::SurfaceChain;
namespace format = sim::format;

// Checks what the driver works out for a surface when the runtime announces it, and how stage
// states, render targets and the texture blit then use that record. The tests create surfaces
// through a simulated DirectDraw object, find the records by surface handle, and compare their
// fields and the context's register images with values worked out by hand. Commands go to the
// driver in batches through the rig, while some calls, such as Dp2TexBlt, are made directly so
// that their return codes can be seen. Where allocations are made to fail, the failure is armed
// after the setup and disarmed before teardown.
constexpr DWORD kMipmap = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;

TEST(TextureRecords, MaxMipLevelStopsAtTheLastLevel) {
    D3DRig rig;
    const SurfaceChain texture =
        rig.DirectDraw().Create({.caps = kMipmap, .size = {16, 16}, .format = format::kRgb565, .count = 3});
    ASSERT_TRUE(texture);
    // The chain has three levels, so 2 is the last one. Skipping 3 or 200 levels runs past the end
    // and has to settle on level 2 as well.
    for (const auto& [skipped, level] : {std::pair{0, 0}, {1, 1}, {2, 2}, {3, 2}, {200, 2}}) {
        SCOPED_TRACE(testing::Message{} << skipped << " levels skipped");
        // The texture is unbound before the count changes, so the record is chosen by the last
        // command of the batch, from a count that is already in place.
        rig.Send(Commands{}.Texture(0, 0).StageState(0, D3DTSS_MAXMIPLEVEL, skipped).Texture(0, *texture));
        const TextureStages& stages = rig.Context().stages;
        ASSERT_NE(stages.apStageTexRecord[0], nullptr);
        EXPECT_EQ(stages.apStageTexRecord[0]->dwLevel, DWORD(level));
        // The stage keeps the handle of the level it settled on, not that of the top surface that
        // was bound.
        EXPECT_EQ(stages.adwStageTexHandle[0], texture[level].Handle());
        EXPECT_EQ(rig.Context().hw.adwTexImage8A[0], stages.apStageTexRecord[0]->dwTexWidthWord);
    }
}

// D3DTSS_ADDRESS sets the U and V states too, and a later change to either must still take effect.
TEST(TextureRecords, AddressStandsForBothDirections) {
    D3DRig rig;
    // A reference into the register images, so the lambda below sees the word as the latest batch
    // left it.
    const DWORD& control = rig.Context().hw.adwTexCtlImage[1];
    const auto clamps = [&] { return control & texture_control::kClamp; };
    rig.Send(Commands{}.StageState(1, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP));
    EXPECT_EQ(clamps(), texture_control::kClamp);
    // Wrapping U clears the U bit alone; V keeps the clamp that the combined state gave it.
    rig.Send(Commands{}.StageState(1, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP));
    EXPECT_EQ(clamps(), texture_control::kClampV);
    // This repeats the value that D3DTSS_ADDRESS was last given. If the driver dropped it as
    // unchanged, U would go on wrapping.
    rig.Send(Commands{}.StageState(1, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP));
    EXPECT_EQ(clamps(), texture_control::kClamp);
    // Mirroring is not clamping either, so the V bit goes and the U bit stays.
    rig.Send(Commands{}.StageState(1, D3DTSS_ADDRESSV, D3DTADDRESS_MIRROR));
    EXPECT_EQ(clamps(), texture_control::kClampU);
    // A change to one direction is not written back into the combined state, which still reads as
    // the last value it was given.
    EXPECT_EQ(rig.Context().stages.adwTSS[1][D3DTSS_ADDRESS], DWORD{D3DTADDRESS_CLAMP});
}

// Too few bits a texel for whole bytes: only system memory may hold such a surface, as a plain image.
TEST(TextureRecords, RefusesABumpMapOfFewerThanEightBits) {
    D3DRig rig;
    // Four bits a texel, two under each of the masks 0x3 and 0xC, so a count of whole bytes would
    // come to 0.
    constexpr DDPIXELFORMAT kNarrowBump = format::Masked(DDPF_BUMPDUDV, 4, 0x3, 0xC, 0);
    const SurfaceChain video =
        rig.DirectDraw().Create({.caps = DDSCAPS_TEXTURE, .size = {8, 8}, .format = kNarrowBump});
    EXPECT_FALSE(video);
    EXPECT_EQ(video.Result().code, E_INVALIDARG);

    const SurfaceChain system = rig.DirectDraw().Create(
        {.caps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, .size = {8, 8}, .format = kNarrowBump});
    ASSERT_TRUE(system);
    // The system surface still gets a record, so its handle resolves; the format None is what
    // keeps it from being taken for a texture.
    const D3DSurfaceRecord* const record = rig.Context().FindSurface(system->Handle());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->dwFormat, D3DSurfaceFormat::None);
}

// The runtime announces a system surface without memory once it has freed that memory.
TEST(TextureRecords, ASystemSurfaceWithoutMemoryKeepsNoAddress) {
    D3DRig rig;
    const SurfaceChain system = rig.DirectDraw().Create(
        {.caps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, .size = {8, 8}, .format = format::kRgb565});
    const SurfaceChain video =
        rig.DirectDraw().Create({.caps = DDSCAPS_TEXTURE, .size = {8, 8}, .format = format::kRgb565});
    ASSERT_TRUE(system && video);
    // The address is set aside and zeroed, which makes the surface look as it does once its memory
    // is gone.
    const FLATPTR memory = std::exchange(system->lpGbl->fpVidMem, 0);
    // The surface was announced when it was created, so this second announcement has to bring an
    // existing record up to date.
    DD_CREATESURFACEEXDATA announce{0, rig.DirectDraw().Local(), &*system, DD_OK};
    rig.DirectDraw().Call(rig.DirectDraw().Tables().miscellaneous2.CreateSurfaceEx, announce);
    EXPECT_EQ(announce.ddRVal, DD_OK);

    const D3DSurfaceRecord& record = *rig.Context().FindSurface(system->Handle());
    EXPECT_EQ(record.dwMemoryKind, MemoryKind::Destroyed);
    EXPECT_EQ(record.pCpuAddress, nullptr);
    const RECTL all{0, 0, 8, 8};
    // The lost surface is tried as the source and then as the destination. The rectangle fits both
    // surfaces and the formats agree, so the missing memory is the one reason left to refuse.
    EXPECT_EQ(Dp2TexBlt(rig.Context(), {video->Handle(), system->Handle(), {}, all, 0}), DDERR_SURFACELOST);
    EXPECT_EQ(Dp2TexBlt(rig.Context(), {system->Handle(), video->Handle(), {}, all, 0}), DDERR_SURFACELOST);
    // The address is put back before the chain goes out of scope, so that the surface is destroyed
    // with the memory it was created with.
    system->lpGbl->fpVidMem = memory;
}

// Only local video memory is written a line at a time, and only from a line's start.
TEST(TextureRecords, TakeWholeLineWritesOnlyInLocalMemory) {
    D3DRig rig;
    // Size and format are the same for each row, so a difference in dwTargetAlign can come only
    // from where the surface lies. The whole word is compared, so the two other kinds of memory
    // must leave every bit of it clear.
    const struct {
        DWORD caps;
        DWORD expected;
    } cases[] = {
        {DDSCAPS_TEXTURE, draw::kLinearWrite},
        {DDSCAPS_TEXTURE | DDSCAPS_NONLOCALVIDMEM, 0},
        {DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, 0},
    };
    for (const auto& [caps, expected] : cases) {
        SCOPED_TRACE(testing::Message{} << std::hex << caps);
        const SurfaceChain texture =
            rig.DirectDraw().Create({.caps = caps, .size = {32, 8}, .format = format::kRgb565});
        ASSERT_TRUE(texture);
        const D3DSurfaceRecord& record = *rig.Context().FindSurface(texture->Handle());
        EXPECT_EQ(record.dwTargetAlign, expected);
    }
}

// The map from DirectDraw locals to their tables lasts while a local has one; whichever allocation fails,
// the local's going leaves nothing of either.
TEST(SurfaceTables, LastWhileALocalHasOne) {
    // Each call arms one failing step and returns whether it was reached, which tells a step that
    // failed from one beyond the last allocation.
    ForEachFailingStep([](int step) {
        // The rig is built anew for each step, so the map starts out null whatever the step before
        // it did.
        Rig rig;
        rig.Enable();
        sim::DirectDraw directDraw{rig.Head(0)};
        // A reference to the device's pointer, not a copy, so the checks below follow the map as
        // it comes and goes.
        PointerMap* const& map = rig.Pdev().d3d.pSurfaceMap;
        const SurfaceChain plain{directDraw, {DDSCAPS_OFFSCREENPLAIN, {8, 8}}};
        EXPECT_TRUE(plain);
        EXPECT_EQ(map, nullptr) << "a surface of no use to Direct3D";

        // Armed only after the rig and the plain surface exist, so that none of their allocations
        // can be the one that fails.
        rig.failures.FailStep(step);
        const SurfaceChain texture{directDraw, {DDSCAPS_TEXTURE, {8, 8}, format::kRgb565}};
        const bool fired = rig.failures.Fired();
        rig.failures.FailStep(0);
        // Creation may fail only if the armed failure was reached. The reverse is allowed: a
        // failure may fire and the texture still come out.
        EXPECT_TRUE(texture || fired);
        if (texture) {
            EXPECT_NE(map, nullptr);
            EXPECT_NE(FindSurfaceTable(rig.Pdev(), directDraw.Local()), nullptr);
        }
        // The texture is still in scope here, so the table and the map must go with the local and
        // not wait for its surfaces.
        directDraw.DestroyLocal();
        EXPECT_EQ(map, nullptr);
        return fired;
    });
}

TEST(TextureBlit, RefusesRectanglesOutsideEitherSurfaceAndUnlikePixels) {
    D3DRig rig;
    const SurfaceChain small =
        rig.DirectDraw().Create({.caps = DDSCAPS_TEXTURE, .size = {8, 8}, .format = format::kRgb565});
    const SurfaceChain wide =
        rig.DirectDraw().Create({.caps = DDSCAPS_TEXTURE, .size = {8, 8}, .format = format::kArgb8888});
    ASSERT_TRUE(small && wide);
    const DWORD to = small->Handle();
    // The first two rows are accepted: a copy of the whole surface onto itself, and an empty
    // rectangle, which copies nothing. The rows after them each break one rule.
    const struct {
        // Right below left, as in {4, 0, 2, 8}, is refused, whereas equal edges are merely empty.
        // A right edge of 9 is one texel past the width of 8.
        RECTL from;
        // The size of the copy counts too: four texels placed at x = 5 end at 9, past the width of
        // 8. At 0x7FFFFFFE the same sum overflows a signed 32-bit number and turns negative, so a
        // plain comparison of the sum with the width would let it through.
        POINTL at;
        // Usually the destination itself. The last two rows give a surface of 32-bit texels for a
        // 16-bit destination, and a handle of 0.
        DWORD source;
        HRESULT expected;
    } cases[] = {
        {{0, 0, 8, 8}, {0, 0}, to, DD_OK},
        {{2, 2, 2, 2}, {7, 7}, to, DD_OK},
        {{4, 0, 2, 8}, {0, 0}, to, E_INVALIDARG},
        {{0, 4, 8, 2}, {0, 0}, to, E_INVALIDARG},
        {{-1, 0, 4, 4}, {0, 0}, to, E_INVALIDARG},
        {{0, 0, 4, 4}, {-4, 0}, to, E_INVALIDARG},
        {{0, 0, 4, 4}, {0, LONG(0x80000000)}, to, E_INVALIDARG},
        {{0, 0, 4, 0x7FFFFFFF}, {0, 0}, to, E_INVALIDARG},
        {{0, 0, 9, 4}, {0, 0}, to, E_INVALIDARG},
        {{0, 0, 4, 4}, {5, 0}, to, E_INVALIDARG},
        {{0, 0, 4, 4}, {0x7FFFFFFE, 0}, to, E_INVALIDARG},
        {{0, 0, 4, 4}, {0, 0}, wide->Handle(), E_INVALIDARG},
        {{0, 0, 4, 4}, {0, 0}, 0, E_INVALIDARG},
    };
    const sim::Bitmap before = small->Read();
    for (const auto& [from, at, source, expected] : cases) {
        SCOPED_TRACE(testing::Message{} << "from " << from.left << "," << from.top << "," << from.right << ","
                                        << from.bottom << " to " << at.x << "," << at.y);
        EXPECT_EQ(Dp2TexBlt(rig.Context(), {to, source, at, from, 0}), expected);
    }
    // One comparison covers all rows, since the accepted ones copy the surface onto itself or copy
    // nothing.
    EXPECT_EQ(small->Read(), before);
    // A destination that names no record is no error.
    EXPECT_EQ(Dp2TexBlt(rig.Context(), {0x7777, to, {}, {0, 0, 4, 4}, 0}), DD_OK);
}

// The clip rows count in pixels, so a target of the same size with another pitch moves them.
TEST(RenderTarget, OfTheSameSizeWithAnotherPitchMovesTheClipRows) {
    constexpr SIZEL kSize{40, 8};
    D3DRig rig{{.size = kSize, .depth = std::nullopt}};
    const SurfaceChain other = rig.DirectDraw().Create(
        {.caps = kMipmap | DDSCAPS_3DDEVICE, .size = kSize, .format = format::kXrgb8888, .count = 1});
    ASSERT_TRUE(other);
    // With equal pitches the clip rows would not move and the test would show nothing.
    ASSERT_NE(other->Pitch(), rig.Target().Pitch());
    const RECTL viewport{0, 0, 20, 6};
    // The viewport comes first, so its clip rows are worked out with the old target's pitch. Only
    // the change of target can then bring them up to date.
    rig.Send(Commands{}.Viewport(viewport).RenderTarget(*other));
    const D3DContext& ctx = rig.Context();
    EXPECT_EQ(ctx.target.dwRTPitchTexels, DWORD(other->Pitch() / 4));
    // The bottom is inclusive and is given as the start of its row. With a viewport ending at 6
    // and a pitch of 64 texels, for example, that is 5 x 64 = 320.
    EXPECT_EQ(ctx.hw.dwClipBottomImage, (viewport.bottom - 1) * ctx.target.dwRTPitchTexels);

    other->Fill(0);
    // The quad covers all eight rows of the target, so only the clip keeps it out of rows 6 and 7.
    rig.Send(Commands{}.Draw(D3DPT_TRIANGLESTRIP, 2), ScreenQuad{{0, 0, 40, 8}, 0xFF123456});
    const sim::Bitmap pixels = other->Read();
    // Row 5 is the last one inside the viewport and row 6 the first outside. The mask drops the
    // top byte, which this format does not use for colour.
    EXPECT_EQ(pixels.Get(2, viewport.bottom - 1) & 0xFFFFFF, 0x123456u);
    EXPECT_EQ(pixels.Get(2, viewport.bottom), 0u);
}

// A target the chip cannot draw into is refused before anything of the context changes.
TEST(RenderTarget, RefusesSystemMemoryAndFormatsTheEngineCannotDraw) {
    D3DRig rig;
    // One surface has a format that can be drawn but the wrong memory, the other the right memory
    // but a format without a target code, so each reason for refusal is met alone.
    const SurfaceChain system = rig.DirectDraw().Create(
        {.caps = DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY, .size = {32, 32}, .format = format::kXrgb8888});
    const SurfaceChain nibbles = rig.DirectDraw().Create(
        {.caps = DDSCAPS_3DDEVICE | DDSCAPS_TEXTURE, .size = {32, 32}, .format = format::kArgb4444});
    ASSERT_TRUE(system && nibbles);
    const D3DSurfaceRecord* const before = rig.Context().target.pRTRecord;
    for (const SurfaceChain* target : {&system, &nibbles}) {
        EXPECT_EQ(Dp2SetRenderTarget(rig.Context(), {(*target)->Handle(), 0}), E_INVALIDARG);
        EXPECT_EQ(rig.Context().target.pRTRecord, before);
    }
    // The second handle is the depth surface. A good colour target does not make up for a bad one
    // there: the whole call is refused.
    EXPECT_EQ(Dp2SetRenderTarget(rig.Context(), {rig.Target().Handle(), system->Handle()}), E_INVALIDARG);
    EXPECT_EQ(rig.Context().target.pRTRecord, before);
}

// The matrix shares one exponent, chosen so that its largest element fits; the offset is in 63rds.
TEST(TextureRecords, BumpStatesBecomeFixedPoint) {
    D3DRig rig;
    rig.Send(Commands{}
                 .FloatStageState(1, D3DTSS_BUMPENVMAT00, 1.5f)
                 .FloatStageState(1, D3DTSS_BUMPENVMAT01, -0.25f)
                 .FloatStageState(1, D3DTSS_BUMPENVMAT10, 0.0f)
                 .FloatStageState(1, D3DTSS_BUMPENVMAT11, 1.5f)
                 .FloatStageState(1, D3DTSS_BUMPENVLSCALE, 0.5f)
                 .FloatStageState(1, D3DTSS_BUMPENVLOFFSET, -0.25f));
    const RegisterImages& hw = rig.Context().hw;
    // The elements go from the low byte up: 0x60 for 1.5, 0xF0 for -0.25, 0x00, and 0x60 again. In
    // 128ths, 1.5 would be 192, too large for a signed byte, hence the exponent of 1.
    EXPECT_EQ(hw.adwTexImageBC[1], 0x6000F060u);     // 1.5 and -0.25 as 96 and -16 sixty-fourths
    // The offset is a two's complement number of nine bits: -0.25 x 63 is -15.75, rounded down to
    // -16, which is 0x200 - 0x10 = 0x1F0.
    constexpr DWORD kScale = 0x40, kOffset = 0x1F0;  // 64 128ths; floor(-15.75)
    constexpr DWORD kMatrixExponent = 1 << 19;
    EXPECT_EQ(hw.adwTexImageBD[1], kScale | kOffset << 8 | kMatrixExponent);

    // Two elements change, but 3.0 needs the next exponent, so the untouched -0.25 has to be
    // encoded anew as well: from -16 (0xF0) to -8 (0xF8).
    rig.Send(Commands{}
                 .FloatStageState(1, D3DTSS_BUMPENVMAT00, 0.5f)
                 .FloatStageState(1, D3DTSS_BUMPENVMAT11, 3.0f));
    EXPECT_EQ(hw.adwTexImageBC[1], 0x6000F810u);  // 0.5, -0.25 and 3.0 as 32nds
    EXPECT_EQ(hw.adwTexImageBD[1] >> 19, 2u);
}

// The surface table and the records of a chain are allocated as the runtime announces it.
TEST(TextureRecords, AFailedAnnouncementLeavesNothingBehind) {
    Rig rig;
    rig.Enable();
    // The rig is shared by all steps and the blocks are counted once before them, so a block left
    // behind by any step shows in the comparison at the end.
    const int poolBlocks = rig.engine.LivePoolBlocks();
    ForEachFailingStep([&](int step) {
        // A new DirectDraw object has no surface table yet.
        sim::DirectDraw directDraw{rig.Head(0)};
        rig.failures.FailStep(step);
        std::optional<SurfaceChain> chain{std::in_place, directDraw,
                                          sim::SurfaceRequest{.caps = kMipmap, .size = {16, 16}, .count = 3}};
        const bool fired = rig.failures.Fired();
        rig.failures.FailStep(0);
        EXPECT_TRUE(*chain || fired);
        if (!*chain) {
            // The failing step may be an allocation of system memory or of video memory, and
            // either code is a proper answer.
            const HRESULT code = chain->Result().code;
            EXPECT_TRUE(code == E_OUTOFMEMORY || code == DDERR_OUTOFVIDEOMEMORY) << std::hex << code;
        }
        // The chain ends here, while its DirectDraw object still exists.
        chain.reset();
        return fired;
    });
    EXPECT_EQ(rig.engine.LivePoolBlocks(), poolBlocks);
}

TEST(TextureRecords, DecodesEachPixelFormat) {
    D3DRig rig;
    using enum D3DSurfaceFormat;
    constexpr DWORD kNone = kNoTargetFormat;
    const struct {
        const char* name;
        DDPIXELFORMAT format;
        D3DSurfaceFormat decoded;
        DWORD sampledAs;
        // The bits a colour key compares, split into a low and a high part. Alpha is left out:
        // 1555 gives 0x7FFF and 4444 gives 0x0FFF, while the 24 colour bits of 8888 spread over
        // 0xFFFF and 0xFF.
        DWORD keyMaskLow, keyMaskHigh;
        // Both 15-bit formats share the code 1 with 565 and are told apart from it by the top bit.
        DWORD targetFormat;
        // Whole bytes, so the palette of four bits comes out as 0, like the unknown format.
        DWORD bytes;
    } kCases[] = {
        {"palette 4", format::kPalette4, Palette4, 0x2, 0x8000, 0, kNone, 0},
        {"palette 8", format::kPalette8, Palette8, 0x2, 0x8000, 0, kNone, 1},
        {"1555", format::kArgb1555, A1R5G5B5, 0x2, 0x7FFF, 0, 0x80000001, 2},
        {"555", format::kRgb555, X1R5G5B5, 0x2, 0x7FFF, 0, 0x80000001, 2},
        {"565", format::kRgb565, R5G6B5, 0x3, 0xFFFF, 0, 1, 2},
        {"4444", format::kArgb4444, A4R4G4B4, 0x4, 0x0FFF, 0, kNone, 2},
        {"888", format::kRgb888, R8G8B8, 0x6, 0xFFFF, 0xFF, kNone, 3},
        {"8888", format::kArgb8888, A8R8G8B8, 0x6, 0xFFFF, 0xFF, 2, 4},
        {"x888", format::kXrgb8888, X8R8G8B8, 0x6, 0xFFFF, 0xFF, 2, 4},
        {"bump", format::kBumpDuDv, BumpDuDv, 0xE, 0xFFFF, 0, kNone, 2},
        {"bump and luminance", format::Masked(DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE, 24, 0xFF, 0xFF00, 0xFF0000),
         BumpDuDvLuminance, 0xF, 0xFFFF, 0, kNone, 3},
        {"alpha and luminance", format::Masked(DDPF_LUMINANCE, 16, 0xFF, 0, 0, 0xFF00), A8L8, 0x8, 0xFFFF, 0,
         kNone, 2},
        {"luminance", format::kLuminance8, L8, 0x7, 0xFF, 0, kNone, 1},
        {"alpha", format::kAlpha8, A8, 0x7, 0xFF, 0, kNone, 1},
        {"YUY2", format::FourCC(four_cc::kYuy2, 16), Yuy2, 0xA, 0xFFFF, 0xFF, kNone, 2},
        {"UYVY", format::FourCC(four_cc::kUyvy, 16), Uyvy, 0xB, 0xFFFF, 0xFF, kNone, 2},
        {"z 16", format::kZ16, Z16, 0, 0, 0, kNone, 2},
        {"z 24 and stencil 8", format::kZ24Stencil8, Z24S8, 0, 0, 0, kNone, 4},
        // Only an alpha of four bits makes a 16-bit format with this red one that the chip knows.
        {"x444", format::Masked(DDPF_RGB, 16, 0x0F00, 0x00F0, 0x000F), None, 0, 0, 0, kNone, 0},
    };
    for (const auto& [name, pixelFormat, decoded, sampledAs, keyMaskLow, keyMaskHigh, targetFormat, bytes] :
         kCases) {
        SCOPED_TRACE(name);
        // System memory accepts even a format that the chip does not know, as a plain image, so
        // the x444 row gets a record to look at.
        const SurfaceChain surface = rig.DirectDraw().Create(
            {.caps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, .size = {8, 8}, .format = pixelFormat});
        ASSERT_TRUE(surface);
        const D3DSurfaceRecord& record = *rig.Context().FindSurface(surface->Handle());
        EXPECT_EQ(record.dwFormat, decoded);
        EXPECT_EQ(record.dwTexCtl & texture_control::kFormatMask, sampledAs);
        EXPECT_EQ(record.dwKeyMaskLow, keyMaskLow);
        EXPECT_EQ(record.dwKeyMaskHigh, keyMaskHigh);
        EXPECT_EQ(record.dwTargetFormat, targetFormat);
        EXPECT_EQ(record.dwBytesPerPixel, bytes);
        // The record of a format it does not know ends with the format.
        EXPECT_EQ(record.dwMemoryKind, decoded == None ? MemoryKind::None : MemoryKind::System);
    }
}

TEST(TextureRecords, DescribeATextureOfNoPowerOfTwo) {
    D3DRig rig;
    const SurfaceChain texture =
        rig.DirectDraw().Create({.caps = DDSCAPS_TEXTURE, .size = {100, 60}, .format = format::kArgb8888});
    ASSERT_TRUE(texture);
    const D3DSurfaceRecord& record = *rig.Context().FindSurface(texture->Handle());
    EXPECT_TRUE(record.bNonPow2);
    EXPECT_EQ(record.dwAllocWidth, 128u);
    EXPECT_EQ(record.dwAllocHeight, 64u);
    // The part of the allocated size that the texture fills: 100/128 and 60/64. Both fractions are
    // exact in binary, so they can be compared without a tolerance.
    EXPECT_EQ(record.fScaleU, 0.78125f);
    EXPECT_EQ(record.fScaleV, 0.9375f);
    // Size - 1, -4 - log2 of the allocated size in six bits, and that log2 + 11.
    EXPECT_EQ(record.dwTexWidthWord, 99u << 18 | 53u << 9 | 18u);
    // For the height, 59 is 60 - 1; the log2 of 64 is 6, so -4 - 6 = -10 becomes 64 - 10 = 54 in
    // six bits, and 6 + 11 = 17. The width's log2 is 7, which gives 53 and 18.
    EXPECT_EQ(record.dwTexHeightWord, 59u << 18 | 54u << 9 | 17u);
    EXPECT_EQ(record.dwPitchTexels, DWORD(texture->Pitch() / 4));
    // The pitch in texels sits from bit 9 up, and the low 0x6 is the sampling code that the format
    // table gives for 8888.
    EXPECT_EQ(record.dwTexCtl, 0x400000 | record.dwPitchTexels << 9 | 0x100 | 0x6);
    EXPECT_EQ(record.dwMemoryKind, MemoryKind::Local);
}

TEST(TextureRecords, RefuseTexturesWiderThanTheUnitsInVideoMemoryOnly) {
    D3DRig rig;
    const SurfaceChain video =
        rig.DirectDraw().Create({.caps = DDSCAPS_TEXTURE, .size = {2049, 2}, .format = format::kRgb565});
    EXPECT_FALSE(video);
    const SurfaceChain system = rig.DirectDraw().Create(
        {.caps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, .size = {2049, 2}, .format = format::kRgb565});
    ASSERT_TRUE(system);
    // The same width is accepted in system memory, but the record has no format, so the surface
    // serves as a plain image and not as a texture.
    EXPECT_EQ(rig.Context().FindSurface(system->Handle())->dwFormat, D3DSurfaceFormat::None);
}

// Each level has a record; the last one links back to the first.
TEST(TextureRecords, LinkTheLevelsOfAChainIntoARing) {
    D3DRig rig;
    // The full chain for 256 texels, down to 256 >> 8 = 1.
    constexpr int kLevels = 9;
    const SurfaceChain texture = rig.DirectDraw().Create(
        {.caps = kMipmap, .size = {256, 256}, .format = format::kRgb565, .count = kLevels});
    ASSERT_TRUE(texture);
    for (int i = 0; i < kLevels; ++i) {
        SCOPED_TRACE(testing::Message{} << "level " << i);
        const D3DSurfaceRecord& level = *rig.Context().FindSurface(texture[i].Handle());
        EXPECT_EQ(level.dwLevel, DWORD(i));
        EXPECT_EQ(level.dwWidth, 256u >> i);
        ASSERT_NE(level.pNext, nullptr);
        // The remainder closes the ring: for the last level, (8 + 1) % 9 is 0, the top surface.
        EXPECT_EQ(level.pNext->dwHandle, texture[(i + 1) % kLevels].Handle());
    }
    // The whole chain lies in one block, which the chip can reach down to its last level.
    EXPECT_EQ(rig.Context().FindSurface(texture->Handle())->dwLevelsBelow, DWORD(kLevels - 1));
}

// A YUV key is a pair of texels; the chip compares their luma and both chromas, and cannot key on values
// outside the video range.
TEST(TextureRecords, KeysOfYuvTexturesAreInTheVideoRange) {
    D3DRig rig;
    const SurfaceChain texture = rig.DirectDraw().Create(
        {.caps = DDSCAPS_TEXTURE, .size = {8, 8}, .format = format::FourCC(four_cc::kYuy2, 16)});
    ASSERT_TRUE(texture);
    const D3DSurfaceRecord& record = *rig.Context().FindSurface(texture->Handle());
    // The low byte is the first luma, followed by one chroma, the second luma and the other
    // chroma. The second luma, 0x00, is ignored, and the other three make 0x808080.
    EXPECT_EQ(texture->SetColorKey(0x80008080), sim::kDone);
    EXPECT_EQ(record.dwColorKey, 0x00808080u);
    // The upper half holds the mask and the lower half the value, here 0xFFFF with 0x8080; the
    // high word has 0xFF with 0x80 in the same way.
    EXPECT_EQ(record.dwKeyLow, 0xFFFF8080u);
    EXPECT_EQ(record.dwKeyHigh, 0x00FF0080u);
    // A luma of 0x10 cannot be keyed on. Setting the key still succeeds, but the masks become zero
    // beside a value of 0xFFFF, which nothing masked with zero can equal.
    EXPECT_EQ(texture->SetColorKey(0x80008010), sim::kDone);
    EXPECT_EQ(record.dwKeyLow, 0xFFFFu);
    EXPECT_EQ(record.dwKeyHigh, 0xFFFFu);
}

}  // namespace
