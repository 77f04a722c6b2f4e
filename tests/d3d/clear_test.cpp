// Clears of the target, the z buffer and the stencil, against the same fills worked out pixel by pixel.
#include "d3d/clear.h"

#include <bit>
#include <climits>
#include <cmath>

#include "chip/draw_control.h"
#include "core/align.h"
#include "core/stream_writer.h"
#include "d3d/context.h"
#include "directdraw/surface_record.h"
#include "platform/miniport_heads.h"
#include "platform/x87.h"
#include "tests/support/d3d_rig.h"
#include "tests/support/packets.h"
#include "tests/support/random.h"

namespace {

using sim::ClearValues;
using sim::Commands;

// The masks give both the place and the width of each channel, from which ColorPixel works out its
// scaling.
struct TargetCase {
    int bitsPerPixel;
    DWORD red, green, blue;
};

constexpr TargetCase kTargets[] = {
    {15, 0x7C00, 0x03E0, 0x001F},
    {16, 0xF800, 0x07E0, 0x001F},
    {32, 0xFF0000, 0xFF00, 0xFF},
};

// The two masks split a pixel between depth and stencil. A stencilMask of 0 means that the format
// has no stencil, so a stencil clear changes nothing there.
struct DepthCase {
    DDPIXELFORMAT format;
    int zBits;
    DWORD zMask;
    DWORD stencilMask;
};

const DepthCase kDepths[] = {
    {sim::format::kZ15Stencil1, 15, 0xFFFE, 0x1},
    {sim::format::kZ16, 16, 0xFFFF, 0},
    {sim::format::kZ24Stencil8, 24, 0xFFFFFF00, 0xFF},
    {sim::format::kZ32, 32, 0xFFFFFFFF, 0},
};

// Scales each 8-bit channel to the width of its mask, rounding down, and shifts it into place. On
// the 16-bit target 0x00FF8040 gives red 31, green 63 * 128 / 255 = 31 and blue 31 * 64 / 255 = 7,
// which together make 0xFBE7.
sim::Pixel ColorPixel(const TargetCase& target, D3DCOLOR color) {
    sim::Pixel pixel = 0;
    const DWORD channels[] = {color >> 16 & 0xFF, color >> 8 & 0xFF, color & 0xFF};
    const DWORD masks[] = {target.red, target.green, target.blue};
    for (int i = 0; i < 3; ++i) {
        const DWORD top = (1u << std::popcount(masks[i])) - 1;
        pixel |= top * channels[i] / 255 << std::countr_zero(masks[i]);
    }
    return pixel;
}

// The depth as a fraction of 2^31, cut down to the z field.
DWORD DepthField(const DepthCase& depth, float value) {
    // The product is taken in double because a float's 24 bits cannot hold every one exactly. For
    // 0.5 it is 0x3FFFC000, which the 16-bit case shifts right by 15 to 0x7FFF.
    const auto fraction =
        static_cast<std::uint32_t>(static_cast<std::int64_t>(std::trunc(double{value} * 65535.0 * 32768.0)));
    // The fraction has 31 bits, so a narrower field keeps its top bits: 31 - 24 = 7 is the shift
    // for 24 bits. The 32-bit field is one bit wider than the fraction, hence the shift to the
    // left.
    switch (depth.zBits) {
        case 15: return fraction >> 16;
        case 16: return fraction >> 15;
        case 24: return fraction >> 7;
        default: return fraction << 1;
    }
}

// Builds the pixel with both parts filled, then takes only the bits that the flags select from it
// and the rest from the old pixel. With neither flag set the mask is 0 and the old pixel comes
// back, so a clear of the target alone needs no special case.
sim::Pixel DepthPixel(const DepthCase& depth, const ClearValues& values, sim::Pixel old) {
    const DWORD fill = DepthField(depth, values.depth) << std::countr_zero(depth.zMask) |
                       (values.stencil & depth.stencilMask);
    const DWORD mask = (values.flags & D3DCLEAR_ZBUFFER ? depth.zMask : 0) |
                       (values.flags & D3DCLEAR_STENCIL ? depth.stencilMask : 0);
    return (old & ~mask) | (fill & mask);
}

// Clips each area to the bitmap through the loop bounds. An empty or upside-down area runs no
// iteration, and areas that overlap may be filled twice, since a second fill changes nothing more.
template <typename NewPixel>
void FillReference(sim::Bitmap& bitmap, const std::vector<RECTL>& areas, NewPixel newPixel) {
    const SIZEL size = bitmap.sizlBitmap;
    for (const RECTL& area : areas) {
        for (LONG y = std::max(area.top, LONG{0}); y < std::min(area.bottom, size.cy); ++y) {
            for (LONG x = std::max(area.left, LONG{0}); x < std::min(area.right, size.cx); ++x) {
                bitmap.Set(x, y, newPixel(bitmap.Get(x, y)));
            }
        }
    }
}

// Returns what the surface gives back rather than the random bitmap, so that the expected picture
// starts from what the surface holds.
sim::Bitmap Scribble(sim::DdSurface& surface, Random& random) {
    sim::Bitmap bitmap = surface.Read();
    random.Fill(bitmap.Bytes());
    surface.Write(bitmap);
    return surface.Read();
}

// Offset and length in bytes from the start of the frame buffer. Whole pitches are counted, so any
// padding at the end of a row lies inside the range.
sim::MemoryRange RangeOf(D3DRig& rig, sim::DdSurface& surface) {
    const auto offset = surface.Memory() - rig.DirectDraw().FrameBuffer();
    return {static_cast<std::uint32_t>(offset),
            static_cast<std::uint32_t>(surface.Pitch() * surface.Size().cy)};
}

// Inside, across the edges, far outside, empty and upside down.
std::vector<RECTL> RandomAreas(Random& random, SIZEL size) {
    std::vector<RECTL> areas;
    for (int i = random.Between(1, 4); i > 0; --i) {
        // Each edge is drawn on its own from six pixels outside one side to six outside the other.
        // Left may therefore exceed right, and top may exceed bottom.
        const auto coordinate = [&](LONG limit) { return LONG{random.Between(-6, limit + 6)}; };
        areas.push_back({coordinate(size.cx), coordinate(size.cy), coordinate(size.cx), coordinate(size.cy)});
    }
    // The width of this area, LONG_MAX - LONG_MIN, does not fit in 32 bits, so arithmetic on
    // unclipped edges would overflow.
    if (random.OneIn(4)) areas.push_back({LONG_MIN, LONG_MIN, LONG_MAX, random.Between(0, size.cy)});
    return areas;
}

ClearValues RandomValues(Random& random) {
    // Starting at 1 keeps at least one flag set, so no round asks for an empty clear.
    const DWORD flags = random.Between(1, 7);  // D3DCLEAR_TARGET, D3DCLEAR_ZBUFFER and D3DCLEAR_STENCIL
    const float depth = random.OneIn(3) ? 1.0f : random.Between(0, 1024) / 1024.0f;
    return {flags, random.Next(), depth, random.Next() & 0xFF};
}

// What `write` puts into the context's stream, which must be `count` words and all it writes.
template <typename Write>
Dwords WordsOf(D3DContext& ctx, std::size_t count, Write write) {
    StreamWriter out{*ctx.pCmdStream};
    // Room is reserved before the start is noted, so that the words land in one unbroken run that
    // can be read straight from memory.
    out.EnsureRoom(1024);
    const ULONG* const start = out.Position();
    write();
    const ULONG* const end = out.Position();
    // The stream is filled up to the batch alignment, so the end may lie past `count`. With a
    // count of 0 the position must not move at all.
    EXPECT_EQ(end, start + AlignUp(count, StreamWriter::kBatchAlignment / sizeof(ULONG))) << "words written";
    return WithoutPadding({start, start + count});
}

TEST(Clear, FillsWhatTheCpuWouldAndNothingOutsideTheSurfaces) {
    Random random{51};
    for (const TargetCase& targetCase : kTargets) {
        for (const DepthCase& depthCase : kDepths) {
            SCOPED_TRACE(testing::Message{} << targetCase.bitsPerPixel << "-bit target, " << depthCase.zBits
                                            << "-bit z");
            D3DRig rig{
                {.size = {24, 20}, .bitsPerPixel = targetCase.bitsPerPixel, .depth = depthCase.format}};
            sim::DdSurface& target = rig.Target();
            sim::DdSurface& depth = *rig.Depth();
            // Drawing is confined to the two surfaces, so a fill that strays is caught even where
            // no comparison below would look.
            rig.chip.ConfineDrawing({RangeOf(rig, target), RangeOf(rig, depth)});

            for (int round = 0; round < 3; ++round) {
                // New noise in every round makes a wrongly changed pixel or stencil bit show up
                // against its old value.
                sim::Bitmap expectedTarget = Scribble(target, random);
                sim::Bitmap expectedDepth = Scribble(depth, random);
                const ClearValues values = RandomValues(random);
                const std::vector<RECTL> areas = RandomAreas(random, target.Size());
                rig.Send(Commands{}.Clear(values, areas));

                // The target changes only if its flag is set. The depth reference below needs no
                // such test, because DepthPixel masks by the flags itself.
                if (values.flags & D3DCLEAR_TARGET) {
                    const sim::Pixel color = ColorPixel(targetCase, values.color);
                    FillReference(expectedTarget, areas, [&](sim::Pixel) { return color; });
                }
                FillReference(expectedDepth, areas,
                              [&](sim::Pixel old) { return DepthPixel(depthCase, values, old); });
                EXPECT_EQ(target.Read(), expectedTarget) << "flags " << values.flags;
                EXPECT_EQ(depth.Read(), expectedDepth)
                    << "flags " << values.flags << ", depth " << values.depth;
            }
            EXPECT_EQ(rig.counters.handBacks, 0);
        }
    }
}

// A depth of 1.0 does not reach the top of the wider z fields.
TEST(Clear, KeepsTheValuesOfDepthOneAndPutsTheStencilBelowTheDepth) {
    // A depth of 1.0 becomes the fraction 0x7FFF8000. The 24-bit field takes it shifted right by
    // 7, 0xFFFF00, and with the stencil beneath it the pixel is 0xFFFF005A. The 32-bit field
    // doubles it to 0xFFFF0000.
    const struct {
        DepthCase depth;
        DWORD stencil;
        sim::Pixel pixel;
    } cases[] = {
        {kDepths[0], 1, 0xFFFF},
        {kDepths[1], 0, 0xFFFF},
        {kDepths[2], 0x5A, 0xFFFF005A},
        {kDepths[3], 0, 0xFFFF0000},
    };
    for (const auto& [depth, stencil, pixel] : cases) {
        D3DRig rig{{.size = {4, 4}, .depth = depth.format}};
        // The stencil flag is sent for formats without a stencil too, and must do no harm there.
        rig.Send(Commands{}.Clear({D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, stencil}, {rig.Bounds()}));
        EXPECT_EQ(rig.Depth()->Read().Get(3, 3), pixel) << depth.zBits << "-bit z";
    }
}

// The words of one clear, which also give its cost: 10 for each surface and 5 for each area, then the fence.
// Both surfaces start on a line and have whole lines to a row, so the engine writes them a line at a time.
TEST(Clear, SendsTwoPacketsForEachSurfaceAndOneForEachArea) {
    D3DRig rig{{.size = {16, 16}, .bitsPerPixel = 16}};
    D3DContext& ctx = rig.Context();
    // The first two words are where the target and the z buffer start; the third is the pitch word
    // that both fills use.
    const auto [color, depth, pitch] = ctx.hw.adwTargetImage;
    const D3DHAL_DP2CLEAR clear{D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00FF8040, 0.5f, 0};
    // The first area lies inside, the second starts at x = 20 on a surface 16 wide and must
    // vanish, and the third sticks out on the left and at the bottom.
    const RECTL areas[] = {{1, 2, 5, 6}, {20, 0, 30, 4}, {-3, 14, 4, 40}};

    rig.counters = {};
    // 45 words are 2 surfaces * (10 + 2 areas * 5) + 5 for the fence. The second of the three
    // areas costs nothing.
    const Dwords words = WordsOf(ctx, 45, [&] { EXPECT_EQ(Dp2Clear(ctx, clear, areas), DD_OK); });
    // One fence covers both surfaces, and its value must also be the one in the last packet.
    const ULONG fence = ctx.target.pRTRecord->pDdSurface->ulFenceStamp;
    EXPECT_EQ(ctx.target.pZRecord->pDdSurface->ulFenceStamp, fence);
    // An area is sent as top, left, right and height: {1, 2, 5, 6} becomes 2, 1, 5, 4. The third
    // area is clipped to {0, 14, 4, 16} first and becomes 14, 0, 4, 2.
    EXPECT_EQ(words, (Dwords{0x072301AE, color,      1,          pitch, 0xFFFFFFFF,  // 565 target
                             0x15150900, 0x800C7844, 0xFBE7FBE7, 0,     0,           // its pixel, twice
                             0x572B2A24, 2,          1,          5,     4,           //
                             0x572B2A24, 14,         0,          4,     2,           // the part inside
                             0x072301AE, depth,      1,          pitch, 0xFFFFFFFF,  // 16-bit z
                             0x15150900, 0x800C7844, 0x7FFF7FFF, 0,     0,           //
                             0x572B2A24, 2,          1,          5,     4,           //
                             0x572B2A24, 14,         0,          4,     2,           //
                             0x15159315, 0,          fence,      0,     0}));
    EXPECT_EQ(rig.counters.registerReads, 0);
    // The clear replaces the target and pixel state that drawing had set up, so both groups have
    // to be marked dirty.
    EXPECT_EQ(ctx.hw.dwHwDirty & (HWDIRTY_TARGET | HWDIRTY_PIXEL), HWDIRTY_TARGET | HWDIRTY_PIXEL);
}

// Lines are written whole only where the mode lets the engine do so; the pixels are the same either way.
TEST(Clear, WritesWholeLinesOnlyWhereTheModeAllows) {
    for (const bool bLinear : {true, false}) {
        SCOPED_TRACE(bLinear ? "linear destinations" : "none");
        D3DRigConfig config{.size = {16, 16}, .bitsPerPixel = 16};
        // The addressing has to be set in the configuration, before the rig is made, because the
        // surface records take their alignment word from it.
        config.rig.machine.miniport.addressing = bLinear ? addressing::kLinearDestinations : 0;
        D3DRig rig{config};
        D3DContext& ctx = rig.Context();
        const DWORD expected = bLinear ? draw::kLinearWrite : 0;
        EXPECT_EQ(ctx.target.pRTRecord->dwTargetAlign, expected);
        EXPECT_EQ(ctx.target.pZRecord->dwTargetAlign, expected);

        const D3DHAL_DP2CLEAR clear{D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00FF8040, 1.0f, 0};
        const RECTL area = rig.Bounds();
        // 35 words: 15 for each surface with its one area, and 5 for the fence.
        const Dwords words = WordsOf(ctx, 35, [&] { EXPECT_EQ(Dp2Clear(ctx, clear, {&area, 1}), DD_OK); });
        // Word 6 is the second word of the target's fill packet. The z buffer's packets begin 15
        // words later, which puts the same word at 21.
        EXPECT_EQ(words[6], 0x800C7804 | expected) << "the target's fill";
        EXPECT_EQ(words[21], 0x800C7804 | expected) << "the z buffer's fill";
        // The same clear goes through the runtime's command path as well, so that the last pixel
        // of each surface can be checked in both modes.
        rig.Send(Commands{}.Clear(ClearValues{clear.dwFlags, clear.dwFillColor, 1.0f, 0}, {area}));
        EXPECT_EQ(rig.Target().Read().Get(15, 15), 0xFBE7u);
        EXPECT_EQ(rig.Depth()->Read().Get(15, 15), 0xFFFFu);
    }
}

// The target is cleared before the z buffer is found wanting; the fence and the dirty state follow all the
// same.
TEST(Clear, RefusesASurfaceItCannotFillAndLeavesTheRoundingAsItWas) {
    D3DRig rig{{.size = {8, 8}}};
    // An offscreen plain surface can be bound in the place of a z buffer, but a depth clear cannot
    // fill it.
    sim::SurfaceChain plain{rig.DirectDraw(), {DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, {8, 8}}};
    rig.Send(Commands{}.RenderTarget(rig.Target(), *plain));
    D3DContext& ctx = rig.Context();
    // Binding has to succeed, or the clear would have no z buffer to refuse and the test would
    // prove nothing.
    ASSERT_TRUE(ctx.target.pZRecord);

    const WORD before = x87::ControlWord();
    const D3DHAL_DP2CLEAR clear{D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFF, 1, 0};
    const RECTL area = rig.Bounds();
    // Starting from 0 shows exactly which bits the refused clear sets.
    ctx.hw.dwHwDirty = 0;
    // 20 words: 10 and 5 for the target, 5 for the fence and none for the z buffer.
    const Dwords words = WordsOf(ctx, 20, [&] { EXPECT_EQ(Dp2Clear(ctx, clear, {&area, 1}), E_INVALIDARG); });
    // The refusal leaves by another path than success, and the rounding mode has to be restored on
    // that one too.
    EXPECT_EQ(x87::ControlWord(), before);
    EXPECT_EQ(words[0], 0x072301AEu);
    EXPECT_EQ(words[10], 0x572B2A24u);
    EXPECT_EQ(words[15], 0x15159315u) << "the fence";
    EXPECT_EQ(ctx.hw.dwHwDirty, HWDIRTY_TARGET | HWDIRTY_PIXEL);
    EXPECT_EQ(rig.Target().Read().Get(7, 7), 0xFFFFFFu);
}

// No mode gives Direct3D such a target, so the record is made to say so.
TEST(Clear, RefusesATargetOfOtherPixelSizesBeforeQueuingOrStampingAnything) {
    D3DRig rig{{.size = {8, 8}}};
    D3DContext& ctx = rig.Context();
    ctx.target.pRTRecord->dwBytesPerPixel = 3;
    // Kept to show that the refusal comes before the fence: a stamp without a queued fence would
    // name work that was not sent.
    const ULONG stamp = ctx.target.pRTRecord->pDdSurface->ulFenceStamp;
    const WORD before = x87::ControlWord();
    const D3DHAL_DP2CLEAR clear{D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFF, 1, 0};
    const RECTL area = rig.Bounds();
    // Both surfaces were asked for, and still not a word may be written, unlike the test above
    // where the target is filled first.
    WordsOf(ctx, 0, [&] { EXPECT_EQ(Dp2Clear(ctx, clear, {&area, 1}), E_INVALIDARG); });
    EXPECT_EQ(ctx.target.pRTRecord->pDdSurface->ulFenceStamp, stamp);
    EXPECT_EQ(x87::ControlWord(), before);
}

}  // namespace
