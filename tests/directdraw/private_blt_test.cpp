// The blits that the driver's own clients use: into ZLM4 pages, on ZLM5 levels, of YV12 and of indices to
// alpha.
#include <algorithm>
#include <cstring>

#include "core/pool.h"
#include "directdraw/surface_record.h"
#include "sim/engine/geometry.h"
#include "tests/directdraw/plain_surface.h"
#include "tests/support/directdraw_rig.h"

namespace {

using namespace sim;

// Blits into and between the special surfaces and compares their memory with an image worked out
// on the CPU. For the paged surface, Check plants the target offset in the pages, takes a
// snapshot, adds the lines it expects, and only then blits. It locks the source before it
// compares, because the blit may still be running when it returns. The later tests build their own
// rigs and judge by PlainSurface, a byte copy or the traced register writes, and they also cover
// blits that must be refused.
class Zlm4 : public testing::Test {
protected:
    // 300 pixels of two bytes make the 600 bytes that a line takes in the offsets below, and the
    // 280 columns of kFrom make 560.
    static constexpr SIZEL kSize{300, 24};
    static constexpr RECTL kFrom{3, 2, 283, 12};
    static constexpr int kLeft = 5;

    Zlm4() { Scramble(*source, random); }

    // The pages, after a copy to `base` whose line k is expected at `at(k)`.
    void Check(ULONG base, std::optional<Pixel> mode, int lines, bool upsideDown,
               const std::function<ULONG(int)>& at) {
        auto* const memory = reinterpret_cast<BYTE*>(pages->lpGbl->fpVidMem);
        const std::size_t size = RecordOf(&*pages)->pPageList->cEntries * kPageSize;
        // The blit takes its target offset from the first four bytes of the pages. It goes in
        // before the snapshot, which then also exposes stray writes anywhere else in the pages.
        std::memcpy(memory, &base, sizeof base);
        std::vector<BYTE> expected(memory, memory + size);
        for (int k = 0; k < lines; ++k) {
            const BYTE* line =
                source->Memory() + (upsideDown ? kFrom.bottom - 1 - k : kFrom.top + k) * source->Pitch();
            for (std::size_t i = 0; i < 560 && at(k) + 2 * kLeft + i < size; ++i) {
                expected[at(k) + 2 * kLeft + i] = line[2 * kFrom.left + i];
            }
        }

        EXPECT_EQ(pages->Blt(*source, {Rectangle({kLeft, 0}, Extent(kFrom)), kFrom, mode}), kDone);
        EXPECT_TRUE(source->Lock()) << "a lock on the source waits for the copy";
        EXPECT_EQ(std::memcmp(memory, expected.data(), size), 0) << "mode " << std::hex << mode.value_or(0);
    }

    Random random{46};
    DirectDrawRig rig{{}, SmallMode(16)};
    SurfaceChain source = rig.Create({.size = kSize});
    SurfaceChain pages = rig.Create({.size = kSize, .format = format::FourCC(four_cc::kZlm4, 16)});
};

TEST_F(Zlm4, EachModeCopiesIntoScatteredPages) {
    Check(70, {}, 10, false, [](int k) { return 70 + 600 * k; });
    Check(3001, 0x123456, 10, false, [](int k) { return 3001 + 600 * k; });
    Check(100, 0x7700E6, 9, false, [](int k) { return 100 + 600 * (k + 1); });
    Check(200, 0x8800C6, 10, false, [](int k) { return 200 + 1200 * k; });
    Check(4000, 0x990066, 10, false, [](int k) { return 200 + 1200 * (k + 1); });
    Check(1000, 0xAA0029, 10, true, [](int k) { return 1000 + 600 * k; });
    Check(4000, 0xBB0226, 9, true, [](int k) { return 1000 + 600 * (k + 1); });
}

TEST_F(Zlm4, NoBaseLeadsOutOfThePages) {
    Check(23000, {}, 10, false, [](int k) { return 23000 + 600 * k; });
    // The base is 256 below the 32-bit limit, so adding a line's 600 wraps to 344, back inside the
    // pages. Nothing may be written there, and with no lines the empty function is not called.
    Check(0xFFFFFF00, {}, 0, false, nullptr);
}

TEST_F(Zlm4, LockGivesTheAddressOfTheRectangleAtOnce) {
    pages->Blt(*source);
    const SurfaceLock lock = pages->Lock({.area = kFrom, .wait = Wait::No});
    EXPECT_EQ(lock.DriverAnswer(), kDone);
    EXPECT_EQ(reinterpret_cast<FLATPTR>(lock.Bits()), pages->lpGbl->fpVidMem + 2 * 600 + 6);
}

// It has 8 rows, where the runtime believes in 16.
SurfaceChain ShortLevel(DirectDrawRig& rig) {
    return rig.Create({.size = {32, 16}, .format = format::FourCC(four_cc::kZlm5, 32), .pitch = 8 << 16});
}

TEST(Zlm5, BlitsStopAtTheLevelsRowsAndTakeTheKeyForAPlaneMask) {
    DirectDrawRig rig;
    const SurfaceChain level = ShortLevel(rig), plain = rig.Create({.size = {32, 16}});
    plain->Fill(0x0000FF00);
    rig.chip.RunUntilIdle();
    PlainSurface expected{*level};

    // The second fill changes just the bits set in its key: 0x11223344 keeps 0x11 and 0x33 and
    // takes 0xBB and 0xDD. Eight rows change, though both fills ask for the whole surface.
    expected.Fill({0, 0, 32, 8}, 0x11BB33DD);
    EXPECT_EQ(level->Fill(0x11223344), kDone);
    EXPECT_EQ(level->Fill(0xAABBCCDD, {.key = 0x00FF00FF}), kDone);
    // Rows 10 to 15 are within the runtime's height but past the level's 8, so these calls succeed
    // and draw nothing, whether the rectangle is target or source.
    const RECTL below{0, 10, 32, 16}, corner{0, 0, 4, 4};
    EXPECT_EQ(level->Fill(0, {below}), kDone);
    EXPECT_EQ(level->Blt(*plain, {below, below}), kDone);
    EXPECT_EQ(level->Blt(*level, {corner, below}), kDone);
    EXPECT_TRUE(expected.IsWhatSurfaceHolds());

    expected.Fill(corner, 0x11BBFFDD);
    EXPECT_EQ(level->Blt(*plain, {corner, corner, 0x0000FF00}), kDone);
    EXPECT_TRUE(expected.IsWhatSurfaceHolds());
}

TEST(Zlm5, AFillWithRasterOperationsPostsItsColourBehindTheDrawing) {
    for (const ChannelMode channel : kAllChannelModes) {
        DirectDrawRig rig{{.channel = channel}};
        const SurfaceChain level = ShortLevel(rig);
        level->Fill(0x01020304);
        EXPECT_EQ(level->Fill(77, {.flags = DDBLT_DDROPS}), kDone);

        const std::vector<ULONG>& posted = rig.miniport.Interrupts().postedValues;
        EXPECT_EQ(rig.miniport.CountOf(ioctl::PostValue::kCode), channel == ChannelMode::RegisterFile);
        while (posted.empty()) rig.chip.Pause();
        EXPECT_EQ(posted, std::vector<ULONG>{77});
        // The low byte is still that of the first fill and not 77, so the second fill wrote no
        // pixel here.
        EXPECT_EQ(level->Memory()[0], 0x04);
    }
}

// Only an overlay can be YV12, so a tall surface of bytes is dressed up as one.
void MakeYv12(DdSurface& surface, int height) {
    surface.lpGbl->ddpfSurface = format::FourCC(four_cc::kYv12, 8);
    surface.lpGbl->wHeight = height;
    // The record was made for the old format and has to be derived anew; a surface without a
    // record just gets the new description.
    if (DdSurfaceRecord* record = RecordOf(&surface))
        InitSurfaceRecordFromFormat(*record->ppdev, *record, surface);
}

TEST(Yv12, IsCopiedWholeOrNotAtAll) {
    Random random{48};
    DirectDrawRig rig{{}, SmallMode(8)};
    const SurfaceChain a = rig.Create({.size = {64, 26}}), b = rig.Create({.size = {64, 26}});
    const SurfaceChain rgb = rig.Create({.size = {64, 16}});
    const SurfaceChain system = rig.Create({DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, {64, 26}});
    Scramble(*a, random);
    Scramble(*b, random);
    // 64 x 16 luma and half as much chroma fill 24 lines of 64 bytes, so the last two lines of b
    // must survive the copy.
    std::vector<BYTE> expected(b->Memory(), b->Memory() + 26 * 64);
    std::memcpy(expected.data(), a->Memory(), 24 * 64);
    for (const SurfaceChain* chain : {&a, &b, &system}) MakeYv12(**chain, 16);

    const RECTL part{0, 0, 32, 8};
    EXPECT_EQ(b->Blt(*a, {part, part}), kNotHandled);
    EXPECT_EQ(rgb->Blt(*a), kNotHandled);
    EXPECT_EQ(b->Blt(*system), kNotHandled);
    EXPECT_EQ(b->Blt(*a), kDone);
    EXPECT_TRUE(a->Lock()) << "a lock on the source waits for the copy";
    EXPECT_EQ(std::memcmp(b->Memory(), expected.data(), expected.size()), 0);
}

// The model leaves the table out between surfaces of bytes, so the pixels show the mapping only.
TEST(IndexToAlpha, LoadsTheClientsTableAndDrawsTexelForPixel) {
    Random random{49};
    DirectDrawRig rig;
    const SurfaceChain indices = rig.Create({DDSCAPS_TEXTURE, {72, 16}, format::kPalette8});
    const SurfaceChain alpha = rig.Create({DDSCAPS_TEXTURE, {64, 16}, format::kAlpha8});
    const SurfaceChain narrow = rig.Create({DDSCAPS_TEXTURE, {48, 16}, format::kAlpha8});
    Scramble(*indices, random);
    ULONG* const table = RecordOf(&*indices)->pPrivateBlock = PoolAlloc<ULONG>(256);
    table[0] = 0x0000FF;
    table[1] = 0xFF0000;

    const RECTL from{20, 3, 70, 15}, to{1, 2, 51, 14};
    PlainSurface expected{*alpha};
    expected.Copy(to, PlainSurface{*indices}, from);
    const ChipTrace& trace = rig.chip.StartTrace();
    // This refusal is traced too: had it loaded the table, the counts below would be 2.
    EXPECT_EQ(narrow->Blt(*indices), kNotHandled);
    EXPECT_EQ(alpha->Blt(*indices, {to, from}), kDone);
    EXPECT_TRUE(expected.IsWhatSurfaceHolds());
    // The two table entries set above share the first data word in 5-6-5 form, one as 0x001F and
    // one as 0xF800.
    for (const RegisterWrite write : {RegisterWrite{Reg::ImageData0, 0x001FF800},
                                      {Reg::PixelFormat, 0x20000001},
                                      {Reg::TextureWidth, 0x011C660B},
                                      {Reg::TextureHeight, 0x003C680A}}) {
        EXPECT_EQ(std::ranges::count(trace.drawing, write), 1) << std::hex << write.value;
    }
    EXPECT_EQ(rig.Shared().ulLookupTableOwner, 0xFFFFu);
}

}  // namespace
