/*
 * Runs vertices through the simulated chip's setup programs and checks the pixels, depth cells and
 * stencil values that come out. The fixture points the chip at a 640-pixel-wide target and a depth
 * buffer and starts the triangle program; a test then sets registers, places vertices in bus
 * memory and has the chip fetch them. Program and vertices must agree on the kind of primitive, so
 * a test that changes one restarts the program with a matching size. Register state persists
 * across draws, while the helper that returns the corner as text also clears it for the next
 * drawing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <string>

#include "tests/sim/chip_rig.h"

namespace {

constexpr std::uint32_t kProgram = ChipRig::kSpare;
// The vertices start 0x100 bytes on, so placing them leaves the 24-byte program intact.
constexpr std::uint32_t kList = kProgram + 0x100;
// 640 x 480 pixels of four bytes take 0x12C000 bytes, so a full depth buffer at 0x200000 ends
// below the target.
constexpr std::uint32_t kTarget = 0x400000;
constexpr std::uint32_t kDepth = 0x200000;
constexpr std::uint32_t kTexture = 0x10000;
constexpr int kPitch = 640;

constexpr std::uint32_t kPlain = 0xC4074, kTextured = 0xC4076, kLines = 0x40C0070;

// These values are the program's second word, and count from 1.
enum Family : std::uint32_t { kLineFamily = 1, kPointFamily, kTriangleFamily };

using Vertices = std::vector<HwVertex>;

// The defaults matter: rhw 1 means no perspective, and unit 0's r of 1 is the size when the vertex
// is drawn as a point.
HwVertex At(float x, float y, std::uint32_t color = 1) {
    return {x, y, 0, 1, color, 0xFF000000, {{0, 0, 1, 1}, {0, 0, 0, 1}}};
}

// The copy relies on a vertex being exactly kHwVertexDwords dwords, without padding.
Words WordsOf(const Vertices& vertices) {
    Words words(vertices.size() * kHwVertexDwords);
    std::memcpy(words.data(), vertices.data(), 4 * words.size());
    return words;
}

Words Program(Family family, std::uint32_t slot = 1) {
    Words words{0x50555453, family, slot, 24, 0, 0x1234};
    // The word is still 0 while the sum is taken; its negative then makes all six words add up to
    // 0 modulo 2^32.
    words[4] = -std::accumulate(words.begin(), words.end(), 0u);
    return words;
}

class ChipPrimitives : public testing::Test, public ChipRig {
public:
    ChipPrimitives() {
        Send({0x2303AE01, 2, kTarget, kDepth, kPitch});
        // The clip's last line and column are inclusive, so it spans the whole 640 x 480 screen.
        Send({0x20272600, kPlain, 0, 479 * kPitch, 639 << 16});
        StartProgram(kTriangleFamily, 0x2A0D);
    }

    // Writes one register; the other three slots of the packet go to the padding index 0x15.
    void Set(std::uint32_t index, std::uint32_t value) { Send({0x15151500 | index, value, 0, 0, 0}); }

    // The high byte of primitiveSize is the dwords per primitive at 14 a vertex: 0x0E for one,
    // 0x1C for two, 0x2A for three.
    void StartProgram(Family family, std::uint32_t primitiveSize, std::uint32_t slot = 1) {
        Place(kProgram, Program(family, slot));
        // Register 0x76 appears twice: 0 stops the running program, then the size is set, and only
        // then does the address start the new one.
        Send({0x15767376, 0, primitiveSize, kProgram | 3, 0});
    }

    void Draw(const Vertices& vertices) { Send({0x15159190, kList | 3, Place(kList, WordsOf(vertices))}); }

    // Covers the first pixels of the first line.
    void DrawStrip(HwVertex left, HwVertex right) {
        HwVertex below = left;
        below.y = 100;
        Draw({left, right, below});
    }

    std::uint32_t DrawPixel(std::uint32_t diffuse, float z = 0, std::uint32_t specular = 0xFF000000) {
        // Pixels are sampled at whole coordinates and the right and bottom edges are excluded, so
        // this triangle covers (0, 0) alone. If a test rejects the pixel, the result is what was
        // there before.
        Vertices triangle{At(0, 0, diffuse), At(1, 0, diffuse), At(0, 1, diffuse)};
        for (HwVertex& vertex : triangle) {
            vertex.z = z;
            vertex.dwSpecular = specular;
        }
        Draw(triangle);
        return Line(1)[0];
    }

    // Of 8-8-8-8, for the unit that is selected.
    void SetTexture(int unit, std::uint32_t origin, std::uint32_t logWidth, std::uint32_t logHeight) {
        // For a width of 4, log 2, this gives 3 << 18 | 13 | 0x40 = 0xC004D, with the size less
        // one in the high bits.
        const auto size = [](std::uint32_t log) { return ((1 << log) - 1) << 18 | (log + 11) | 0x40; };
        Send({0x8E8D8C89, origin, 0x02400106u | 1 << logWidth << 9, 0xFFFF, 0xFFFF});
        // The sizes have registers per unit, while the origin and keys go to whichever unit 0x8F
        // selects, so the caller must select the unit before this call. The control word is
        // replaced by kTextured; set another one afterwards.
        Send({unit ? 0x1500FCF4u : 0x1500FEF6u, size(logWidth), size(logHeight), kTextured, 0});
    }

    // Eight pixels, along which s runs from `from` to `to`.
    Words DrawAlongS(float from, float to, float farRhw = 1) {
        HwVertex left = At(0, 0), right = At(8, 0);
        left.aUnit[0].s = from;
        right.aUnit[0].s = to;
        // Only the right vertex gets farRhw; a value other than 1 makes s advance unevenly.
        right.rhw = farRhw;
        DrawStrip(left, right);
        return Line(8);
    }

    Words Line(int width, int y = 0) const { return Pixels(kTarget + 4 * y * kPitch, 4, width); }

    // The top left corner as digits, with a space between lines. It is cleared for the next drawing.
    std::string TakeCorner(int width, int height) {
        std::string text;
        for (int y = 0; y < height; ++y) {
            if (y > 0) text += ' ';
            for (const std::uint32_t pixel : Line(width, y)) text += pixel ? '0' + pixel : '.';
            SetPixels(kTarget + 4 * y * kPitch, 4, Words(width));
        }
        return text;
    }
};

TEST_F(ChipPrimitives, TrianglesOwnTheirTopAndLeftEdgesInEitherWinding) {
    // This mode adds source and target, so a pixel drawn by both triangles would show 3 and a
    // missed one a dot.
    Set(0x9F, 0x111);
    // The two wind in opposite directions and share the diagonal. Pixel (2, 1) lies on it and
    // belongs to the first triangle, whose left edge it is.
    Draw({At(1, 0), At(5, 0), At(5, 4), At(1, 0, 2), At(1, 4, 2), At(5, 4, 2)});
    EXPECT_EQ(TakeCorner(6, 5), ".1111. .2111. .2211. .2221. ......");

    Send({0x15202726, kPitch, 2 * kPitch, 0x00030002, 0});
    Draw({At(-900, -900), At(2000, 0), At(0, 2000)});
    Draw({At(0, 0), At(std::numeric_limits<float>::quiet_NaN(), 0), At(0, 9)});
    EXPECT_EQ(TakeCorner(5, 4), "..... ..11. ..11. .....");
}

TEST_F(ChipPrimitives, LinesEdgesAndPointsFollowThePrimitiveSize) {
    const sim::ChipTrace& trace = chip.StartTrace();
    StartProgram(kLineFamily, 0x1C0D);
    Set(0x00, kLines);
    // Color runs along the line and the last pixel is left out: (0, 0) to (3, 1) draws 1, 2, 3,
    // and the upward line stops before (4, 0).
    Draw({At(0, 0, 1), At(3, 1, 4), At(4, 2, 7), At(4, 0, 7)});
    EXPECT_EQ(TakeCorner(5, 3), "12... ..3.7 ....7");

    StartProgram(kLineFamily, 0x2A0D);
    Set(0x00, kLines | 2);
    // Three vertices go in, but only the edge from the first to the second comes out, this time
    // with its last pixel.
    Draw({At(0, 0), At(2, 0), At(0, 2)});
    EXPECT_EQ(TakeCorner(4, 2), "111. ....");

    StartProgram(kPointFamily, 0x0E0D);
    Set(0x00, kPlain | 0x7000);
    HwVertex large = At(3, 1, 2);
    // Size 3 covers one pixel on each side of (3, 1), and the point at (0.4, 0.6) rounds to (0,
    // 1).
    large.aUnit[0].r = 3;
    Draw({At(0.4f, 0.6f), large});
    EXPECT_EQ(TakeCorner(6, 4), "..222. 1.222. ..222. ......");

    ASSERT_EQ(trace.primitives.size(), 5u);
    EXPECT_EQ(WordsOf(trace.primitives[2]), WordsOf({At(0, 0), At(2, 0)}));
}

TEST_F(ChipPrimitives, ProgramAndVerticesMayComeThroughThePorts) {
    Write(0x1DD8, 0);
    EXPECT_EQ((Read(0x1E74) | Read(0x1E2C)) & 6, 0u);
    Write(0x1E68, 0);
    // Both windows need the same program. Starting is what compares them, so the later write of 0
    // to one window dies at the next start and not at the write.
    for (const std::uint32_t window : {0x2000, 0x2100}) {
        for (const std::uint32_t word : Program(kTriangleFamily)) Write(window, word);
    }
    Write(0x1DD8, 3);
    WriteByte(0x1E54, 12);
    for (const std::uint32_t word : WordsOf({At(0, 0), At(2, 0), At(0, 2)})) Write(0, word);
    EXPECT_EQ(TakeCorner(3, 2), "11. 1..");

    Write(0x2100, 0);
    EXPECT_DEATH(Write(0x1DD8, 3), "different setup programs");
}

TEST_F(ChipPrimitives, StopsOnAWrongProgramOrLeftoverState) {
    Set(0x00, 0x800C7804);
    // Death tests run their statement in a child process, so a draw or a write inside one leaves
    // this rig unchanged; only the statements between them carry over.
    EXPECT_DEATH(DrawPixel(1), "unknown control word");
    // One vertex of three leaves the primitive open, and a register write may not come in between.
    EXPECT_DEATH((Draw({At(0, 0)}), Set(0x00, kPlain)), "inside a primitive");
    StartProgram(kLineFamily, 0x2A0D);
    EXPECT_DEATH(DrawPixel(1), "family 1 is given a primitive of 3");
    Set(0x76, 0);
    EXPECT_DEATH(DrawPixel(1), "no setup program runs");
    // Overwrites the last word, 0x1234, so that the words no longer add up to 0.
    Place(kProgram + 20, {0});
    EXPECT_DEATH(Set(0x76, kProgram | 3), "damaged");
}

TEST_F(ChipPrimitives, DepthIsStoredInEachFormatAndCompared) {
    // The value 0x1235.8 loses its fraction in the first format and its lowest bit as well in the
    // second; the two wide formats keep the fraction as 0x8000.
    const std::pair<std::uint32_t, std::uint32_t> formats[] = {
        {0x00, 0x1235}, {0x10, 0x1234}, {0x18, 0x12358000}, {0x08, 0x12358000}};
    Set(0x00, 0xC4034);
    for (const auto& [format, cell] : formats) {
        SetPixels(kDepth, 4, {0});
        Set(0x01, 2 | format);
        DrawPixel(1, 0x1235 + 0.5f);
        EXPECT_EQ(Pixels(kDepth, 4, 1)[0], cell) << format;
    }

    // Each string shows the outcome for a depth below, equal to and above the stored 0x1235.8,
    // which the last format above left in the buffer. kPlain must not write depth, or the first
    // draws would change what the later ones are compared with.
    const std::string drawn[] = {"111", "...", ".1.", "1.1", "1..", "11.", "..1", ".11"};
    for (std::uint32_t code = 0; code < 8; ++code) {
        Set(0x00, kPlain | code << 8);
        std::string seen;
        for (const float z : {0x1235 + 0.25f, 0x1235 + 0.5f, 0x1235 + 0.75f}) {
            DrawPixel(1, z);
            seen += TakeCorner(1, 1);
        }
        EXPECT_EQ(seen, drawn[code]) << code;
    }
}

TEST_F(ChipPrimitives, StencilActsByTheOutcomeUnlessTheAlphaTestFails) {
    const auto after = [&](std::uint32_t operation, std::uint32_t reference, std::uint32_t stencil,
                           float z = 0) {
        // The cell keeps depth 5 above an 8-bit stencil. The default z of 0 passes the less-than
        // test and 9 fails it; depth isn't written, so subtracting it leaves the stencil.
        SetPixels(kDepth, 4, {0x00050000 | stencil});
        Send({0x0100B3B2, reference, operation, 0xC4474, 0x1A});
        DrawPixel(1, z);
        return Pixels(kDepth, 4, 1)[0] - 0x00050000;
    };
    // Starting from 0xFF and from 0 tells the saturating actions 3 and 4 from the wrapping 6 and
    // 7: up gives 0xFF or 0, down from zero gives 0 or 0xFF.
    const std::uint32_t ofFull[] = {0xFF, 0, 0x5A, 0xFF, 0xFE, 0, 0, 0xFE};
    const std::uint32_t ofZero[] = {0, 0, 0x5A, 1, 0, 0xFF, 1, 0xFF};
    for (std::uint32_t action = 0; action < 8; ++action) {
        EXPECT_EQ(after(action << 9, 0xFFFF5A, 0xFF), ofFull[action]) << action;
        EXPECT_EQ(after(action << 9, 0xFFFF5A, 0), ofZero[action]) << action;
    }
    // From low bits to high: the comparison, then the actions for a stencil failure, a depth
    // failure and a pass.
    constexpr std::uint32_t kEqualElseZeroElseUpElseDown = 2 | 1 << 3 | 6 << 6 | 7 << 9;
    // Reference 3 is compared and written through masks of 0x0F. So 0x84 differs and just its low
    // half is zeroed, while 0x83 matches and goes up to 0x84 or down to 0x82 by the depth test.
    EXPECT_EQ(after(kEqualElseZeroElseUpElseDown, 0x0F0F03, 0x84), 0x80u);
    EXPECT_EQ(after(kEqualElseZeroElseUpElseDown, 0x0F0F03, 0x83, 9), 0x84u);
    EXPECT_EQ(after(kEqualElseZeroElseUpElseDown, 0x0F0F03, 0x83), 0x82u);
    Set(0x9F, 0x0001E101);
    EXPECT_EQ(after(kEqualElseZeroElseUpElseDown, 0x0F0F03, 0x84), 0x84u);
}

TEST_F(ChipPrimitives, SpecularComesBeforeFogAndFogBeforeBlending) {
    Send({0x15013D8F, 0x40, 0x0000FF, 0x04000002, 0});
    // Red saturates first, 0xF0 + 0x20 to 0xFF, then the fog factor 0xC0 scales it to 0xC0. Blue
    // gets the fog color's remaining share, 0xFF - 0xC0 = 0x3F.
    EXPECT_EQ(DrawPixel(0x80F04000, 0, 0xC0204000), 0x80C0603Fu);
    Send({0x159F018F, 0, 2, 0x132, 0});
    EXPECT_EQ(DrawPixel(0xFFFF8000, 0, 0xC0204000), 0x80C0603Fu);
    Set(0x9F, 0x109);
    // Each channel is multiplied by itself: 0x80 * 0x80 / 0xFF = 0x40.
    EXPECT_EQ(DrawPixel(0xFF804000), 0xFF401000u);
}

TEST_F(ChipPrimitives, TexturesAreAddressedInPerspectiveFilteredAndKeyed) {
    SetPixels(kTexture, 4, {0, 16, 32, 48});
    SetTexture(0, kTexture, 2, 0);
    Send({0x8F8B8A8F, 0, 0, 0, 0});
    // A pixel advances s by 0.25, one texel of four. The first lies at texel -2, which wraps to
    // texel 2, value 32.
    EXPECT_EQ(DrawAlongS(-0.5f, 1.5f), (Words{32, 48, 0, 16, 32, 48, 0, 16}));
    // Perspective divides by the interpolated rhw: at pixel 7, 0.875 * 0.25 / (1 - 0.75 * 0.875)
    // is 0.64, texel 2, where a linear s would reach texel 3.
    EXPECT_EQ(DrawAlongS(0, 1, 0.25f), (Words{0, 0, 0, 0, 0, 16, 16, 32}));
    Set(0x96, 0x22);
    // Pixel 0 falls between the last and the first texel, so wrapping mixes 48 and 0 to 24.
    EXPECT_EQ(DrawAlongS(0, 1), (Words{24, 0, 8, 16, 24, 32, 40, 48}));
    // The sevens show through where the key, 16, rejects a texel. The coordinates are now clamped,
    // so the outer pixels repeat 0 and 48.
    SetPixels(kTarget, 4, Words(8, 7));
    Send({0x8E968D8C, 0x12400906, 0x00FF0010, 0, 0});
    EXPECT_EQ(DrawAlongS(-0.5f, 1.5f), (Words{0, 0, 0, 7, 32, 48, 48, 48}));
}

TEST_F(ChipPrimitives, MipLevelsLieApartOrPacked) {
    // Byte offset and texel count of each level, whose texels hold 100, 120, 140 and 160. The
    // three sets of origins below describe this same layout.
    const std::pair<std::uint32_t, int> levels[] = {{0, 64}, {256, 16}, {320, 4}, {448, 1}};
    for (std::uint32_t level = 0; level < 4; ++level)
        SetPixels(kTexture + levels[level].first, 4, Words(levels[level].second, 100 + 20 * level));
    SetTexture(0, kTexture, 3, 3);
    for (const Words& origins :
         {Words{kTexture, kTexture + 256, kTexture + 320, kTexture + 448}, Words{kTexture | 4, 256, 0, 0},
          Words{kTexture, kTexture + 256 + 4, 64, 0}}) {
        Send({0xABAAA989, origins[0], origins[1], origins[2], origins[3]});
        Set(0x96, 0x60000008);
        Words seen;
        // The texture is 8 texels wide and the strip 8 pixels, so the repeats equal the texels per
        // pixel: 2 picks level 1, 8 picks level 3, and 64 stays on that last level.
        for (const float repeats : {0.5f, 1.0f, 2.0f, 4.0f, 8.0f, 64.0f})
            seen.push_back(DrawAlongS(0, repeats)[3]);
        EXPECT_EQ(seen, (Words{100, 100, 120, 140, 160, 160}));
        Set(0x96, 0x6000000C);
        // 2.83 is about 2 to the power 1.5, halfway between levels 1 and 2.
        EXPECT_NEAR(DrawAlongS(0, 2.83f)[3], 130, 1);
    }
}

TEST_F(ChipPrimitives, TheSecondUnitHasItsOwnRegistersAndCanSampleTheScreen) {
    SetPixels(kTexture, 4, {0x80FF8040, 0, 0x40101010});
    SetTexture(0, kTexture, 0, 0);
    Set(0x8F, 0x80000080);
    SetTexture(1, kTexture + 8, 0, 0);
    Send({0x15BFBE8F, 0x80, 0xC0600000, 0x8B420003, 0});
    // Unit 0 multiplies its texel with the diffuse color, giving 0x80804040, and unit 1 adds
    // 0x40101010.
    EXPECT_EQ(DrawPixel(0xFF8080FF), 0xC0905050u);

    SetPixels(kTarget, 4, {1, 2, 3, 4});
    SetTexture(0, kTarget, 3, 0);
    Send({0x15BEF9F1, 0x10000, 0x80000, 0, 0});
    // Both upper vertices have s = 0, yet each pixel reads its own texel: the coordinates follow
    // the screen position, and the old value comes back plus 0x40101010.
    DrawStrip(At(0, 0), At(4, 0));
    EXPECT_EQ(Line(4), (Words{0x40101011, 0x40101012, 0x40101013, 0x40101014}));
}

TEST_F(ChipPrimitives, ModePacketsDrawNothing) {
    SetPixels(kTarget, 4, {5});
    Send({0x002B2A24, 0, 0, 1, 0x00F03076, 0x15151557, 1, 0, 0, 0});
    // Both sends write 0x57, which has the starting bit, and still must leave the pixel at 5.
    Send({0x15155700, 0xC4036, 0x80000000, 0, 0});
    EXPECT_EQ(Line(1), Words{5});
}

TEST_F(ChipPrimitives, AFillExpandsNibblesWithTheKeyAsAlphaAndGoesOnWhereItStopped) {
    Send({0x17241B18, 15, 0, 0, 16, 0x400121AE, 0, 0, 0x20000001, 0x840C4099});
    Send({0x0F0E0D0C, 0x00010000, 0x00030002, 0, 0, 0x0F0E0D0C, 0, 0, 0, 0});
    // High nibbles come first: 1, 2, 3, 0. The key is 2 under mask 0xF, so that one gets alpha 0
    // and the others would get 0x8000.
    SetPixels(kTexture, 1, {0x12, 0x30});
    Send({0x8B8A8C01, 0xC0000001, 0x42400500, 0x00040005, 0x00040005});
    Send({0x83808E8D, 0xF0002, 0, 0x1FFFFFFF, 0x1FFFFFFF, 0x888923AE, kTarget, 2, kTexture, 0x40000000});
    Send({0x40172421, 2 << 16, 0, 1, 0x800C7076, 0x15155721, 1 << 16, 1, 0, 0});
    EXPECT_EQ(Pixels(kTarget, 2, 4), (Words{0x8001, 0x0002, 0x8003, 0}));
}

TEST_F(ChipPrimitives, AWholeTrilinearScreenIsCoveredOnce) {
    SetPixels(kTexture, 4, Words(0x1600, 0x01010101));
    SetTexture(0, kTexture | 4, 6, 6);
    // The draws add up, so a pixel covered by both triangles would hold 0x02020202 and one on
    // neither would stay 0.
    Send({0x9FBE96A9, 0x4000, 0xC000002C, 0xC0600000, 0x111});
    Set(0x00, 0xC4736);
    Vertices quad{At(-3, -2, ~0u), At(700, -9, ~0u), At(-1, 490, ~0u), At(650, 500, ~1u)};
    quad[1].aUnit[0].s = quad[3].aUnit[0].s = quad[2].aUnit[0].t = quad[3].aUnit[0].t = 20;
    quad[0].rhw = quad[1].rhw = 0.3f;
    // The two triangles share the edge from quad[1] to quad[2], and all four corners lie off the
    // screen.
    Draw({quad[0], quad[1], quad[2], quad[2], quad[1], quad[3]});
    EXPECT_TRUE(Pixels(kTarget, 4, 480 * kPitch) == Words(480 * kPitch, 0x01010101));
}

// A writer leaves these words as the chunk held them: they must change no pixel.
TEST_F(ChipPrimitives, WordsThatMayBeStaleChangeNoPixel) {
    constexpr float kStale = std::numeric_limits<float>::quiet_NaN();
    const auto stale = [&](Vertices vertices, bool isLine) {
        for (HwVertex& vertex : vertices) {
            // A line ignores specular and all of unit 0. A triangle keeps its s and t, since those
            // place the texture.
            if (isLine) {
                vertex.dwSpecular = 0x12345678;
                vertex.aUnit[0] = {kStale, kStale, kStale, kStale};
            }
            vertex.aUnit[0].r = vertex.aUnit[0].q = kStale;
            vertex.aUnit[1] = {kStale, kStale, kStale, kStale};
        }
        return vertices;
    };
    const auto drawn = [&](const Vertices& vertices) {
        Draw(vertices);
        return TakeCorner(6, 4);
    };
    SetPixels(kTexture, 4, {1, 2, 3, 4});
    SetTexture(0, kTexture, 2, 0);
    Send({0x15BE9F8F, 0, 0x111, 0x40000000, 0});
    Set(0x00, kTextured);
    Vertices triangle{At(0, 0), At(6, 0), At(0, 4)};
    triangle[1].aUnit[0].s = 1;
    const std::string textured = drawn(triangle);
    EXPECT_EQ(drawn(stale(triangle, false)), textured);
    // Two empty drawings would also compare equal; finding texel 4 shows that the texture was
    // drawn.
    EXPECT_NE(textured.find('4'), std::string::npos);

    StartProgram(kLineFamily, 0x1C0D);
    Set(0x00, kLines);
    const Vertices line{At(0, 0, 3), At(5, 3, 3)};
    const std::string plain = drawn(line);
    EXPECT_EQ(drawn(stale(line, true)), plain);
    EXPECT_NE(plain.find('3'), std::string::npos);

    StartProgram(kPointFamily, 0x0E0D);
    Set(0x00, kPlain | 0x7000);
    Vertices point{At(2, 1, 5)};
    point[0].aUnit[0].r = 2;
    const Vertices stalePoint = stale(point, false);
    ASSERT_TRUE(std::isnan(stalePoint[0].aUnit[0].q));
    HwVertex sized = stalePoint[0];
    // The r of a point is its size and can't be stale, so it is restored while q and unit 1 stay
    // NaN.
    sized.aUnit[0].r = 2;
    const std::string square = drawn(point);
    EXPECT_EQ(drawn({sized}), square);
    EXPECT_EQ(square, ".55... .55... ...... ......");
}

}  // namespace
