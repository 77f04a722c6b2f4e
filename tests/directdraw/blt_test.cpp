// Fills, copies, stretches and uploads, against plain loops.
#include <algorithm>

#include "core/align.h"
#include "core/command_stream.h"
#include "core/engine_owner.h"
#include "directdraw/engine_access.h"
#include "directdraw/engine_blit.h"
#include "directdraw/stretch.h"
#include "sim/engine/drawing.h"
#include "sim/engine/geometry.h"
#include "tests/directdraw/plain_surface.h"
#include "tests/support/directdraw_rig.h"

namespace {

using namespace sim;
using Words = std::vector<std::uint32_t>;

constexpr SIZEL kSize{60, 24};
constexpr DWORD kInAgp = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_NONLOCALVIDMEM;
constexpr DWORD kInSystem = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
constexpr DWORD kMipmap = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;

SIZEL Smaller(const DdSurface& a, const DdSurface& b) {
    return {std::min(a.Size().cx, b.Size().cx), std::min(a.Size().cy, b.Size().cy)};
}

// The model reads the surface before the fill, does the same fill in plain loops, and is then
// compared with the whole surface. About one fill in three takes the depth path, which must give
// the same pixels.
void CheckFill(DdSurface& target, Random& random) {
    PlainSurface expected{target};
    const RECTL to = RandomRect(random, target.Size(), RandomSize(random, target.Size()));
    const Pixel color = random.Next();
    expected.Fill(to, color);
    EXPECT_EQ(random.OneIn(3) ? target.FillDepth(color, {to}) : target.Fill(color, {to}), kDone);
    EXPECT_TRUE(expected.IsWhatSurfaceHolds()) << "a fill";
}

// Both rectangles must be present in the options, as they are read without a check.
void CheckBlt(DdSurface& target, DdSurface& source, const BltOptions& options) {
    PlainSurface expected{target};
    // The source is read into a copy of its own before the blit. For overlapping rectangles in one
    // surface the expected result is therefore that of a copy through a buffer.
    expected.Copy(*options.to, PlainSurface{source}, *options.from, options.key);
    EXPECT_EQ(target.Blt(source, options), kDone);
    EXPECT_TRUE(expected.IsWhatSurfaceHolds())
        << "to " << testing::PrintToString(*options.to) << " from " << testing::PrintToString(*options.from);
}

void CheckCopy(DdSurface& target, DdSurface& source, Random& random, std::optional<Pixel> key = {}) {
    // One size for both rectangles, taken from the smaller surface, so the blit never has to
    // stretch.
    const SIZEL size = RandomSize(random, Smaller(target, source));
    CheckBlt(target, source,
             {RandomRect(random, target.Size(), size), RandomRect(random, source.Size(), size), key});
}

// A key turns the filter off.
void CheckStretch(DdSurface& target, DdSurface& source, Random& random) {
    const auto anyRect = [&](SIZEL size) { return RandomRect(random, size, RandomSize(random, size)); };
    // The shift is done before the AND and leaves as many low bits as the source has: 0xFFFF at 16
    // bits, and all 32 at 32.
    const Pixel key = kCommonPixel & ~0u >> (32 - source.BitsPerPixel());
    CheckBlt(target, source, {anyRect(target.Size()), anyRect(source.Size()), key});
}

// The level's pitch is no multiple of 32 pixels, so the engine copies into it line by line.
void CheckRandomBlits(DirectDrawRig& rig, Random& random) {
    const SurfaceChain first = rig.Create({.size = kSize});
    // The second target lies in AGP memory where the rig has any, so copies cross between the two
    // kinds of memory.
    const SurfaceChain second =
        rig.Create({.caps = rig.directDraw.Agp() ? kInAgp : DDSCAPS_OFFSCREENPLAIN, .size = kSize});
    const SurfaceChain level = rig.Create({.caps = kMipmap, .size = {16, 16}});
    const SurfaceChain system = rig.Create({.caps = kInSystem, .size = kSize});
    ASSERT_TRUE(first && second && level && system);
    // Guards the premise of the line by line copy. If the pitch rules changed, the test would
    // otherwise pass without reaching that path.
    ASSERT_NE(RecordOf(&*level)->lPitchPixels % 32, 0);

    // The system memory surface is missing here because it only serves as a source.
    DdSurface* const targets[] = {&*first, &*second, &*level};
    Scramble(*system, random);
    // Stops after the first round with a failure, since later rounds would work on surfaces that
    // are already wrong.
    for (int round = 0; round < 12 && !testing::Test::HasFailure(); ++round) {
        DdSurface& target = *targets[round % 3];
        // One or two places further, modulo three, so it is never the target itself.
        DdSurface& other = *targets[(round + random.Between(1, 2)) % 3];
        Scramble(target, random);
        Scramble(other, random);
        for (int i = 0; i < 3; ++i) CheckCopy(target, target, random);
        CheckCopy(target, target, random, kCommonPixel);
        CheckCopy(target, other, random);
        CheckCopy(target, other, random, kCommonPixel);
        CheckCopy(target, *system, random);
        // The engine does not stretch at 24 bits; the test of what it declines covers that.
        if (target.BitsPerPixel() != 24) CheckStretch(target, other, random);
        CheckFill(target, random);
    }
}

class EveryChannel : public testing::TestWithParam<ChannelMode> {};

TEST_P(EveryChannel, BlitsEqualPlainLoopsAtEveryDepth) {
    Random random{41};
    for (const int depth : kAllDepths) {
        SCOPED_TRACE(testing::Message{} << depth << " bits");
        DirectDrawRig rig{{.channel = GetParam()}, SmallMode(depth)};
        CheckRandomBlits(rig, random);
    }
}

// Nothing is locked in between, so only the driver keeps the two in order.
TEST_P(EveryChannel, GdiAndDirectDrawTakeTurnsOnThePrimary) {
    Random random{42};
    DirectDrawRig rig{{.channel = GetParam()}, SmallMode(16)};
    const SurfaceChain primary = rig.directDraw.CreatePrimary();
    const SurfaceChain sprite = rig.Create({.size = kSize});
    const SurfaceChain system = rig.Create({.caps = kInSystem, .size = kSize});
    Scramble(*sprite, random);
    Scramble(*system, random);
    // Neither source changes during the loop, so one reading of each is enough.
    const PlainSurface spritePixels{*sprite}, systemPixels{*system};
    // Read once before the loop and compared only after it. Reading the primary in between would
    // bring the two sides into step and hide an error in the order.
    PlainSurface expected{*primary};
    SURFOBJ& screen = rig.Head(0).Screen();

    rig.counters = {};
    for (int step = 0; step < 200; ++step) {
        const SIZEL size = RandomSize(random, kSize);
        // All targets lie in a corner of 80 x 40, so successive steps overlap and a swapped order
        // shows up in the pixels.
        const RECTL to = RandomRect(random, {80, 40}, size);
        const RECTL from = RandomRect(random, kSize, size);
        const Pixel color = random.Next() & 0xFFFF;
        switch (random.Between(0, 5)) {
            case 0:
                ASSERT_TRUE(FillRect(screen, to, color));
                expected.Fill(to, color);
                break;
            case 1:
                // Moved 100 pixels to the right, clear of a source that is at most 60 wide, so the
                // model can copy from itself in the next line.
                ASSERT_TRUE(CopyBits(screen, {Moved(to, {100, 0}), &screen, {from.left, from.top}}));
                expected.Copy(Moved(to, {100, 0}), expected, from);
                break;
            case 2:
                // The whole sprite is stretched into the target. The key keeps the filter off,
                // which is what lets plain loops foretell the pixels.
                ASSERT_EQ(primary->Blt(*sprite, {to, sprite->Bounds(), 0xB2C3}), kDone);
                expected.Copy(to, spritePixels, sprite->Bounds(), 0xB2C3);
                break;
            case 3:
                ASSERT_EQ(primary->Blt(*system, {to, from}), kDone);
                expected.Copy(to, systemPixels, from);
                break;
            case 4:
                ASSERT_EQ(primary->Blt(*primary, {to, from}), kDone);
                // Source and target may overlap here, so the model copies from a snapshot of
                // itself.
                expected.Copy(to, PlainSurface{expected}, from);
                break;
            default: ASSERT_EQ(primary->Fill(color, {to}), kDone); expected.Fill(to, color);
        }
    }
    EXPECT_EQ(rig.counters.handBacks, 0);
    EXPECT_TRUE(expected.IsWhatSurfaceHolds());
}

INSTANTIATE_TEST_SUITE_P(, EveryChannel, testing::ValuesIn(kAllChannelModes));

// The words of one call, without the list's call and the channel's padding.
Words StreamWordsOf(DirectDrawRig& rig, const std::function<void()>& call) {
    // Takes what lies between the write pointer before and after the call. That works only while
    // the call stays within one chunk of the stream.
    const CommandStream& stream = *rig.Shared().pDirectDrawStream;
    const ULONG* const start = stream.pulWrite;
    call();
    return {start, static_cast<const ULONG*>(stream.pulWrite)};
}

// Padding places hold anything.
void ExpectPackets(const Words& words, const std::vector<std::array<std::uint32_t, 5>>& packets) {
    // A call is padded to a multiple of 8 dwords: three packets make 15 and become 16, five make
    // 25 and become 32, eight make 40 and stay so.
    ASSERT_EQ(words.size(), AlignUp(5 * packets.size(), 8));
    for (std::size_t i = 0; i < 5 * packets.size(); ++i) {
        const auto& packet = packets[i / 5];
        // The first dword of a packet has one byte for each of the four that follow, the lowest
        // for the first. In 0x15079315 the lowest and the highest are 0x15, so dwords 1 and 4 are
        // skipped.
        if (i % 5 != 0 && (packet[0] >> 8 * (i % 5 - 1) & 0xFF) == 0x15) continue;
        EXPECT_EQ(words[i], packet[i % 5]) << "packet " << i / 5 << ", dword " << i % 5;
    }
}

// The fill packs left 1 and right 11 into 0x000B0001, and top 2 and height 5 into 0x00020005. The
// keyed copy moves down and right over its own source, so it runs backwards: from row 6 and column
// 10, with a pitch of -64.
TEST(Blt, WritesTheChipsOwnWords) {
    DirectDrawRig rig{{}, SmallMode(8)};
    const SurfaceChain a = rig.Create({.size = {64, 32}}), b = rig.Create({.size = {64, 32}});
    const ULONG at = a->lpGbl->fpVidMem, bt = b->lpGbl->fpVidMem;
    // Draws once beforehand, so that taking over the engine adds no words to the calls compared
    // below.
    a->Fill(0);
    // Each call below ends with a fence 4 higher than the last, so they expect this value plus 4,
    // 8 and 12.
    const ULONG fence = rig.Shared().ulFenceCounter;

    ExpectPackets(StreamWordsOf(rig,
                                [&] {
                                    a->Fill(0x12, {RECTL{1, 2, 11, 7}});
                                }),
                  {{0x070123AE, at, 64, 0, ~0u},
                   {0x40092221, 0x000B0001, 0x00020005, 0x12121212, 0x800C7804},
                   {0x15079315, 0, fence + 4, ~0u}});
    ExpectPackets(StreamWordsOf(rig,
                                [&] {
                                    a->Blt(*a, {RECTL{3, 4, 13, 9}, RECTL{1, 2, 11, 7}, 0x34});
                                }),
                  {{0x2301AEAD, at, at, 0, 64},
                   {0x0700161D, -64u, 5, 0xC40C4008, ~0u},
                   {0x15150908, ~0u, 0x34343434},
                   {0x6221181B, 6 * 64 + 10, 6 * 64 + 1, 0x000C0003, 0x00080005},
                   {0x07159315, 0, fence + 8, 0, ~0u}});
    ExpectPackets(StreamWordsOf(rig,
                                [&] {
                                    b->Blt(*a, {RECTL{3, 4, 23, 14}, RECTL{1, 2, 11, 7}});
                                }),
                  {{0x272620AE, bt, 0x00160003, 4 * 64, 13 * 64},
                   {0x8C890109, 0, 0x50000000, at, 0x1A008107},
                   {0x8B86808A, 0x00280406, 0x2000, 0x4000, 0x00180406},
                   {0x82818783, 0x2000, 0x8000, 0, 0},
                   {0x23888584, 0, 0, 0x10000, 64},
                   {0x96241721, 0x00170003, 10, 4, 0x2000000},
                   {0x409F8E8D, 0xFFFF, 0xFFFF, 0x101, 0x000C7076},
                   {0x1515939F, 1, fence + 12}});

    // From no owner: the plain state, then a fence that puts the chip's fence word right again.
    rig.chip.RunUntilIdle();
    rig.Shared().engineOwner = EngineOwner::None;
    const Words handOver = StreamWordsOf(rig, [&] { DdAcquireEngine(rig.Pdev()); });
    // Two calls of their own: three packets padded to 16 dwords, and one padded to 8.
    ASSERT_EQ(handOver.size(), 16u + 8u);
    ExpectPackets({handOver.begin(), handOver.begin() + 16},
                  {{0x15151507, ~0u}, {0xB38F8B8A, 0, 0, 0, 0}, {0x9F8FBFBE, 0, 0, 0x80, 1}});
    // The same value as the stretch's fence: the takeover repeats the last one and hands out no
    // new one.
    ExpectPackets({handOver.begin() + 16, handOver.end()}, {{0x15159315, 0, fence + 12}});
    EXPECT_EQ(rig.Shared().ulTextureStage, 0x80u);
}

// Counts the dwords without padding. The fill, the keyed copy and the stretch come to three, five
// and eight packets of 5, as in the test of the exact words.
TEST(Blt, CostsNoMoreThanItsPackets) {
    DirectDrawRig rig{{.schedule = Schedule::Eager}, SmallMode(16)};
    const SurfaceChain a = rig.Create({.size = kSize}), b = rig.Create({.size = kSize});
    const SurfaceChain level = rig.Create({.caps = kMipmap, .size = {16, 16}});
    const SurfaceChain indices =
        rig.Create({.caps = DDSCAPS_TEXTURE, .size = {32, 8}, .format = format::kPalette8});
    const RECTL corner{0, 0, 8, 4};
    const BlitSource table{indices->lpGbl->fpVidMem, 32, 8, TextureFormat::TableIndex, corner};
    const BlitTarget target{a->lpGbl->fpVidMem, 64, 16, corner, corner};
    const struct {
        int dwords;
        std::function<void()> call;
    } cases[] = {
        {15, [&] { a->Fill(1); }},
        {20, [&] { a->Blt(*b); }},
        {25, [&] { a->Blt(*b, {.key = 0}); }},
        {20 + 3 * 5,
         [&] {
             // Copied line by line: the corner has 4 lines, and each one after the first costs
             // another packet of 5 dwords.
             level->Blt(*b, {corner, corner});
         }},
        {40, [&] { a->Blt(*b, {corner}); }},
        {40 + 175, [&] { DdEngineBlit(rig.Pdev(), table, target, {blit::kLoadPalette}); }},
    };
    // Takes the engine before counting, so that the first case does not pay for the takeover.
    a->Fill(0);
    for (const auto& [dwords, call] : cases) {
        rig.counters = {};
        call();
        EXPECT_EQ(rig.counters.dwords - rig.counters.paddingDwords, dwords + kListCallDwords);
        EXPECT_EQ(rig.counters.kicks, 1);
        // Drawing may neither allocate memory nor call the miniport.
        EXPECT_EQ(rig.counters.allocations + rig.counters.ioControls, 0);
    }
}

// Each call must return kNotHandled before it has written a single word. The dword counter shows
// that for the stream, and the snapshots show it for the pixels.
TEST(Blt, DeclinesWhatTheEngineCannotDoAndDrawsNothing) {
    DirectDrawRig rig{{.schedule = Schedule::Eager}, SmallMode(24)};
    const auto make = [&](DWORD caps, const DDPIXELFORMAT& format) {
        return rig.Create({caps, {32, 32}, format});
    };
    const SurfaceChain packed = rig.Create({.size = {32, 32}}), packed2 = rig.Create({.size = {32, 32}});
    const SurfaceChain rgb = make(DDSCAPS_TEXTURE, format::kRgb565);
    const SurfaceChain yuy2 = make(DDSCAPS_TEXTURE, format::FourCC(four_cc::kYuy2, 16));
    const SurfaceChain uyvy = make(DDSCAPS_TEXTURE, format::FourCC(four_cc::kUyvy, 16));
    // Direct3D cannot sample one bit a texel, so only an older client makes such a texture.
    const SurfaceChain bits = rig.Create({.caps = DDSCAPS_TEXTURE,
                                          .size = {32, 32},
                                          .format = format::kPalette1,
                                          .direct3d = false}),
                       systemBits = make(kInSystem, format::kPalette1);
    const SurfaceChain nibbles = make(DDSCAPS_TEXTURE, format::kPalette4);
    const SurfaceChain indices = make(DDSCAPS_TEXTURE, format::kPalette8),
                       alpha = make(DDSCAPS_TEXTURE, format::kAlpha8);
    const SurfaceChain system = make(kInSystem, format::kRgb565);
    const SurfaceChain tall = rig.Create({kMipmap, {48, 1024}, format::kRgb565});
    const RECTL half{0, 0, 16, 16};
    // Zeroed, so that it names a rectangle but no operation.
    DD_BLTDATA noOperation{};
    noOperation.rDest = half;
    // Has the engine taken over already, so any dword counted later comes from a blit that should
    // have been declined.
    rgb->Fill(0);
    std::vector<PlainSurface> before;
    for (const SurfaceChain* target : {&rgb, &system, &nibbles, &packed, &yuy2, &bits, &alpha, &tall}) {
        before.emplace_back(**target);
    }

    rig.counters = {};
    EXPECT_EQ(rgb->Blt(noOperation), kNotHandled);
    EXPECT_EQ(system->Fill(0), kNotHandled);
    EXPECT_EQ(nibbles->Fill(0), kNotHandled);
    // A stretch within one surface, since the target rectangle is smaller than the source.
    EXPECT_EQ(rgb->Blt(*rgb, {half}), kNotHandled);
    // The target rectangle has no width.
    EXPECT_EQ(rgb->Blt(*yuy2, {RECTL{4, 4, 4, 8}}), kNotHandled);
    EXPECT_EQ(rgb->Blt(*packed), kNotHandled);
    EXPECT_EQ(packed->Blt(*packed2, {half}), kNotHandled);
    EXPECT_EQ(yuy2->Blt(*yuy2, {half}), kNotHandled);
    EXPECT_EQ(yuy2->Blt(*uyvy), kNotHandled);
    EXPECT_EQ(yuy2->Blt(*rgb), kNotHandled);
    EXPECT_EQ(bits->Blt(*systemBits), kNotHandled);
    // Uploads from system memory are done only at their own size, so both shrinking and enlarging
    // are declined.
    EXPECT_EQ(rgb->Blt(*system, {.from = half}), kNotHandled);
    EXPECT_EQ(rgb->Blt(*system, {half}), kNotHandled);
    EXPECT_EQ(alpha->Blt(*indices), kNotHandled) << "the source has no table";
    EXPECT_EQ(tall->Blt(*tall, {RECTL{0, 0, 8, 700}, RECTL{8, 0, 16, 700}}), kNotHandled);
    EXPECT_EQ(rig.counters.dwords, 0);
    for (const PlainSurface& surface : before) EXPECT_TRUE(surface.IsWhatSurfaceHolds());
}

TEST(Blt, CopiesATallRunLineByLineAcrossChunks) {
    Random random{43};
    DirectDrawRig rig{{}, SmallMode(16)};
    const SurfaceChain tall = rig.Create({.caps = kMipmap, .size = {8, 2048}});
    // Each of the 2040 lines takes a packet of 20 bytes, 40800 in all, which must be more than one
    // chunk holds. Otherwise the copy would never cross into the next.
    ASSERT_GT(2040 * 20u, rig.Shared().pDirectDrawStream->cjChunk);
    Scramble(*tall, random);
    // The target lies 8 rows lower and one pixel to the right in the same surface, so a wrong
    // order of lines would overwrite rows that are still to be read.
    CheckBlt(*tall, *tall, {RECTL{1, 8, 8, 2048}, RECTL{0, 0, 7, 2040}});
}

TEST(Blt, UploadsPixelsOfAnyWidthAtTheSurfacesOwn) {
    Random random{44};
    DirectDrawRig rig;
    for (const DDPIXELFORMAT& format : {format::kAlpha8, format::kPalette4}) {
        const SurfaceChain texture = rig.Create({DDSCAPS_TEXTURE, {32, 8}, format});
        const SurfaceChain system = rig.Create({kInSystem, {32, 8}, format});
        // Fills whole lines by their pitch, so the bytes behind the last pixel are random too.
        random.Fill({system->Memory(), static_cast<std::size_t>(8 * system->Pitch())});
        EXPECT_EQ(texture->Blt(*system), kDone);
        EXPECT_TRUE(texture->Read() == system->Read());
    }
}

TEST(Stretch, ChoosesItsFilterByTheSizesAndConvertsFlatColours) {
    DirectDrawRig rig;
    const SurfaceChain source = rig.Create({.size = {32, 16}, .format = format::kRgb565});
    const SurfaceChain target = rig.Create({.size = {64, 32}});
    // Red and blue at 31 of 31 and no green, which becomes 0xFFFF00FF at 32 bits. A flat colour
    // comes out the same under any filter, so the pixels can be foretold while the trace shows
    // which filter was set.
    source->Fill(0xF81F);
    // The source is 32 x 16. Smaller both ways gives one filter, larger or smaller in one
    // direction only gives another, and the same size gives none.
    const std::pair<SIZEL, ULONG> cases[] = {
        {{16, 8}, 0x2000033}, {{64, 32}, 0x2000022}, {{16, 16}, 0x2000022}, {{32, 16}, 0x2000000}};
    for (const auto& [size, filter] : cases) {
        // Cleared each time, so that pixels of the case before can't pass for those of this one.
        target->Fill(0);
        PlainSurface expected{*target};
        expected.Fill(Rectangle({}, size), 0xFFFF00FF);
        const ChipTrace& trace = rig.chip.StartTrace();
        EXPECT_EQ(target->Blt(*source, {Rectangle({}, size)}), kDone);
        EXPECT_TRUE(expected.IsWhatSurfaceHolds());
        EXPECT_EQ(std::ranges::count(trace.drawing, RegisterWrite{Reg::TextureFilter, filter}), 1);
    }
}

// The two source pixels differ only in red. If the key were compared in part of the channels, the
// second pixel would be left out as well and the target would keep 0x1234 there.
TEST(Stretch, KeysADeeperSourceByAllItsChannels) {
    DirectDrawRig rig{{}, SmallMode(16)};
    const SurfaceChain source = rig.Create({.size = {2, 1}, .format = format::kXrgb8888});
    const SurfaceChain target = rig.Create({.size = {2, 1}});
    source->Fill(0x0000FF);
    source->Fill(0xFF00FF, {RECTL{0, 0, 1, 1}});
    target->Fill(0x1234);
    EXPECT_EQ(target->Blt(*source, {.key = 0xFF00FF}), kDone);
    EXPECT_EQ(target->Read().Get(0, 0), 0x1234u);
    EXPECT_EQ(target->Read().Get(1, 0), 0x001Fu);
}

TEST(EngineBlit, MirrorsClipsAndLooksIndicesUp) {
    Random random{45};
    DirectDrawRig rig{{}, SmallMode(16)};
    const SurfaceChain indices = rig.Create({DDSCAPS_TEXTURE, {32, 16}, format::kPalette8});
    const SurfaceChain target = rig.Create({.size = kSize});
    Scramble(*indices, random);
    // A reference to the array itself, so sizeof below covers the whole table.
    auto& colors = rig.Pdev().palette.aColors;
    random.Fill({reinterpret_cast<BYTE*>(colors), sizeof colors});

    const RECTL from{2, 1, 30, 13}, to{5, 3, 33, 15}, clip{9, 4, 31, 12};
    const PlainSurface source{*indices};
    PlainSurface expected{*target};
    // Only pixels inside the clip are expected to change. The one at (9, 4) comes from source
    // column 29 - 4 = 25 and row 12 - 1 = 11, counted back from the far corner.
    for (int y = clip.top; y < clip.bottom; ++y) {
        for (int x = clip.left; x < clip.right; ++x) {
            const auto color =
                colors[source.Get(from.right - 1 - (x - to.left), from.bottom - 1 - (y - to.top))];
            // Cuts each channel to 5, 6 and 5 bits without rounding, which is how the table
            // entries must reach a 16 bit target.
            expected.Set(x, y, color.Red / 8 * 2048 + color.Green / 4 * 32 + color.Blue / 8);
        }
    }

    BlitSource table{indices->lpGbl->fpVidMem, indices->Pitch(), 8, TextureFormat::TableIndex, from};
    // The target takes its pitch in pixels, hence the division by 2 bytes. For the 8 bit source
    // bytes and pixels are the same.
    const BlitTarget place{target->lpGbl->fpVidMem, target->Pitch() / 2, 16, to, clip};
    EXPECT_TRUE(
        DdEngineBlit(rig.Pdev(), table, place, {blit::kLoadPalette | blit::kMirrorX | blit::kMirrorY}));
    rig.chip.RunUntilIdle();
    EXPECT_TRUE(expected.IsWhatSurfaceHolds());
    EXPECT_EQ(rig.Shared().ulLookupTableOwner, 0x70u);

    // A source that reaches down to row 2049 is refused before anything is drawn.
    table.rcl.bottom = 2049;
    EXPECT_FALSE(DdEngineBlit(rig.Pdev(), table, place));
}

TEST(Stretch, VideoGoesIntoThePrimaryClearOfTheBeam) {
    using enum TearAvoidance::Tactic;
    DirectDrawRig rig{{.schedule = Schedule::Eager}};
    const SurfaceChain primary = rig.directDraw.CreatePrimary();
    const SurfaceChain video = rig.Create({.size = {32, 16}, .format = format::FourCC(four_cc::kYuy2, 16)});
    // Luma 0xEB with neutral chroma 0x80 is video white, so the monitor must show 0xFFFFFF.
    video->Fill(0x80EB);
    TearAvoidance& avoidance = rig.Pdev().directDraw.tearAvoidance;
    // Turns the clock in small steps until the beam is on the line, blits, and returns the line it
    // has reached. The difference is the time spent waiting and copying.
    const auto lineAfterBlitFrom = [&](int line) {
        while (rig.chip.Controller(0).Line() != line) rig.clock.Advance(20);
        EXPECT_EQ(primary->Blt(*video, {RECTL{0, 100, 16, 180}}), kDone);
        return rig.chip.Controller(0).Line();
    };

    // An empty target is turned away and must not count as the first blit, which is measured next.
    EXPECT_EQ(primary->Blt(*video, {RECTL{0, 100, 0, 180}}), kNotHandled);
    EXPECT_LT(lineAfterBlitFrom(120), 123) << "the first blit of a size is only measured";
    EXPECT_EQ(rig.Monitor().At(8, 140), 0xFFFFFFu);
    EXPECT_EQ(avoidance.tactic, AvoidBand);
    EXPECT_NEAR(lineAfterBlitFrom(120), 180, 1);
    EXPECT_NEAR(lineAfterBlitFrom(20), 21, 1);

    // Sets the other tactic by hand and keeps the band's size, so that the next blit is not taken
    // for a new size and measured again.
    avoidance = {FollowBeam, 30, avoidance.sizlBand};
    EXPECT_NEAR(lineAfterBlitFrom(140), 100, 1);
    EXPECT_NEAR(lineAfterBlitFrom(110), 111, 1);

    // Against a beam this fast every copy is too slow, and that is remembered too.
    avoidance = {};
    rig.Pdev().directDraw.period = {};
    rig.chip.SetSchedule(Schedule::Lazy);
    lineAfterBlitFrom(120);
    EXPECT_EQ(avoidance.tactic, None);
    // The size of the rectangle, 16 wide and 180 - 100 = 80 high, is kept even though no tactic
    // was found, so the next blit of that size need not be measured again.
    EXPECT_EQ(avoidance.sizlBand, (SIZEL{16, 80}));
}

}  // namespace
