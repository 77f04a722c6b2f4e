// Palettized textures as a stage samples them: through their 16-bit copy, which must show what a look-up of
// each index in the palette gives, on every level, with the colour key, and after the palette changes.
#include <gtest/gtest.h>

#include <vector>

#include "core/channel_writer.h"
#include "d3d/context.h"
#include "d3d/palettes.h"
#include "d3d/state_emission.h"
#include "directdraw/surface_record.h"
#include "sim/chip/trace.h"
#include "tests/support/d3d_rig.h"
#include "tests/support/packets.h"
#include "tests/support/random.h"

namespace {

using sim::Commands;
using sim::SurfaceChain;
namespace format = sim::format;

constexpr DWORD kPalette = 3;
constexpr D3DCOLOR kBackground = 0x00123456;  // the target has no alpha

// The copy holds 1-5-5-5 texels, each channel widened again by repeating its top bits.
DWORD Widen5(DWORD level) {
    const DWORD top = level >> 3;
    return top << 3 | top >> 2;
}

// A PALETTEENTRY: red, green and blue from the low byte up, then flags.
D3DCOLOR LookUp(DWORD entry) {
    return 0xFF000000 | Widen5(entry & 0xFF) << 16 | Widen5(entry >> 8 & 0xFF) << 8 |
           Widen5(entry >> 16 & 0xFF);
}

std::vector<DWORD> RandomEntries(Random& random) {
    std::vector<DWORD> entries(256);
    for (DWORD& entry : entries) entry = random.Next() & 0xFFFFFF;
    return entries;
}

class PaletteRig : public D3DRig {
public:
    explicit PaletteRig(DWORD level = kDirectX7Level)
        : D3DRig{{.level = level, .size = {64, 64}, .depth = std::nullopt}} {
        Send(Commands{}
                 .State(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE)
                 .ColorOp(0, D3DTOP_SELECTARG1)
                 .AlphaOp(0, D3DTOP_SELECTARG1)
                 .StageState(0, D3DTSS_MIPFILTER, D3DTFP_POINT));
    }

    // Each level's indices, random below `count`.
    std::vector<std::vector<BYTE>> FillIndices(const SurfaceChain& chain, int count, Random& random) {
        std::vector<std::vector<BYTE>> levels;
        for (int i = 0; i < chain.Count(); ++i) {
            sim::Bitmap texels = chain[i].Read();
            std::vector<BYTE>& indices = levels.emplace_back();
            for (int y = 0; y < chain[i].Size().cy; ++y) {
                for (int x = 0; x < chain[i].Size().cx; ++x) {
                    indices.push_back(random.Between(0, count - 1));
                    texels.Set(x, y, indices.back());
                }
            }
            chain[i].Write(texels);
        }
        return levels;
    }

    // Level `level` of the texture drawn at its own size, texel for pixel, over the background.
    sim::Bitmap Draw(const SurfaceChain& chain, int level) {
        const SIZEL size = chain[level].Size();
        Send(Commands{}
                 .Clear({.flags = D3DCLEAR_TARGET, .color = kBackground}, {Bounds()})
                 .StageState(0, D3DTSS_MAXMIPLEVEL, level)
                 .Texture(0, *chain));
        Send(Commands{}.Draw(D3DPT_TRIANGLESTRIP, 2), ScreenQuad{{0, 0, size.cx, size.cy}});
        return Pixels();
    }
};

// Every pixel of the level is the look-up of its index, or the background where the index is the key.
void ExpectLookUp(const sim::Bitmap& pixels, SIZEL size, const std::vector<BYTE>& indices,
                  const std::vector<DWORD>& entries, int key = -1) {
    int wrong = 0;
    for (int y = 0; y < size.cy; ++y) {
        for (int x = 0; x < size.cx; ++x) {
            const BYTE index = indices[y * size.cx + x];
            const D3DCOLOR expected = index == key ? kBackground : LookUp(entries[index]);
            if (pixels.Get(x, y) != expected && wrong++ < 4) {
                ADD_FAILURE() << "at " << x << ", " << y << " index " << int(index) << ": " << std::hex
                              << pixels.Get(x, y) << " for " << expected;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

struct TextureCase {
    DDPIXELFORMAT format;
    int colors;
    SIZEL size;
    int levels;
};

constexpr TextureCase kTextures[] = {
    {format::kPalette8, 256, {16, 16}, 1},
    {format::kPalette4, 16, {16, 16}, 1},  // its pitch is twice its width
    {format::kPalette8, 256, {64, 32}, 1},
    {format::kPalette4, 16, {64, 16}, 1},
    {format::kPalette8, 256, {16, 16}, 3},
    {format::kPalette4, 16, {32, 32}, 4},
    {format::kPalette8, 256, {64, 8}, 4},
    {format::kPalette8, 256, {64, 3}, 1},  // its rows are addressed up to the next power of two
};

// A texture of random indices, bound to a palette of random colours.
struct Palettized {
    Palettized(PaletteRig& rig, const TextureCase& c, Random& random, DWORD palette = kPalette)
        : texture{rig.DirectDraw().Create(TextureRequest(c.format, c.size, c.levels))} {
        if (!texture) return;
        indices = rig.FillIndices(texture, c.colors, random);
        entries = RandomEntries(random);
        rig.Send(Commands{}.SetPalette(palette, *texture).UpdatePalette(palette, 0, entries));
    }

    void ExpectEveryLevel(PaletteRig& rig, int key = -1) {
        for (int level = 0; level < texture.Count(); ++level) {
            SCOPED_TRACE(testing::Message{} << "level " << level);
            ExpectLookUp(rig.Draw(texture, level), texture[level].Size(), indices[level], entries, key);
        }
    }

    SurfaceChain texture;
    std::vector<std::vector<BYTE>> indices;
    std::vector<DWORD> entries;
};

std::ostream& operator<<(std::ostream& out, const TextureCase& c) {
    return out << c.colors << " colours, " << c.size.cx << "x" << c.size.cy << ", " << c.levels << " levels";
}

TEST(PalettizedTexture, DrawsAsTheLookUpOfEachIndexOnEveryLevel) {
    Random random{11};
    PaletteRig rig;
    for (const TextureCase& c : kTextures) {
        SCOPED_TRACE(c);
        Palettized palettized{rig, c, random};
        ASSERT_TRUE(palettized.texture);
        palettized.ExpectEveryLevel(rig);
        EXPECT_EQ(rig.Context().hw.dwHwDirty, 0u);
    }
}

// The chip has one table: each stage's copy is expanded right after its own palette is loaded.
TEST(PalettizedTexture, EachStageIsExpandedThroughItsOwnPalette) {
    Random random{16};
    PaletteRig rig;
    Palettized first{rig, kTextures[0], random};
    Palettized second{rig, kTextures[1], random, kPalette + 1};
    ASSERT_TRUE(first.texture && second.texture);
    rig.Send(Commands{}
                 .Texture(1, *second.texture)
                 .StageState(1, D3DTSS_TEXCOORDINDEX, 0)
                 .ColorOp(1, D3DTOP_SELECTARG1)
                 .AlphaOp(1, D3DTOP_SELECTARG1));
    ExpectLookUp(rig.Draw(first.texture, 0), {16, 16}, second.indices[0], second.entries);
    rig.Send(Commands{}.ColorOp(1, D3DTOP_SELECTARG2).AlphaOp(1, D3DTOP_SELECTARG2));
    ExpectLookUp(rig.Draw(first.texture, 0), {16, 16}, first.indices[0], first.entries);
}

// An update of part of the palette, another palette bound to the texture, and a change of the indices each
// show at the next draw.
TEST(PalettizedTexture, FollowsEachChangeOfPaletteOrIndices) {
    Random random{12};
    PaletteRig rig;
    const SurfaceChain texture = rig.DirectDraw().Create(TextureRequest(format::kPalette8, {16, 16}, 2));
    ASSERT_TRUE(texture);
    auto indices = rig.FillIndices(texture, 256, random);
    std::vector<DWORD> entries = RandomEntries(random);
    rig.Send(Commands{}.SetPalette(kPalette, *texture).UpdatePalette(kPalette, 0, entries));
    ExpectLookUp(rig.Draw(texture, 0), {16, 16}, indices[0], entries);

    // Nothing tells whether another client has used the chip's table since, so every emission expands again.
    const VidMemAllocation& copy = *RecordOf(&*texture)->pPaletteCopy->pAllocation;
    ASSERT_NE(copy.pjCpu, nullptr);
    std::fill_n(copy.pjCpu, copy.cjSize, 0);
    ExpectLookUp(rig.Draw(texture, 0), {16, 16}, indices[0], entries);

    const std::vector<DWORD> part = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0x808080};
    rig.Send(Commands{}.UpdatePalette(kPalette, 100, part));
    std::copy(part.begin(), part.end(), entries.begin() + 100);
    ExpectLookUp(rig.Draw(texture, 1), {8, 8}, indices[1], entries);
    ExpectLookUp(rig.Draw(texture, 0), {16, 16}, indices[0], entries);

    const std::vector<DWORD> other = RandomEntries(random);
    rig.Send(Commands{}.UpdatePalette(kPalette + 1, 0, other).SetPalette(kPalette + 1, *texture));
    rig.Send(Commands{}.UpdatePalette(kPalette + 1, 0, other));
    ExpectLookUp(rig.Draw(texture, 0), {16, 16}, indices[0], other);

    indices = rig.FillIndices(texture, 256, random);
    ExpectLookUp(rig.Draw(texture, 1), {8, 8}, indices[1], other);
}

// A palette command in the middle of a command buffer shows in the draws that follow it there.
TEST(PalettizedTexture, FollowsAPaletteChangeWithinOneCommandBuffer) {
    Random random{18};
    PaletteRig rig;
    Palettized palettized{rig, kTextures[0], random};
    ASSERT_TRUE(palettized.texture);
    ExpectLookUp(rig.Draw(palettized.texture, 0), {16, 16}, palettized.indices[0], palettized.entries);

    const std::vector<DWORD> updated = RandomEntries(random);
    rig.Send(Commands{}.UpdatePalette(kPalette, 0, updated).Draw(D3DPT_TRIANGLESTRIP, 2),
             ScreenQuad{{0, 0, 16, 16}});
    ExpectLookUp(rig.Pixels(), {16, 16}, palettized.indices[0], updated);

    const Palettized other{rig, kTextures[0], random, kPalette + 1};
    ASSERT_TRUE(other.texture);
    rig.Send(Commands{}.SetPalette(kPalette + 1, *palettized.texture).Draw(D3DPT_TRIANGLESTRIP, 2),
             ScreenQuad{{0, 0, 16, 16}});
    ExpectLookUp(rig.Pixels(), {16, 16}, palettized.indices[0], other.entries);
}

// DirectX 7 keys the index itself; the key travels in the copy as alpha 0, which the stage's key finds.
TEST(PalettizedTexture, KeyedIndicesAreNotDrawnWhileColourKeyingIsOn) {
    Random random{13};
    constexpr int kKey = 5;
    for (const TextureCase& c : {kTextures[0], kTextures[5]}) {
        SCOPED_TRACE(c);
        PaletteRig rig;
        Palettized palettized{rig, c, random};
        ASSERT_TRUE(palettized.texture);
        ASSERT_EQ(palettized.texture->SetColorKey(kKey).code, DD_OK);
        const PaletteCopy& copy = *RecordOf(&*palettized.texture)->pPaletteCopy;

        rig.Send(Commands{}.State(D3DRENDERSTATE_COLORKEYENABLE, TRUE));
        palettized.ExpectEveryLevel(rig, kKey);
        EXPECT_TRUE(copy.bKeyed);

        rig.Send(Commands{}.State(D3DRENDERSTATE_COLORKEYENABLE, FALSE));
        palettized.ExpectEveryLevel(rig);
        EXPECT_FALSE(copy.bKeyed);
    }
}

// Entries are kept only up to the table's end, names that are not known change nothing, and a stage whose
// palette is not known keeps its copy out of date.
TEST(PalettizedTexture, PaletteCommandsKeepWithinTheTableAndIgnoreUnknownNames) {
    PaletteRig rig;
    const SurfaceChain texture = rig.DirectDraw().Create(TextureRequest(format::kPalette8, {16, 16}));
    ASSERT_TRUE(texture);
    PaletteCopy& copy = *RecordOf(&*texture)->pPaletteCopy;
    const std::vector<DWORD> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    rig.Send(Commands{}.UpdatePalette(kPalette, 0, ten).SetPalette(kPalette, 77).Texture(0, *texture));
    EXPECT_EQ(HandleTableLookup(rig.Context().pPaletteTable, kPalette), nullptr);
    rig.Draw(texture, 0);
    EXPECT_TRUE(copy.bDirty);

    rig.Send(Commands{}.SetPalette(kPalette, *texture, 0x40).UpdatePalette(kPalette, 250, ten));
    const PaletteRecord& palette = *HandleTableLookup(rig.Context().pPaletteTable, kPalette);
    EXPECT_EQ(palette.dwPaletteFlags, 0x40u);
    EXPECT_EQ(palette.wStartIndex, 250);
    EXPECT_EQ(palette.wNumEntries, 10);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(std::bit_cast<DWORD>(palette.aEntries[250 + i]), ten[i]);
    EXPECT_EQ(std::bit_cast<DWORD>(palette.aEntries[249]), 0u);
    EXPECT_TRUE(copy.bDirty);
    rig.Draw(texture, 0);
    EXPECT_FALSE(copy.bDirty);

    rig.Send(Commands{}.UpdatePalette(kPalette, 300, ten));
    EXPECT_EQ(palette.wStartIndex, 300);
    EXPECT_EQ(std::bit_cast<DWORD>(palette.aEntries[255]), ten[5]);
    EXPECT_TRUE(copy.bDirty);
}

// DirectX 8 keys the colour that the copy holds, so the indices are expanded without the key.
TEST(PalettizedTexture, DirectX8ExpandsWithoutTheKey) {
    Random random{15};
    PaletteRig rig{kDirectX8Level};
    Palettized palettized{rig, kTextures[0], random};
    ASSERT_TRUE(palettized.texture);
    ASSERT_EQ(palettized.texture->SetColorKey(5).code, DD_OK);
    const PaletteCopy& copy = *RecordOf(&*palettized.texture)->pPaletteCopy;
    rig.Send(Commands{}.Texture(0, *palettized.texture).State(D3DRENDERSTATE_COLORKEYENABLE, TRUE));
    EXPECT_FALSE(copy.bDirty);
    EXPECT_FALSE(copy.bKeyed);
}

DWORD FloorLog2(DWORD value) {
    return 31 - std::countl_zero(value);
}

// A size word of the expansion: the size less one, the reciprocal's shift and the shift of the size.
DWORD ExpansionSizeWord(DWORD size) {
    const DWORD log = FloorLog2(size);
    return ((size - 1) & 0x7FF) << 18 | ((-4 - log) & 0x3F) << 9 | ((log + 4) & 0x1F);
}

DWORD Rgb565(DWORD entry) {
    return (entry & 0xFF) >> 3 << 11 | (entry >> 8 & 0xFF) >> 2 << 5 | (entry >> 16 & 0xFF) >> 3;
}

// Every dword that the chip fetches, packets or not.
Dwords FetchedFor(sim::Machine& machine, const std::function<void()>& draw) {
    machine.chip.RunUntilIdle();
    const sim::ChipTrace& trace = machine.chip.StartTrace();
    draw();
    machine.chip.RunUntilIdle();
    return trace.fetched;
}

struct Expansion {
    int bits;
    SIZEL size;
    DWORD columns, rowsAddressed, fullRows, inLastRow;
    bool keyed;
};

// The load of the table and the fill that expands the indices, as the chip takes them. A single texture's
// indices are expanded at its pitch, which is at least 32.
TEST(PalettizedTexture, LoadsTheTableAndExpandsWithTheChipsOwnWords) {
    constexpr Expansion kCases[] = {
        {8, {256, 256}, 256, 512, 256, 0, false},
        {8, {16, 16}, 32, 16, 16, 0, true},
        {4, {16, 16}, 32, 16, 16, 0, false},
        {4, {64, 4}, 128, 8, 2, 0, true},
        // The pitch of 64 leaves a shorter last line, and the rows are addressed up to a power of two.
        {8, {40, 3}, 40, 8, 4, 32, false},
        // The widest 4-bit texture: its lines are twice as long as the pitch field can say.
        {4, {2048, 2}, 4096, 4, 1, 0, false},
    };
    Random random{14};
    for (const Expansion& c : kCases) {
        SCOPED_TRACE(testing::Message{} << c.bits << " bits, " << c.size.cx << "x" << c.size.cy
                                        << (c.keyed ? ", keyed" : ""));
        PaletteRig rig;
        const SurfaceChain texture = rig.DirectDraw().Create(
            TextureRequest(c.bits == 8 ? format::kPalette8 : format::kPalette4, c.size));
        ASSERT_TRUE(texture);
        const std::vector<DWORD> entries = RandomEntries(random);
        ASSERT_EQ(texture->SetColorKey(5).code, DD_OK);
        rig.Send(Commands{}
                     .SetPalette(kPalette, *texture)
                     .UpdatePalette(kPalette, 0, entries)
                     .State(D3DRENDERSTATE_COLORKEYENABLE, c.keyed));
        const DdSurfaceRecord& record = *RecordOf(&*texture);
        ASSERT_FALSE(record.pPaletteCopy->pAllocation->bNonLocal);
        const DWORD copy = record.pPaletteCopy->ulChipAddr;

        const Dwords packets = FetchedFor(rig, [&] { rig.Draw(texture, 0); });
        const auto load = std::ranges::find(packets, 0x8F8A8B8Fu);
        const DWORD colors = 1u << c.bits;
        ASSERT_GE(packets.end() - load, 20 + 5 * colors / 8 + 40);
        const DWORD fence = load[9];  // neither packet issues one
        EXPECT_LE(fence, rig.Shared().ulFenceCounter);
        Dwords expected = {0x8F8A8B8F, 0x80,       0,     0,          0x80,       0x931623AD, copy,
                           0x400,      0,          fence, 0x17241B18, colors - 1, 0,          0,
                           colors,     0x400121AE, 0,     0,          0x20000001, 0x840C4099};
        for (DWORD i = 0; i < colors; i += 8) {
            expected.push_back(0x0F0E0D0C);
            for (DWORD j = i; j < i + 8; j += 2)
                expected.push_back(Rgb565(entries[j + 1]) << 16 | Rgb565(entries[j]));
        }
        const DWORD key = c.keyed ? (colors - 1) << 16 | 5 : 0xFFFF;
        const Dwords expansion = {0xBFBE019F,
                                  0x101,
                                  0xC0000001,
                                  0,
                                  0,
                                  0x8B968F8C,
                                  (c.bits == 8 ? 0x42400101u : 0x42400100u) | c.columns << 9,
                                  0x90,
                                  0x2000000,
                                  ExpansionSizeWord(c.rowsAddressed),
                                  0x1724218A,
                                  ExpansionSizeWord(c.columns),
                                  c.columns << 16,
                                  0,
                                  c.fullRows,
                                  0x808E8DB3,
                                  0,
                                  key,
                                  c.keyed ? 0u : 0xFFFFu,
                                  0x3FFFFFFF / c.columns,
                                  0x84838281,
                                  0,
                                  0,
                                  0x3FFFFFFF / c.rowsAddressed,
                                  0,
                                  0x88878685,
                                  0,
                                  0,
                                  0,
                                  0x40000000,
                                  0x938923AE,
                                  copy,
                                  c.columns,
                                  record.ulChipAddrTagged,
                                  fence,
                                  0x57214003,
                                  0,
                                  0x800C7076,
                                  c.inLastRow << 16,
                                  1};
        expected.insert(expected.end(), expansion.begin(), expansion.end());
        EXPECT_EQ(Dwords(load, load + expected.size()), expected);
        EXPECT_EQ(rig.Shared().ulTextureStage, 0x80u);
    }
}

// What the chip takes in for one emission, without the calls of the lists that carry it.
int EmittedDwords(PaletteRig& rig) {
    rig.chip.RunUntilIdle();
    rig.counters = {};
    EmitContextState(rig.Context());
    rig.chip.RunUntilIdle();
    EXPECT_EQ(rig.counters.allocations + rig.counters.ioControls, 0);
    return rig.counters.dwords - rig.counters.paddingDwords - rig.counters.kicks * int{kListCallDwords};
}

// Nothing tells Direct3D that the chip's table is still its own, so every emission loads it, expands the copy
// and then sends the whole state again. Only a current copy and a table known to be Direct3D's are spared
// that.
TEST(PalettizedTexture, CostsTheTableTheFillAndTheFullStateAtEachEmission) {
    const struct {
        TextureCase texture;
        int dwords;  // of the table's load and the fill
    } kCases[] = {{kTextures[0], 220}, {kTextures[1], 70}};
    Random random{17};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.texture);
        PaletteRig rig;
        Palettized palettized{rig, c.texture, random};
        ASSERT_TRUE(palettized.texture);
        rig.Draw(palettized.texture, 0);
        D3DContext& ctx = rig.Context();
        ASSERT_EQ(ctx.hw.dwHwDirty, 0u);

        const int withPalette = EmittedDwords(rig);
        EXPECT_EQ(ctx.hw.dwHwDirty, 0u);
        rig.Shared().ulLookupTableOwner = 0x200;
        EXPECT_EQ(EmittedDwords(rig), 0);

        // The fill leaves the engine in its own mode, which the state then leaves.
        rig.Shared().ulTextureStage = 0x80;
        ctx.hw.dwHwDirty = HWDIRTY_ALL;
        const int fullState = EmittedDwords(rig);
        EXPECT_GT(fullState, 0);
        EXPECT_EQ(withPalette, c.dwords + fullState);
    }
}

}  // namespace
