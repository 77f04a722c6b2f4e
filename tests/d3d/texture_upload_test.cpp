// Texture blits between every kind of memory, by each of the driver's routes, against a copy made texel by
// texel.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "d3d/alternate_copy.h"
#include "d3d/context.h"
#include "d3d/mmx_upload.h"
#include "directdraw/surface_record.h"
#include "tests/support/d3d_rig.h"
#include "tests/support/packets.h"
#include "tests/support/random.h"

namespace {

using sim::Commands;
using sim::SurfaceChain;
namespace format = sim::format;

enum class Memory { System, Local, Agp };

constexpr Memory kAllMemories[] = {Memory::System, Memory::Local, Memory::Agp};

DWORD CapsOf(Memory memory) {
    constexpr DWORD kMipmap = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    switch (memory) {
        case Memory::System: return kMipmap | DDSCAPS_SYSTEMMEMORY;
        case Memory::Local: return kMipmap | DDSCAPS_LOCALVIDMEM;
        default: return kMipmap | DDSCAPS_NONLOCALVIDMEM;
    }
}

const char* NameOf(Memory memory) {
    return memory == Memory::System ? "system" : memory == Memory::Local ? "local" : "AGP";
}

// The bytes of every level, row by row, without the padding at the end of each row.
using Levels = std::vector<std::vector<BYTE>>;

Levels ReadLevels(const SurfaceChain& chain) {
    Levels levels;
    for (int i = 0; i < chain.Count(); ++i) {
        sim::DdSurface& level = chain[i];
        const sim::SurfaceLock lock = level.Lock();
        std::vector<BYTE>& bytes = levels.emplace_back();
        for (int y = 0; y < level.Size().cy; ++y)
            bytes.insert(bytes.end(), lock.Row(y), lock.Row(y) + level.RowBytes());
    }
    return levels;
}

// 0 for a surface in system memory, which has no DirectDraw record.
ULONG StampOf(D3DRig& rig, const sim::DdSurface& surface) {
    const D3DSurfaceRecord* const record = rig.Context().FindSurface(surface.Handle());
    return record && record->pDdSurface ? record->pDdSurface->ulFenceStamp : 0;
}

void ExpectLevels(const Levels& actual, const Levels& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const auto [differs, _] = std::ranges::mismatch(actual[i], expected[i]);
        EXPECT_EQ(differs - actual[i].begin(), std::ssize(actual[i]))
            << "level " << i << " differs at this byte";
    }
}

void WriteRandomLevels(const SurfaceChain& chain, Random& random) {
    for (int i = 0; i < chain.Count(); ++i) {
        sim::DdSurface& level = chain[i];
        const sim::SurfaceLock lock = level.Lock();
        for (int y = 0; y < level.Size().cy; ++y) random.Fill({lock.Row(y), std::size_t(level.RowBytes())});
    }
}

// Four-bit texels lie two to a byte, the first in the high half.
struct Texels {
    std::vector<BYTE>& bytes;
    int rowBytes;
    int bits;

    DWORD Get(int x, int y) const {
        if (bits == 4) return bytes[y * rowBytes + x / 2] >> (x % 2 ? 0 : 4) & 0xF;
        DWORD texel = 0;
        for (int i = 0; i < bits / 8; ++i) texel |= DWORD{bytes[y * rowBytes + x * bits / 8 + i]} << 8 * i;
        return texel;
    }

    void Set(int x, int y, DWORD texel) {
        if (bits == 4) {
            BYTE& pair = bytes[y * rowBytes + x / 2];
            const int shift = x % 2 ? 0 : 4;
            pair = (pair & ~(0xF << shift)) | texel << shift;
            return;
        }
        for (int i = 0; i < bits / 8; ++i) bytes[y * rowBytes + x * bits / 8 + i] = texel >> 8 * i;
    }
};

SIZEL SizeOfLevel(SIZEL top, std::size_t level) {
    return {std::max<LONG>(top.cx >> level, 1), std::max<LONG>(top.cy >> level, 1)};
}

void Halve(RECTL& rect) {
    rect.left >>= 1;
    rect.top >>= 1;
    rect.right = std::max((rect.right + 1) >> 1, rect.left + 1);
    rect.bottom = std::max((rect.bottom + 1) >> 1, rect.top + 1);
}

struct Chain {
    Levels levels;
    SIZEL top;
};

// What the blit leaves in the destination: the copy starts at the source level of the destination's size,
// with both rectangles halved once for each level skipped, and each level after that halves them again.
// Each level's rectangle is cut to both surfaces.
Levels ExpectedCopy(const Chain& source, Chain destination, int bits, RECTL from, POINTL to) {
    RECTL into{to.x, to.y, to.x + from.right - from.left, to.y + from.bottom - from.top};
    std::size_t first = 0;
    for (; first < source.levels.size() && SizeOfLevel(source.top, first) != destination.top; ++first) {
        Halve(from);
        Halve(into);
    }
    for (std::size_t i = 0; i < destination.levels.size() && first + i < source.levels.size(); ++i) {
        const SIZEL size = SizeOfLevel(destination.top, i);
        const int rowBytes = (size.cx * bits + 7) / 8;
        std::vector<BYTE> sourceLevel = source.levels[first + i];
        const Texels src{sourceLevel, rowBytes, bits};
        Texels dst{destination.levels[i], rowBytes, bits};
        for (LONG y = into.top; y < into.bottom; ++y) {
            for (LONG x = into.left; x < into.right; ++x) {
                const POINTL at{from.left + x - into.left, from.top + y - into.top};
                if (x < size.cx && y < size.cy && at.x < size.cx && at.y < size.cy)
                    dst.Set(x, y, src.Get(at.x, at.y));
            }
        }
        Halve(from);
        Halve(into);
    }
    return destination.levels;
}

struct TexelFormat {
    const char* name;
    DDPIXELFORMAT format;
    int levels = 5;
};

// The packed layout of a chain of three-byte texels gives its last two levels one place, so that chain
// stops before them.
const TexelFormat kFormats[] = {
    {"4-bit palette", format::kPalette4}, {"8-bit palette", format::kPalette8}, {"565", format::kRgb565},
    {"888", format::kRgb888, 4},          {"8888", format::kArgb8888},
};

// Odd corners and widths on most levels, and a chain that ends in a level one texel high.
constexpr SIZEL kTopSize{32, 16};
constexpr RECTL kFrom{3, 1, 20, 11};
constexpr POINTL kTo{5, 2};

class TextureUploadRoutes : public testing::TestWithParam<bool> {};

TEST_P(TextureUploadRoutes, EqualsACopyTexelByTexelBetweenAllMemories) {
    const bool mmx = GetParam();
    D3DRig rig{{.options = {{u"MMX", mmx}}}};
    ASSERT_EQ(rig.Pdev().d3d.pBlock->settings.bMmx, mmx);
    EXPECT_EQ(SurfaceCopyHook == CpuCopyRectWaitIdle, mmx);
    Random random{7};

    for (const auto& [name, pixelFormat, levels] : kFormats) {
        for (const Memory from : kAllMemories) {
            for (const Memory to : kAllMemories) {
                SCOPED_TRACE(testing::Message{} << name << " from " << NameOf(from) << " to " << NameOf(to));
                const SurfaceChain source = rig.DirectDraw().Create(
                    {.caps = CapsOf(from), .size = kTopSize, .format = pixelFormat, .count = levels});
                const SurfaceChain destination = rig.DirectDraw().Create(
                    {.caps = CapsOf(to), .size = kTopSize, .format = pixelFormat, .count = levels});
                ASSERT_TRUE(source && destination);
                WriteRandomLevels(source, random);
                WriteRandomLevels(destination, random);
                const Levels expected =
                    ExpectedCopy({ReadLevels(source), kTopSize}, {ReadLevels(destination), kTopSize},
                                 pixelFormat.dwRGBBitCount, kFrom, kTo);

                // Only whole-byte texels between two surfaces that the chip can reach go by the engine.
                const bool byEngine =
                    from != Memory::System && to != Memory::System && pixelFormat.dwRGBBitCount >= 8;
                // The engine's copy leaves both surfaces busy until its fence has passed.
                const ULONG stamps[] = {StampOf(rig, *source), StampOf(rig, *destination)};
                rig.Send(Commands{}.TexBlt(*destination, *source, kFrom, kTo));
                EXPECT_EQ(StampOf(rig, *source) != stamps[0], byEngine);
                EXPECT_EQ(StampOf(rig, *destination) != stamps[1], byEngine);
                ExpectLevels(ReadLevels(destination), expected);
            }
        }
    }
}

// The chip runs only while the driver waits for it, so a processor copy that reads or writes a surface
// before the engine's copy is done gets other texels.
TEST(TextureUpload, WaitsForTheEngineOnEitherSide) {
    D3DRig rig;
    Random random{11};
    const auto make = [&](Memory memory) {
        return std::make_unique<SurfaceChain>(
            rig.DirectDraw(),
            sim::SurfaceRequest{.caps = CapsOf(memory), .size = kTopSize, .format = format::kRgb565});
    };
    const auto first = make(Memory::Local), second = make(Memory::Local), system = make(Memory::System);
    const RECTL all{0, 0, kTopSize.cx, kTopSize.cy};
    WriteRandomLevels(*first, random);

    rig.Send(Commands{}.TexBlt(**second, **first, all).TexBlt(**system, **second, all));
    EXPECT_EQ(ReadLevels(*system), ReadLevels(*first));

    WriteRandomLevels(*system, random);
    rig.Send(Commands{}.TexBlt(**second, **first, all).TexBlt(**second, **system, all));
    EXPECT_EQ(ReadLevels(*second), ReadLevels(*system));
}

// The engine copies backwards where it would otherwise overwrite texels before it reads them, and the
// processor likewise.
TEST(TextureUpload, WithinOneSurfaceReadsEachTexelBeforeItIsOverwritten) {
    D3DRig rig;
    Random random{5};
    const struct {
        RECTL from;
        POINTL to;
    } kMoves[] = {{{2, 1, 21, 10}, {5, 4}},
                  {{5, 4, 24, 13}, {2, 1}},
                  {{3, 2, 20, 9}, {0, 5}},
                  {{0, 5, 17, 12}, {3, 2}}};
    for (const auto& [name, pixelFormat, levels] : kFormats) {
        for (const Memory memory : {Memory::System, Memory::Local}) {
            for (const auto& [from, to] : kMoves) {
                SCOPED_TRACE(testing::Message{} << name << " in " << NameOf(memory) << " from " << from.left
                                                << "," << from.top << " to " << to.x << "," << to.y);
                const SurfaceChain surface = rig.DirectDraw().Create(
                    {.caps = CapsOf(memory), .size = kTopSize, .format = pixelFormat});
                ASSERT_TRUE(surface);
                WriteRandomLevels(surface, random);
                const Chain before{ReadLevels(surface), kTopSize};
                rig.Send(Commands{}.TexBlt(*surface, *surface, from, to));
                ExpectLevels(ReadLevels(surface),
                             ExpectedCopy(before, before, pixelFormat.dwRGBBitCount, from, to));
            }
        }
    }
}

// A 32 x 32 chain into an 8 x 8 one starts at the source's third level.
TEST(TextureUpload, StartsAtTheSourceLevelOfTheDestinationsSize) {
    D3DRig rig;
    Random random{3};
    constexpr SIZEL kLarge{32, 32}, kSmall{8, 8};
    const SurfaceChain source = rig.DirectDraw().Create(
        {.caps = CapsOf(Memory::Local), .size = kLarge, .format = format::kRgb565, .count = 6});
    const SurfaceChain destination = rig.DirectDraw().Create(
        {.caps = CapsOf(Memory::System), .size = kSmall, .format = format::kRgb565, .count = 3});
    ASSERT_TRUE(source && destination);
    WriteRandomLevels(source, random);
    WriteRandomLevels(destination, random);
    constexpr RECTL kQuarters{4, 8, 29, 31};
    constexpr POINTL kCorner{0, 4};
    const Levels expected =
        ExpectedCopy({ReadLevels(source), kLarge}, {ReadLevels(destination), kSmall}, 16, kQuarters, kCorner);
    ASSERT_NE(expected, ReadLevels(destination));
    rig.Send(Commands{}.TexBlt(*destination, *source, kQuarters, kCorner));
    ExpectLevels(ReadLevels(destination), expected);
}

// While the processor's block copy brings a 4-4-4-4 texture in, it finds out whether every texel is
// either opaque or clear. Lines shorter than a block are not looked at, and so count as mixed.
TEST(TextureUpload, FindsWhetherAllAlphasAreOpaqueOrClear) {
    D3DRig rig{{.options = {{u"MMX", 1}}}};
    ASSERT_EQ(SurfaceCopyHook, CpuCopyRectWaitIdle);
    const struct {
        LONG width;
        WORD oddTexel;
        bool binary;
    } kCases[] = {{8, 0xF123, true}, {8, 0x8123, false}, {2, 0xF123, false}};
    for (const auto& [width, oddTexel, binary] : kCases) {
        SCOPED_TRACE(testing::Message{} << width << " wide, with texel " << std::hex << oddTexel);
        const SIZEL size{width, 4};
        const SurfaceChain texture =
            rig.DirectDraw().Create({.caps = DDSCAPS_TEXTURE, .size = size, .format = format::kArgb4444});
        const SurfaceChain source = rig.DirectDraw().Create(
            {.caps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, .size = size, .format = format::kArgb4444});
        ASSERT_TRUE(texture && source);
        {
            const sim::SurfaceLock lock = source->Lock();
            for (int y = 0; y < size.cy; ++y) {
                auto* const row = reinterpret_cast<WORD*>(lock.Row(y));
                for (int x = 0; x < width; ++x) row[x] = (x + y) % 2 ? 0xF000 | x : 0x0FFF;
            }
            reinterpret_cast<WORD*>(lock.Row(1))[width / 2] = oddTexel;
        }
        DdSurfaceRecord& record = *rig.Context().FindSurface(texture->Handle())->pDdSurface;
        AlternateCopyRecord copy{};
        copy.bBinaryAlpha = !binary;
        record.pAlternateCopy = &copy;
        EXPECT_EQ(texture->Blt(*source), sim::kDone);
        record.pAlternateCopy = nullptr;
        EXPECT_EQ(copy.bBinaryAlpha, binary);
        EXPECT_EQ(texture->Read(), source->Read());
    }
}

// Halving rounds outwards, so on levels of odd sizes the rectangles reach past the surfaces; only what lies
// inside both is copied.
TEST(TextureUpload, CutsEachLevelToBothSurfaces) {
    D3DRig rig;
    Random random{13};
    constexpr SIZEL kOddSize{26, 10};
    constexpr int kOddLevels = 5;  // down to 1 x 1
    const auto make = [&](Memory memory) {
        return std::make_unique<SurfaceChain>(
            rig.DirectDraw(),
            sim::SurfaceRequest{
                .caps = CapsOf(memory), .size = kOddSize, .format = format::kRgb565, .count = kOddLevels});
    };
    const auto source = make(Memory::System), destination = make(Memory::System);
    WriteRandomLevels(*source, random);
    WriteRandomLevels(*destination, random);
    constexpr RECTL kRight{3, 1, 26, 10};
    constexpr POINTL kLeft{1, 0};
    const Levels expected = ExpectedCopy({ReadLevels(*source), kOddSize},
                                         {ReadLevels(*destination), kOddSize}, 16, kRight, kLeft);
    rig.Send(Commands{}.TexBlt(**destination, **source, kRight, kLeft));
    ExpectLevels(ReadLevels(*destination), expected);
}

// The engine's copy as the chip takes it: formats, origins and pitch; where the walk starts and how it steps;
// the columns, the row count and the first row; the start and the fence; and the origins put back.
TEST(TextureUpload, ByTheEngineSendsTheChipsOwnWords) {
    D3DRig rig;
    const auto make = [&] {
        return std::make_unique<SurfaceChain>(
            rig.DirectDraw(),
            sim::SurfaceRequest{.caps = CapsOf(Memory::Local), .size = kTopSize, .format = format::kRgb565});
    };
    const auto source = make(), destination = make();
    const D3DSurfaceRecord& from = *rig.Context().FindSurface((*source)->Handle());
    const D3DSurfaceRecord& to = *rig.Context().FindSurface((*destination)->Handle());
    const LONG pitch = from.dwPitchTexels;
    constexpr LONG kWidth = kFrom.right - kFrom.left, kHeight = kFrom.bottom - kFrom.top;
    constexpr DWORD kCopy = 0x840C4008, kRgb565 = 1;
    const auto copyOf = [&](const D3DSurfaceRecord& target, LONG start, LONG step, LONG lineStep,
                            LONG firstRow, DWORD direction, DWORD fence) {
        return Dwords{0xADAE0701,
                      kRgb565,
                      ~0u,
                      target.dwTargetAddr,
                      from.adwLevelAddr[0],
                      0x1D181B23,
                      target.dwPitchTexels,
                      DWORD(start),
                      DWORD(start + step),
                      DWORD(lineStep),
                      0x16241721,
                      DWORD(kTo.x + kWidth - 1) << 16 | kTo.x,
                      kHeight,
                      DWORD(firstRow),
                      direction,
                      0x93154025,
                      0,
                      kCopy,
                      0,
                      fence,
                      0x1515AEAD,
                      0,
                      0,
                      0,
                      0};
    };
    const auto copyIn = [](const Dwords& packets) {
        const auto first = std::ranges::find(packets, 0xADAE0701u);
        return WithoutPadding({first, std::min(first + 25, packets.end())});
    };

    Dwords packets =
        PacketsOf(rig, [&] { rig.Send(Commands{}.TexBlt(**destination, **source, kFrom, kTo)); });
    EXPECT_EQ(copyIn(packets), copyOf(to, pitch * kFrom.top + kFrom.left, kWidth - 1, pitch, kTo.y, 0,
                                      to.pDdSurface->ulFenceStamp));

    // Down and to the right within one surface, the walk runs from the last texel backwards.
    constexpr DWORD kBackwards = 5;
    packets = PacketsOf(rig, [&] { rig.Send(Commands{}.TexBlt(**source, **source, kFrom, kTo)); });
    EXPECT_EQ(copyIn(packets), copyOf(from, pitch * (kFrom.bottom - 1) + kFrom.right - 1, 1 - kWidth, -pitch,
                                      kTo.y + kHeight - 1, kBackwards, from.pDdSurface->ulFenceStamp));
}

INSTANTIATE_TEST_SUITE_P(, TextureUploadRoutes, testing::Values(false, true),
                         [](const auto& row) { return row.param ? "WithMmx" : "WithoutMmx"; });

}  // namespace
