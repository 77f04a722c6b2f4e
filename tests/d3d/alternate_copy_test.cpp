// The alternate copies that unit 1 samples when it weighs by its texel's alpha: which textures get one,
// that it holds the texture's texels on every level as they are now, and that it goes with its texture.
#include "d3d/alternate_copy.h"

#include <gtest/gtest.h>

#include <list>
#include <vector>

#include "d3d/context.h"
#include "directdraw/surface_record.h"
#include "sim/chip/color.h"
#include "sim/chip/trace.h"
#include "tests/support/d3d_rig.h"
#include "tests/support/packets.h"
#include "tests/support/random.h"

namespace {

using sim::Commands;
using sim::SurfaceChain;
namespace format = sim::format;

constexpr DWORD kMipmap = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;

// The second stage weighs its texel by the texel's own alpha, which is what unit 1 needs a copy for.
class CopyRig : public D3DRig {
public:
    explicit CopyRig(const D3DRigConfig& config = {.depth = std::nullopt}) : D3DRig{config} {
        first_.emplace(DirectDraw(), sim::SurfaceRequest{
                                         .caps = DDSCAPS_TEXTURE, .size = {4, 4}, .format = format::kRgb565});
        Send(Commands{}
                 .State(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE)
                 .Texture(0, **first_)
                 .ColorOp(0, D3DTOP_SELECTARG1)
                 .ColorOp(1, D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_CURRENT));
    }

    void Draw(const SurfaceChain& second) {
        Send(Commands{}.Texture(1, *second).Draw(D3DPT_TRIANGLESTRIP, 2), ScreenQuad{{0, 0, 8, 8}});
        Pixels();  // so that the chip is done with the copy
    }

    // The memory that the heaps still have, and the blocks that the driver holds but for the Direct3D
    // record that each surface made keeps until its DirectDraw client goes. The first draw with a copy
    // leaves blocks that the context keeps, so the first call has one made and let go.
    std::pair<ULONG, int> Holdings() {
        if (!warm_) {
            warm_ = true;
            Draw(*Make(TextureRequest(sim::format::kArgb8888, {4, 4})));
        }
        return {DirectDraw().Available()->free, engine.LivePoolBlocks() - made_};
    }

    std::optional<SurfaceChain> Make(const sim::SurfaceRequest& request) {
        made_ += request.count;
        return std::optional<SurfaceChain>{std::in_place, DirectDraw(), request};
    }

private:
    std::optional<SurfaceChain> first_;
    bool warm_ = false;
    int made_ = 0;
};

const AlternateCopyRecord* CopyOf(const SurfaceChain& texture) {
    return RecordOf(&*texture)->pAlternateCopy;
}

// What a faithful copy of one texel holds.
using Conversion = DWORD (*)(DWORD texel);
DWORD Same(DWORD texel) {
    return texel;
}
DWORD NarrowToArgb1555(DWORD texel) {
    return sim::kArgb1555.pack(sim::kArgb4444.unpack(texel));
}
DWORD WidenToArgb8888(DWORD texel) {
    return sim::kArgb4444.unpack(texel);
}

void FillRandom(const SurfaceChain& texture, Random& random, DWORD alphaMask = 0) {
    for (int i = 0; i < texture.Count(); ++i) {
        sim::Bitmap texels = texture[i].Read();
        for (int y = 0; y < texture[i].Size().cy; ++y) {
            for (int x = 0; x < texture[i].Size().cx; ++x) {
                const DWORD texel = random.Next();
                texels.Set(x, y,
                           alphaMask ? (texel & ~alphaMask) | (random.OneIn(2) ? alphaMask : 0) : texel);
            }
        }
        texture[i].Write(texels);
    }
}

// Each level of the copy, read where the chip samples it, against the texture's texels.
void ExpectCopyHolds(CopyRig& rig, const SurfaceChain& texture, Conversion convert, int copyBytes) {
    const AlternateCopyRecord& copy = *CopyOf(texture);
    ASSERT_NE(copy.pAllocation, nullptr);
    ASSERT_NE(copy.pAllocation->pjCpu, nullptr);
    ASSERT_EQ(copy.dwState, copy_state::kCurrent);
    for (int i = 0; i < std::min<int>(texture.Count(), kAlternateLevels); ++i) {
        SCOPED_TRACE(testing::Message{} << "level " << i);
        const sim::Bitmap texels = texture[i].Read();
        const BYTE* level = copy.pAllocation->pjCpu + (copy.adwLevelAddr[i] - copy.adwLevelAddr[0]);
        const LONG pitch = texture[i].Pitch() * copyBytes / (texture[i].BitsPerPixel() / 8);
        int wrong = 0;
        for (int y = 0; y < texture[i].Size().cy; ++y) {
            for (int x = 0; x < texture[i].Size().cx; ++x) {
                DWORD actual = 0;
                std::memcpy(&actual, level + y * pitch + x * copyBytes, copyBytes);
                const DWORD expected = convert(texels.Get(x, y));
                if (actual != expected && wrong++ < 4)
                    ADD_FAILURE() << "at " << x << ", " << y << ": " << std::hex << actual << " for "
                                  << expected;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    (void)rig;
}

struct CopyCase {
    DDPIXELFORMAT format;
    SIZEL size;
    int levels;
    Conversion convert;
    int copyBytes;
    DWORD alphaMask;  // to give the texels binary alpha
};

const CopyCase kCopies[] = {
    {format::kArgb1555, {16, 16}, 5, Same, 2, 0},  // the lower levels are drawn line by line
    {format::kArgb1555, {64, 32}, 3, Same, 2, 0},
    {format::kArgb8888, {32, 16}, 4, Same, 4, 0},
    {format::kArgb8888, {8, 8}, 1, Same, 4, 0},
    {format::kArgb8888, {24, 12}, 1, Same, 4, 0},  // of no power of two
    {format::kArgb4444, {32, 32}, 3, WidenToArgb8888, 4, 0},
    // Thin, with more levels than a copy holds: those it has reach past the sum of their sizes.
    {format::kArgb1555, {2048, 1}, 12, Same, 2, 0},
};

TEST(AlternateCopy, HoldsTheTexelsOfEveryLevel) {
    Random random{21};
    CopyRig rig;
    for (const CopyCase& c : kCopies) {
        SCOPED_TRACE(testing::Message{} << c.size.cx << "x" << c.size.cy << ", " << c.levels << " levels, "
                                        << c.copyBytes << " bytes");
        const SurfaceChain texture = rig.DirectDraw().Create(TextureRequest(c.format, c.size, c.levels));
        ASSERT_TRUE(texture);
        FillRandom(texture, random, c.alphaMask);
        rig.Draw(texture);
        ASSERT_NE(CopyOf(texture), nullptr);
        EXPECT_TRUE(CopyOf(texture)->bActive);
        EXPECT_FALSE(CopyOf(texture)->bShared);
        ExpectCopyHolds(rig, texture, c.convert, c.copyBytes);
    }
}

// A change by the processor or by the chip is in the copy at the next draw.
TEST(AlternateCopy, IsRedrawnWhenTheTextureChanges) {
    Random random{22};
    CopyRig rig;
    const SurfaceChain texture = rig.DirectDraw().Create(TextureRequest(format::kArgb1555, {32, 32}, 3));
    const SurfaceChain system = rig.DirectDraw().Create(
        {.caps = kMipmap | DDSCAPS_SYSTEMMEMORY, .size = {32, 32}, .format = format::kArgb1555, .count = 3});
    ASSERT_TRUE(texture && system);
    FillRandom(texture, random);
    rig.Draw(texture);
    ExpectCopyHolds(rig, texture, Same, 2);

    FillRandom(texture, random);
    rig.Draw(texture);
    ExpectCopyHolds(rig, texture, Same, 2);

    FillRandom(system, random);
    rig.Send(Commands{}.TexBlt(*texture, *system, {0, 0, 32, 32}));
    rig.Draw(texture);
    ExpectCopyHolds(rig, texture, Same, 2);
}

Dwords PassWords(const D3DContext& ctx, const sim::DdSurface& level, DWORD destination, int copyBytes);

// The fill of one level, from `at` on: where it ends, or the end when it is not there.
Dwords::const_iterator ExpectPassFrom(const Dwords& fetched, Dwords::const_iterator at,
                                      const Dwords& expected) {
    at = std::search(at, fetched.end(), expected.begin(), expected.begin() + 1);
    if (fetched.end() - at < std::ssize(expected)) {
        ADD_FAILURE() << "no fill of the level";
        return fetched.end();
    }
    EXPECT_EQ(WithoutPadding(Dwords(at, at + expected.size())), expected);
    return at + expected.size();
}

// The copy of a 4-4-4-4 texture is 16 bits a texel only while the last upload found every texel opaque or
// clear; a change to that is a new copy of the other width.
TEST(AlternateCopy, OfAnArgb4444TextureIsNarrowOnlyWhileItsAlphaIsBinary) {
    Random random{23};
    CopyRig rig{{.depth = std::nullopt, .options = {{u"MMX", 1}}}};
    const SurfaceChain texture = rig.DirectDraw().Create(TextureRequest(format::kArgb4444, {16, 16}));
    const SurfaceChain system = rig.DirectDraw().Create(
        {.caps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, .size = {16, 16}, .format = format::kArgb4444});
    ASSERT_TRUE(texture && system);
    const auto upload = [&](DWORD alphaMask) {
        FillRandom(system, random, alphaMask);
        ASSERT_EQ(texture->Blt(*system), sim::kDone);
        rig.Draw(texture);
    };
    const int pitch = texture->Pitch();

    // Without a copy there was nothing to find out for.
    // The stage's texture control takes the copy's format in place of its own.
    const auto expectControl = [&](DWORD (*control)(DWORD own)) {
        D3DContext& ctx = rig.Context();
        const DWORD own = ctx.hw.adwTexCtlImage[1];
        const SubstitutedImages saved = SubstituteAlternateTexture(ctx, 1);
        EXPECT_EQ(ctx.hw.adwTexCtlImage[1], control(own));
        RestoreAlternateTexture(ctx, 1, saved);
        EXPECT_EQ(ctx.hw.adwTexCtlImage[1], own);
    };
    const auto wide = [](DWORD own) { return (own & ~0x9u) | 0x6; };
    const auto narrow = [](DWORD own) { return (own & ~0xDu) | 0x2; };

    upload(0xF000);
    EXPECT_TRUE(CopyOf(texture)->bWide);
    ExpectCopyHolds(rig, texture, WidenToArgb8888, 4);
    expectControl(wide);

    rig.chip.RunUntilIdle();
    const sim::ChipTrace& trace = rig.chip.StartTrace();
    upload(0xF000);
    EXPECT_FALSE(CopyOf(texture)->bWide);
    EXPECT_EQ(CopyOf(texture)->adwRegs[1], ULONG(pitch * 16));
    ExpectCopyHolds(rig, texture, NarrowToArgb1555, 2);
    expectControl(narrow);
    ExpectPassFrom(trace.fetched, trace.fetched.begin(),
                   PassWords(rig.Context(), *texture, CopyOf(texture)->adwLevelAddr[0], 2));

    upload(0);
    EXPECT_TRUE(CopyOf(texture)->bWide);
    EXPECT_EQ(CopyOf(texture)->adwRegs[1], ULONG(2 * pitch * 16));
    ExpectCopyHolds(rig, texture, WidenToArgb8888, 4);
    expectControl(wide);

    upload(0xF000);
    EXPECT_FALSE(CopyOf(texture)->bWide);
    ExpectCopyHolds(rig, texture, NarrowToArgb1555, 2);
    expectControl(narrow);

    // A texture blit leaves the alpha unknown, whatever it copied.
    FillRandom(system, random, 0xF000);
    rig.Send(Commands{}.TexBlt(*texture, *system, {0, 0, 16, 16}));
    rig.Draw(texture);
    EXPECT_TRUE(CopyOf(texture)->bWide);
    ExpectCopyHolds(rig, texture, WidenToArgb8888, 4);
    expectControl(wide);
}

// A texture without alpha is its own copy and changes only the combiner word; one of alpha alone has none.
// A copy shows the chip only those levels whose addresses it can take.
TEST(AlternateCopy, ClassifiesTheTextureAndSubstitutesTheCopysWords) {
    const struct {
        DDPIXELFORMAT format;
        SIZEL size;
        int levels;
        bool active, shared;
        DWORD levelsShown;
    } kCases[] = {
        {format::kRgb565, {16, 16}, 3, true, true, 0},    {format::kAlpha8, {16, 16}, 1, false, false, 0},
        {format::kArgb1555, {8, 8}, 4, true, false, 1},  // level 2 lies 32 bytes off a multiple of 64
        {format::kArgb1555, {16, 16}, 5, true, false, 2}, {format::kArgb8888, {64, 64}, 7, true, false, 6},
    };
    CopyRig rig;
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message{} << c.size.cx << "x" << c.size.cy << ", " << c.levels << " levels");
        const SurfaceChain texture = rig.DirectDraw().Create(TextureRequest(c.format, c.size, c.levels));
        ASSERT_TRUE(texture);
        rig.Draw(texture);
        const AlternateCopyRecord& copy = *CopyOf(texture);
        EXPECT_EQ(copy.bActive, c.active);
        EXPECT_EQ(copy.bShared, c.shared);
        EXPECT_EQ(copy.pAllocation != nullptr, c.active && !c.shared);

        D3DContext& ctx = rig.Context();
        RegisterImages& hw = ctx.hw;
        const RegisterImages own = hw;
        const SubstitutedImages saved = SubstituteAlternateTexture(ctx, 1);
        const DWORD combiner = c.active ? (own.adwTexImageBE[1] & ~0x103000u) | 0x4C00 : own.adwTexImageBE[1];
        EXPECT_EQ(hw.adwTexImageBE[1], combiner);
        if (copy.pAllocation) {
            EXPECT_EQ(copy.dwLevels, c.levelsShown);
            const DWORD levelBits = (c.levelsShown << 14 | (c.levelsShown & 8)) << 15;
            const DWORD size = texture->Pitch() * c.size.cy;
            EXPECT_EQ(hw.adwTexImage89[1], copy.adwLevelAddr[0] | 4);
            EXPECT_EQ(hw.adwTexImageA9[1], size);
            EXPECT_EQ(hw.adwTexImageAA[1] | hw.adwTexImageAB[1] | hw.adwTexImageAC[1], 0u);
            EXPECT_EQ(hw.adwTexFilterImage[1], (own.adwTexFilterImage[1] & 0x1FFBFFFF) | levelBits);
            EXPECT_EQ(hw.adwTexCtlImage[1], own.adwTexCtlImage[1]);
        } else {
            EXPECT_EQ(hw.adwTexImage89[1], own.adwTexImage89[1]);
            EXPECT_EQ(hw.adwTexFilterImage[1], own.adwTexFilterImage[1]);
        }
        RestoreAlternateTexture(ctx, 1, saved);
        hw.dwHwDirty = own.dwHwDirty;
        EXPECT_EQ(std::memcmp(&hw, &own, sizeof hw), 0);
    }
}

DWORD LogOfPowerAbove(DWORD size) {
    return std::bit_width(size - 1);
}

// The fill that copies one level, as the chip takes it.
Dwords PassWords(const D3DContext& ctx, const sim::DdSurface& level, DWORD destination, int copyBytes) {
    const DWORD w = level.Size().cx, rows = level.Size().cy;
    const int sourceBytes = level.BitsPerPixel() / 8;
    const DWORD pitch = level.Pitch() / sourceBytes;
    const DWORD lw = LogOfPowerAbove(w), lh = LogOfPowerAbove(rows);
    const DWORD su = 0x100000 >> lw, sv = 0x100000 >> lh;
    const bool split = w * sourceBytes > 2048, lineByLine = pitch < 32;
    const DWORD format = sourceBytes == 4 ? 6 : level.lpGbl->ddpfSurface.dwRGBAlphaBitMask == 0xF000 ? 4 : 2;
    const DWORD count = lineByLine ? 1 : rows;
    Dwords words = {0x078B8A8F,
                    0,
                    0,
                    0,
                    0xFFFFFFFF,
                    0x019F8FAE,
                    destination,
                    ctx.Settings().dwTexCacheModeBits,
                    0x101,
                    copyBytes == 2 ? 0x80000001 : 2,
                    0x808B8A23,
                    pitch,
                    (w - 1) << 18 | lw | 0x3E00,
                    (rows - 1) << 18 | lh | 0x3E00,
                    su,
                    0x84838281,
                    0,
                    0,
                    sv,
                    0,
                    0x88878685,
                    0,
                    su >> 1,
                    sv >> 1,
                    0x10000,
                    0x8CBFBE89,
                    RecordOf(&level)->ulChipAddrTagged,
                    0x601008,
                    0x601008,
                    format | pitch << 9 | 0x1A000100,
                    0x218E8D96,
                    0,
                    0xFFFF,
                    0xFFFF,
                    (split ? w / 2 : w) << 16,
                    0x57092400,
                    0x800C7076,
                    0,
                    0xFF00FF00,
                    count};
    if (split) {
        const Dwords right = {
            0x24218786, su * (w / 2) + su / 2, sv >> 1, w << 16 | w / 2, 0, 0x15151557, count, 0, 0, 0};
        words.insert(words.end(), right.begin(), right.end());
    }
    for (DWORD line = 1; lineByLine && line < rows; ++line) {
        const DWORD x = line * pitch;
        const Dwords next = {0x57242115, 0, (x + w) << 16 | x, 0, 1};
        words.insert(words.end(), next.begin(), next.end());
    }
    return words;
}

// Each level's fill, drawn left half and right half where a line of the texture is too long for one, and
// line by line where the pitch is too short; and the fence after the last.
TEST(AlternateCopy, DrawsEachLevelWithTheChipsOwnWords) {
    const struct {
        DDPIXELFORMAT format;
        SIZEL size;
        int levels;
    } kCases[] = {
        {format::kArgb8888, {1024, 4}, 2},
        {format::kArgb1555, {16, 16}, 3},
        {format::kArgb8888, {24, 8}, 1},  // of no power of two
        {format::kArgb4444, {32, 8}, 2},  // copied 32 bits wide, since no upload found its alpha binary
    };
    CopyRig rig;
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message{} << c.size.cx << "x" << c.size.cy << ", " << c.levels << " levels");
        const SurfaceChain texture = rig.DirectDraw().Create(TextureRequest(c.format, c.size, c.levels));
        ASSERT_TRUE(texture);
        rig.chip.RunUntilIdle();
        const sim::ChipTrace& trace = rig.chip.StartTrace();
        rig.Draw(texture);
        const AlternateCopyRecord& copy = *CopyOf(texture);
        const Dwords& fetched = trace.fetched;
        auto at = fetched.begin();
        for (int i = 0; i < c.levels; ++i) {
            SCOPED_TRACE(testing::Message{} << "level " << i);
            const Dwords expected = PassWords(rig.Context(), texture[i], copy.adwLevelAddr[i],
                                              copy.bWide ? 4 : c.format.dwRGBBitCount / 8);
            at = ExpectPassFrom(fetched, at, expected);
        }
        const DWORD fence[] = {0x93151515};
        at = std::search(at, fetched.end(), std::begin(fence), std::end(fence));
        ASSERT_GE(fetched.end() - at, 5);
        EXPECT_LE(at[4], rig.Shared().ulFenceCounter);
    }
}

// The stages may still name a texture that has gone; neither its copy nor its palette is then touched.
TEST(AlternateCopy, ATextureThatGoesWhileBoundIsLeftAlone) {
    CopyRig rig;
    const auto before = rig.Holdings();
    std::optional<SurfaceChain> texture = rig.Make(TextureRequest(format::kArgb8888, {16, 16}, 2));
    std::optional<SurfaceChain> indices = rig.Make(TextureRequest(format::kPalette8, {16, 16}, 2));
    ASSERT_TRUE(*texture && *indices);
    rig.Send(Commands{}.SetPalette(1, **indices).UpdatePalette(1, 0, {0xFF, 0xFF00}).Texture(0, **indices));
    rig.Draw(*texture);
    texture.reset();
    indices.reset();
    rig.Send(Commands{}.Draw(D3DPT_TRIANGLESTRIP, 2), ScreenQuad{{0, 0, 8, 8}});
    rig.Pixels();
    const auto [free, poolBlocks] = rig.Holdings();
    EXPECT_EQ(free, before.first);
    EXPECT_EQ(poolBlocks, before.second + 1);  // the palette, which the context keeps
}

// Takes the local video memory that is left, in ever smaller pieces.
std::list<SurfaceChain> UseUpVideoMemory(sim::DirectDraw& directDraw) {
    constexpr DWORD kLocalPlain = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_LOCALVIDMEM;
    std::list<SurfaceChain> fillers;
    for (LONG side = 256; side >= 4; side /= 2) {
        while (fillers.emplace_back(
            directDraw, sim::SurfaceRequest{.caps = kLocalPlain, .size = {side, side}, .direct3d = false})) {
        }
        fillers.pop_back();
    }
    return fillers;
}

// Without local video memory the copy goes to AGP memory where that may be used, and is otherwise given
// up: the stage then samples its own texture. Either way it all goes with the texture. A board that takes
// AGP targets without their second bit has the copy drawn there so.
TEST(AlternateCopy, WhenVideoMemoryRunsShortFallsBackAndLeavesNothing) {
    const struct {
        ULONG agp;
        ULONG caps;
        DWORD marker;
    } kCases[] = {{0, 0, 0}, {1, 0, 3}, {1, info_caps::kSurfacesWithoutAgpBit, 1}};
    for (const auto& [agp, caps, marker] : kCases) {
        SCOPED_TRACE(testing::Message{} << "AGP " << agp << ", capabilities " << caps);
        CopyRig rig{{.depth = std::nullopt,
                     .options = {{u"AGP", agp}},
                     .rig = {.machine = {.chip = {}, .miniport = {.caps = caps}, .processor = {}}}}};
        const auto drawShort = [&, agp = agp, marker = marker](bool draw) {
            const std::optional<SurfaceChain> texture =
                rig.Make(TextureRequest(format::kArgb1555, {16, 16}, 3));
            ASSERT_TRUE(*texture);
            const std::list<SurfaceChain> fillers = UseUpVideoMemory(rig.DirectDraw());
            if (!draw) return;
            rig.chip.RunUntilIdle();
            const sim::ChipTrace& trace = rig.chip.StartTrace();
            rig.Draw(*texture);

            const AlternateCopyRecord& copy = *CopyOf(*texture);
            EXPECT_EQ(copy.bActive, agp == 1);
            EXPECT_EQ(copy.pAllocation != nullptr, agp == 1);
            EXPECT_TRUE(!copy.pAllocation || copy.pAllocation->bNonLocal);
            if (agp == 1) {
                EXPECT_EQ(copy.dwAgpMarker, marker);
                EXPECT_EQ(copy.adwRegs[0], copy.adwLevelAddr[0] | 4);
                EXPECT_EQ(copy.adwLevelAddr[0] & 3, 3u);
                const auto target = std::ranges::find(trace.fetched, 0x019F8FAEu);
                ASSERT_GE(trace.fetched.end() - target, 2);
                EXPECT_EQ(target[1], (copy.adwLevelAddr[0] & ~3u) | marker);
            }
            D3DContext& ctx = rig.Context();
            const DWORD ownOrigin = ctx.hw.adwTexImage89[1];
            const SubstitutedImages own = SubstituteAlternateTexture(ctx, 1);
            EXPECT_EQ(ctx.hw.adwTexImage89[1] != ownOrigin, agp == 1);
            RestoreAlternateTexture(ctx, 1, own);
            EXPECT_EQ(ctx.hw.adwTexImage89[1], ownOrigin);
        };
        drawShort(false);  // so that the heap has pages enough for its records
        const auto before = rig.Holdings();
        drawShort(true);
        EXPECT_EQ(rig.Holdings(), before);
    }
}

TEST(AlternateCopy, AFailedStepLeavesNothingWhenTheTextureGoes) {
    ForEachFailingStep([](int step) {
        CopyRig rig;
        const auto before = rig.Holdings();
        std::optional<SurfaceChain> texture = rig.Make(TextureRequest(format::kArgb8888, {16, 16}, 2));
        EXPECT_TRUE(*texture);
        rig.failures.FailStep(step);
        rig.Device().Send(Commands{}.Texture(1, **texture).Draw(D3DPT_TRIANGLESTRIP, 2),
                          ScreenQuad{{0, 0, 8, 8}});
        const bool fired = rig.failures.Fired();
        rig.failures.FailStep(0);
        if (const AlternateCopyRecord* copy = CopyOf(*texture); copy && copy->bActive) {
            rig.Draw(*texture);
            ExpectCopyHolds(rig, *texture, Same, 4);
        }
        texture.reset();
        EXPECT_EQ(rig.Holdings(), before);
        return fired;
    });
}

}  // namespace
