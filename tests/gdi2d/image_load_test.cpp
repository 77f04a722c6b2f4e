// Copies from the graphics engine's bitmaps into video memory.
#include "chip/draw_control.h"
#include "chip/packet.h"
#include "core/cpu.h"
#include "tests/gdi2d/transfer_support.h"

namespace {

// Exclusive or of source and target, so the result depends on the pixels already there.
constexpr ROP4 kSourceXor = sim::Rop4(0x66);
constexpr ULONG kNative = HostImage::kNative;

// Tells whether a load must stay on the chip. Only 24 bpp images are in doubt: they need a 16 or
// 32 bpp target and a usable staging buffer.
bool LoadsOnChip(DrawingRig& rig, ULONG format) {
    const ULONG depth = rig.Pdev().mode.cBitsPerPixel;
    return format != BMF_24BPP || ((depth == 16 || depth == 32) && rig.Pdev().staging.pLoad->cjUsable > 0);
}

// Draws random loads on both sides. Checks that the chip took those it can take, and compares
// pictures on the way only where a system copy exists; the rest waits for the comparison at the
// end.
void LoadRandomImages(DrawingRig& rig, Random& random, int calls) {
    for (int call = 0; call < calls; ++call) {
        // Fresh small bitmaps keep a copy in system memory in play, which many loads drop.
        Canvas& target = call % 6 == 0 ? rig.AddBitmap({31, 17}) : rig.AnyCanvas(random);
        const ULONG format = random.OneOf({kNative, BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_24BPP});
        const RECTL rect = RandomRect(random, target.Bounds(), {random.OneOf({5, 70}), 12});
        const POINTL from{random.Between(0, 40), random.Between(0, 2)};
        // The image ends exactly where the copied part does, so nothing spare lies to its right or
        // below.
        HostImage image{random, target, {from.x + Width(rect), from.y + Height(rect)}, format};
        const sim::Clip clip = RandomClip(random, rect);
        // The two hex digits of each code are equal, which means that none of these operations
        // needs a brush.
        const ROP4 rop =
            random.OneIn(2) ? sim::kSourceCopy : sim::Rop4(random.OneOf({0x11, 0x22, 0x66, 0xBB}));

        // Read before the draw, because the load itself may drop the copy. A monochrome image over
        // a valid copy is drawn into that copy too, so such a call is not required to stay on the
        // chip.
        const OffscreenSurface* surface = target.InVideoMemory();
        const bool redrawsCopy = format == BMF_1BPP && surface && surface->copy.bValid;
        const bool kept = rig.Draw([&](Side side) {
            sim::Blit blit{rect, rop, &image.bitmap, from, &image.translation};
            blit.clip = &clip;
            sim::BitBlt(target[side], blit);
        });
        if (surface && !redrawsCopy && LoadsOnChip(rig, format)) {
            ASSERT_TRUE(kept) << "format " << format;
        }
        if (surface && surface->copy.pjBits) {
            ASSERT_TRUE(target.Agrees()) << "format " << format;
        }
    }
    EXPECT_TRUE(rig.AllAgree());
}

void LoadWhole(DrawingRig& rig, Canvas& target, HostImage& image, POINTL from = {}) {
    rig.DrawOnChip([&](Side side) { sim::CopyBits(target[side], image.CopyTo(target.Bounds(), from)); });
}

using ImageLoads = DepthTest;

TEST_P(ImageLoads, GiveTheReferencePixelsFromEveryFormat) {
    ForEachDrawingSetup(GetParam(), [](DrawingRig& rig, Random& random) {
        AddBitmapsOfEachKind(rig);
        // Half of the setups hide SSE from the driver, so that both ways of moving pixels are
        // exercised.
        if (random.OneIn(2)) rig.Pdev().identity.flCpu &= ~cpu::kSse;
        LoadRandomImages(rig, random, 60);
    });
}

INSTANTIATE_FOR_ALL_DEPTHS(ImageLoads);

TEST(ImageLoad, WorksOnAnOlderChipAndOnABusMasterWithoutARing) {
    Random random{1};
    for (const ChipType chip : {ChipType::Type12, ChipType::Type15}) {
        DrawingRig rig{16, {chip, ChannelMode::PciBusMaster}};
        // Declared after the rig and so destroyed before it, while the PDEV it changed still
        // exists.
        std::optional<WithoutRing> withoutRing;
        if (chip == ChipType::Type15) withoutRing.emplace(rig.Pdev());
        LoadRandomImages(rig, random, 40);
    }
}

TEST(ImageLoad, OfMoreThanABufferOrTheRingHoldsGoesInBands) {
    Random random{2};
    for (const ChannelMode channel : kAllChannelModes) {
        DrawingRig rig{32, {.channel = channel}};
        // The 8 bpp loads are not compared at once, so the next load can start while they are
        // still under way; the last two run back to back. The comparison after the loop covers
        // them.
        for (const ULONG format : {kNative, BMF_8BPP, BMF_4BPP, BMF_8BPP, BMF_8BPP}) {
            // One column wider than the 320 of the screen, for the load starts at x = 1. In native
            // format the part drawn is 320 * 240 * 4 = 307,200 bytes.
            HostImage image{random, rig.Screen(), {321, 240}, format};
            LoadWhole(rig, rig.Screen(), image, {1, 0});
            if (format != BMF_8BPP) {
                ASSERT_TRUE(rig.Screen().Agrees());
            }
        }
        EXPECT_TRUE(rig.Screen().Agrees());
    }
}

// Each line is one byte wide, and takes a whole dword or two.
TEST(ImageLoad, OfANarrowAndVeryTallImageStaysWithinTheCommandBuffer) {
    Random random{3};
    DrawingRig rig{8, {.channel = ChannelMode::RegisterFile}};
    Canvas& target = rig.AddBitmap({2, 20000});
    // The division also lowers the channel's limit for the rest of the test, which makes bands
    // short. At one dword a line, the new limit in bytes over 4 is the number of lines in a band.
    const auto bandLines = static_cast<std::uint32_t>(rig.Channel().cjBandLimit /= 8) / 4;

    for (const ULONG format : {BMF_4BPP, BMF_8BPP}) {
        HostImage image{random, target, {2, 20000}, format};
        const RECTL column{1, 0, 2, 20000};
        const sim::ChipTrace& trace = rig.chip.StartTrace();
        rig.DrawOnChip([&](Side side) {
            if (format == BMF_4BPP) {
                sim::CopyBits(target[side], image.CopyTo(column, {1, 0}));
            } else {
                sim::TransparentBlt(target[side], {column, &image.bitmap, column, 3, &image.translation});
            }
        });
        ASSERT_TRUE(target.Agrees());
        const Reg lines = format == BMF_4BPP ? Start(Reg::YAndHeight) : Reg::YAndHeight;
        EXPECT_EQ(std::ranges::count(trace.drawing, sim::RegisterWrite{lines, bandLines}), 1);
    }
}

TEST(ImageLoad, SendsTheseWords) {
    Random random{4};
    DrawingRig rig{16};
    Canvas& screen = rig.Screen();
    const auto load = [&](HostImage& image, POINTL from, ROP4 rop = sim::kSourceCopy) {
        // The start and the operation are copied because the returned lambda outlives these
        // parameters; the image is the caller's and must live until the load has run.
        return [&, from, rop] {
            sim::BitBlt(screen[Side::Driver],
                        {{10, 20, 75, 22}, rop, &image.bitmap, from, &image.translation});
        };
    };
    const std::uint32_t bottomLimit = rig.Pdev().mode.ulClipBottomLimit;

    // Monochrome data starts at a whole dword. From bit 37 that is bit 32, 5 pixels early, so the
    // load covers x = 5 to 74 (0x004A0005) and a clip at 10 hides the surplus. From bit 32 it
    // starts at 10 and sends no clip.
    HostImage mono{random, screen, {120, 2}, BMF_1BPP};
    const ULONG* colors = mono.translation.pulXlate;
    // clang-format off
    EXPECT_TRUE(Sends(rig, load(mono, {37, 0}, kSourceXor), {
        0x15272620, 0x0FFF0000, 0, bottomLimit, kAny,
        0x001D0908, colors[0], colors[1], 0, 0x08066019,
        0x21181B28, 10, 0, 69, 0x004A0005,
        0x62151515, kAny, kAny, kAny, 0x00140002}));
    EXPECT_TRUE(Sends(rig, load(mono, {32, 0}), {0x080C6049, 0x21181B15, kAny, 0, 64, 0x004A000A}));
    // Masks the linear write out of the control word: 0x080C6049 becomes 0x080C6009. The mask
    // stays in force for the loads below.
    screen.InVideoMemory()->ulSourceMask = ~draw::kLinearWrite;
    EXPECT_TRUE(Sends(rig, load(mono, {32, 0}), {0x080C6009}));

    // Two pixels share a dword at 16 bpp, so a start at pixel 3 moves back to 2: the load begins
    // at x = 9 and is again clipped at 10.
    HostImage native{random, screen, {120, 2}, kNative};
    EXPECT_TRUE(Sends(rig, load(native, {3, 0}), {
        0x1515001D, 0, 0x040C6009, kAny, kAny,
        0x21181B28, 10, 0, 65, 0x004A0009}));

    HostImage bytes{random, screen, {120, 2}, BMF_8BPP};
    // The fence counter in the last word is read before the load runs, hence the + 4.
    EXPECT_TRUE(Sends(rig, load(bytes, {3, 0}), {
        0x15211D00, 0x840C6008, 128, 0x004A000A, kAny,
        0x62181BAD, kAny, 0, 64, 0x00140002,
        0x15159315, kAny, rig.Shared().ulFenceCounter + 4}));

    // Lasts to the end of the test, so whatever needs the ring has to come before it.
    const WithoutRing withoutRing{rig.Pdev()};
    EXPECT_TRUE(Sends(rig, load(bytes, {3, 0}), {
        0x1515001D, 0, 0x840C6009, kAny, kAny,
        0x581B2221, 0x004A000A, 0x00140002, 0, 64}));
    // clang-format on
}

TEST(ImageLoad, CostsNoMoreThanItsPacketsAndAllocatesNothing) {
    Random random{5};
    DrawingRig rig{32, {.schedule = sim::Schedule::Eager}};
    const auto dwordsFor = [&](ULONG format) {
        HostImage image{random, rig.Screen(), {40, 3}, format};
        // The first load meets the one-time costs, and the counters are cleared before the second
        // is measured.
        LoadWhole(rig, rig.Screen(), image);
        rig.counters = {};
        LoadWhole(rig, rig.Screen(), image);
        EXPECT_EQ(rig.counters.allocations, 0);
        return rig.counters.dwords - rig.counters.paddingDwords;
    };
    // A line of 40 bits takes two dwords, so three lines add 6 to the packets. The 8 bpp count has
    // no such term: its pixels do not travel in the command stream.
    EXPECT_EQ(dwordsFor(BMF_1BPP), 10 + 13 + 3 * 2);
    EXPECT_EQ(dwordsFor(BMF_8BPP), 5 + 10);
}

TEST(ImageLoad, KeepsTheSystemCopyOnlyWhereItCanRedrawIt) {
    struct Case {
        ULONG format;
        ROP4 rop;
        bool kept;
    };
    Random random{6};
    DrawingRig rig{32};
    // A monochrome load leaves the copy valid even under exclusive or. Native and 8 bpp loads lose
    // it there, and a 24 bpp load loses it even as a plain copy.
    for (const Case& test : {Case{BMF_1BPP, sim::kSourceCopy, true}, Case{BMF_1BPP, kSourceXor, true},
                             Case{kNative, sim::kSourceCopy, true}, Case{kNative, kSourceXor, false},
                             Case{BMF_4BPP, sim::kSourceCopy, true}, Case{BMF_8BPP, kSourceXor, false},
                             Case{BMF_24BPP, sim::kSourceCopy, false}}) {
        Canvas& target = rig.AddBitmap({20, 20});
        HostImage image{random, target, {20, 20}, test.format};
        rig.Draw([&](Side side) {
            sim::BitBlt(target[side], {{3, 4, 15, 17}, test.rop, &image.bitmap, {1, 2}, &image.translation});
        });
        EXPECT_EQ(target.InVideoMemory()->copy.bValid, test.kept) << "format " << test.format;
        EXPECT_TRUE(target.Agrees());
    }
}

TEST(ImageLoad, OfBitsDropsTheSystemCopyWithoutAScratchSurface) {
    Random random{7};
    DrawingRig rig{16};
    Canvas& target = rig.AddBitmap({20, 20});
    HostImage image{random, target, {20, 20}, BMF_1BPP};

    // With every slot taken and the next step that can fail set to fail, the copy cannot be
    // redrawn. The load must then still reach video memory and mark the copy as out of date.
    for (ScratchSlot& slot : rig.Pdev().offscreen.aScratch) slot.bInUse = true;
    rig.failures.FailStep(1);
    LoadWhole(rig, target, image);
    for (ScratchSlot& slot : rig.Pdev().offscreen.aScratch) slot.bInUse = false;

    // Shows that the load really reached the failing step, without which the other checks would
    // prove little.
    EXPECT_TRUE(rig.failures.Fired());
    EXPECT_FALSE(target.InVideoMemory()->copy.bValid);
    EXPECT_TRUE(target.Agrees());
}

TEST(ImageLoad, IsHandedBackWithoutAVectorOrAConversion) {
    Random random{8};
    for (const int depth : kAllDepths) {
        DrawingRig rig{depth};
        Canvas& screen = rig.Screen();
        LONG y = 0;
        for (const ULONG format : {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP}) {
            if (format == BMF_24BPP && LoadsOnChip(rig, format)) continue;
            HostImage image{random, screen, {30, 1}, format};
            // The colours are right but the flags that announce a vector are missing, so the
            // driver must decline and leave the pixels to the graphics engine.
            image.translation =
                sim::Translation::Flagless(image.bitmap.Colors(), screen.Reference().Colors());
            // Each format gets a line of its own, so that a later one cannot hide the faults of an
            // earlier one.
            const RECTL line = RectAt({0, y++}, {30, 1});
            EXPECT_FALSE(rig.Draw([&](Side side) { sim::CopyBits(screen[side], image.CopyTo(line)); }));
        }
        // Only the staged load converts true colour.
        if (LoadsOnChip(rig, BMF_24BPP)) {
            const WithoutRing withoutRing{rig.Pdev()};
            HostImage image{random, screen, {30, 1}, BMF_24BPP};
            const RECTL line = RectAt({0, y++}, {30, 1});
            EXPECT_FALSE(rig.Draw([&](Side side) { sim::CopyBits(screen[side], image.CopyTo(line)); }));
        }
        EXPECT_TRUE(screen.Agrees());
    }
}

TEST(ScanLineUpload, IsTheProcessorsWhileNarrowAndEndsKnownBlack) {
    Random random{9};
    for (const int depth : kAllDepths) {
        DrawingRig rig{depth};
        // Either side of the limit: 191 pixels are written by the processor, 192 go through the
        // staging buffer.
        for (const LONG width : {191, 192}) {
            Canvas& target = rig.AddBitmap({200, 4});
            const OffscreenSurface& surface = *target.InVideoMemory();
            ASSERT_TRUE(surface.bKnownBlack && surface.copy.bValid);
            HostImage image{random, target, {200, 2}, BMF_8BPP};

            // A staged load moves this fence on, which is how the test tells the two ways apart.
            const ULONG lastPiece = rig.Pdev().staging.pLoad->ulLastFence;
            const sim::Copy line = image.CopyTo(RectAt({5, 2}, {width, 1}), {3, 1});
            rig.DrawOnChip([&](Side side) { sim::CopyBits(target[side], line); });
            const bool staged = rig.Pdev().staging.pLoad->ulLastFence != lastPiece;
            EXPECT_EQ(staged, width == 192);
            // The staged load keeps the system copy up to date, while the processor's direct write
            // leaves it stale.
            EXPECT_EQ(surface.copy.bValid, staged);
            EXPECT_FALSE(surface.bKnownBlack);

            // The next line is written over a load that the chip has yet to draw.
            HostImage under{random, target, {200, 4}, kNative};
            ASSERT_TRUE(target.Agrees());
            LoadWhole(rig, target, under);
            // A narrow line written before the chip has drawn the load below would be covered by
            // it, so the processor has to wait.
            rig.DrawOnChip([&](Side side) { sim::CopyBits(target[side], line); });
            EXPECT_TRUE(target.Agrees());
        }
    }
}

}  // namespace
