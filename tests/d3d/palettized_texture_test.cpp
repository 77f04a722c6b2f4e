// Palettized textures as a stage samples them: through their 16-bit copy, which must show what a look-up of
// each index in the palette gives, on every level, with the colour key, and after the palette changes.
#include <gtest/gtest.h>

#include <vector>

#include "d3d/context.h"
#include "d3d/palettes.h"
#include "directdraw/surface_record.h"
#include "tests/support/d3d_rig.h"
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
};

// A texture of random indices, bound to a palette of random colours.
struct Palettized {
    Palettized(PaletteRig& rig, const TextureCase& c, Random& random)
        : texture{rig.DirectDraw().Create(TextureRequest(c.format, c.size, c.levels))} {
        if (!texture) return;
        indices = rig.FillIndices(texture, c.colors, random);
        entries = RandomEntries(random);
        rig.Send(Commands{}.SetPalette(kPalette, *texture).UpdatePalette(kPalette, 0, entries));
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

}  // namespace
