/*
 * Loads the library's microcode pieces into a simulated vertex engine, feeds it lists of state and
 * vertices, and checks the transformed vertices, primitives and pixels that come out. The
 * fixture's constructor sets up the target, the setup program, the vertex layout, the constants
 * and the entry points, and every test builds on that state. Lists go through Run, and Draw wraps
 * Run in a fresh trace. Numbers reduces that trace to a string of vertex colours, which shows both
 * the order of vertices and which primitives survived.
 */
#include <gtest/gtest.h>

#include <bit>

#include "tests/sim/chip_rig.h"
#include "vertex_engine/pieces.h"

namespace {

using sim::Vector4;

constexpr std::uint32_t kSetupProgram = ChipRig::kSpare;
// The regions lie back to back, and Place does not check for overlap. The 28 setup words take 112
// of 0x80 bytes; programs must stay within 0x600 bytes and vertices within 0x200.
constexpr std::uint32_t kPrograms = kSetupProgram + 0x80;
constexpr std::uint32_t kVertices = kPrograms + 0x600;
constexpr std::uint32_t kList = kVertices + 0x200;
constexpr float kViewport = 16;

Words operator+(Words first, const Words& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

Words Floats(std::initializer_list<float> values) {
    Words words;
    for (const float value : values) words.push_back(std::bit_cast<std::uint32_t>(value));
    return words;
}

// In Direct3D's clip space, with a number for a colour and one texture coordinate.
Words At(float x, float y, std::uint32_t number = 0, float z = 0.5f, float w = 1, float u = 0) {
    // Six words, or 24 bytes. Inline's default vertex size and the address step in the tests that
    // place vertices depend on this.
    return Floats({x, y, z, w}) + Words{number} + Floats({u});
}

Words Inline(std::uint32_t type, const Words& vertices, std::uint32_t vertexDwords = 6) {
    // The header holds the count of words that follow, the vertex size and the type. Three
    // vertices from At with type 0x88 give 18 << 16 | 6 << 8 | 0x88 = 0x00120688.
    return Words{static_cast<std::uint32_t>(vertices.size()) << 16 | vertexDwords << 8 | type} + vertices;
}

// It runs the library's pieces for vertices that a shader on the host has transformed.
class ChipVertexEngine : public testing::Test, public ChipRig {
public:
    ChipVertexEngine() {
        Place(kSetupProgram, {built_in::kSetupPrograms.begin(), built_in::kSetupPrograms.begin() + 28});
        // The target starts at 0x400000 with 640 pixels of four bytes to a row, which is where
        // ClipsToTheFrustum looks for its pixels.
        Send({0x2303AE01, 2, 0x400000, 0x200000, 640});
        Send({0x20272600, 0xC4074, 0, 479 * 640, 639 << 16});
        Send({0x15151576, kSetupProgram | 3, 0, 0, 0});
        Run(Words{0x00200085} +
            Words{built_in::kVertexLayouts[0].begin(), built_in::kVertexLayouts[0].end()} +
            Words{0x00140081, 0x144, 3, 0, 0} +
            Floats({kViewport, -kViewport, 100, 1, 0, kViewport, 0, 0, 0.5, 0.5, 1, 1, 0.5, 0.5, 0, 0}));
        for (const std::uint32_t limit : {5, 6, 7}) Run(Words{0x00040083, limit} + Floats({100, 0, 0}));
        SetControls(0);
        SetFill(Piece::WRITETRIFAN_CLIPSPACE);
    }

    // Each list overwrites the one before it at kList. That works because the chip, on its default
    // schedule, is through with a list before Send returns. A call also uses up 12 bytes of the
    // command buffer, which does not wrap and has 0x2000 bytes before kSpare.
    void Run(const Words& list) { Send({0x1515B5B4, kList | 1, Place(kList, list)}); }

    void SetControls(std::uint32_t cull, std::uint32_t format = 0x00088021) {
        // The count of 4 covers two pairs of address and value: 0x34 takes the culling mode and
        // 0x8F the vertex format.
        Run({0x0004008F, 0x34, cull, 0x8F, format});
    }

    // Starts over at kPrograms and overwrites the previous programs. All three entries are set
    // again, because the length of `drawTriangles` decides where the later programs begin.
    // Triangles enter at 40 and points at 50.
    void SetFill(Piece drawTriangles) {
        std::uint32_t address = kPrograms;
        const auto enter = [&](std::uint32_t entry, std::initializer_list<Piece> pieces) {
            Run({0x0002008F, entry, address});
            address = PlacePieces(address, pieces);
        };
        enter(40, {Piece::DX8_SW_SHADER_XFRM_3_POSITION, drawTriangles});
        enter(48, {Piece::DX8_SW_SHADER_XFRM_1_POSITION, Piece::WRITELINE_CLIPSPACE});
        enter(50, {Piece::DX8_SW_SHADER_XFRM_2_POSITION, Piece::CLIPRETURN});
    }

    // Returns the bus address after the pieces' code.
    std::uint32_t PlacePieces(std::uint32_t address, std::initializer_list<Piece> pieces) {
        for (const Piece piece : pieces) {
            // The lookup's result is dereferenced at once, so each piece needs a record in the
            // table.
            const MicrocodeRecord& record = *SP_FindRecord(table_, piece);
            address = Place(address, {record.pCode, record.pCode + record.wCodeDwords});
        }
        return address;
    }

    const sim::ChipTrace& Draw(const Words& list) {
        // Starting a trace for each draw keeps earlier primitives out. The result refers to the
        // chip's own trace, so read or copy it before the next Draw.
        const sim::ChipTrace& trace = chip.StartTrace();
        Run(list);
        return trace;
    }

    // The vertices' numbers, with a space after each primitive.
    std::string Numbers(const Words& list) {
        std::string text;
        for (const auto& primitive : Draw(list).primitives) {
            // One character per vertex, so the numbers must stay between 0 and 9.
            for (const HwVertex& vertex : primitive) text += static_cast<char>('0' + vertex.dwDiffuse);
            text += ' ';
        }
        return text;
    }

private:
    const RecordTable& table_ = SP_IndexedTable();
};

TEST_F(ChipVertexEngine, AssemblesRunsInlineAndByAddress) {
    // Every second triangle of a strip has two corners swapped, 132 rather than 123, which keeps
    // the winding the same throughout. A fan names its shared corner last: 120, 230.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0x8, "012 345 "},  {0x9, "012 132 234 354 "}, {0xA, "120 230 340 450 "},
        {0xC, "01 23 45 "}, {0xD, "01 12 23 34 45 "},  {0xE, "0 1 2 3 4 5 "},
    };
    Words vertices, addresses;
    for (std::uint32_t i = 0; i < 6; ++i) {
        vertices = vertices + At(0, 0, i);
        addresses.push_back(kVertices + 24 * i);
    }
    Place(kVertices, vertices);
    for (const auto& [type, expected] : cases) {
        EXPECT_EQ(Numbers(Inline(0x80 | type, vertices)), expected);
        EXPECT_EQ(Numbers(Inline(0x40 | type, addresses)), expected);
    }
}

TEST_F(ChipVertexEngine, DropsOnlyTheZerosThatCloseAnAddressRun) {
    Place(kVertices, At(0, 0, 1));
    // The zeros form one whole vertex of six words. The first such run after an address run is
    // dropped, and a second is drawn. At(0, 0) in the last case is kept because its z and w are
    // not zero.
    const Words byAddress = Inline(0xCE, {kVertices}), zeros = Inline(0x8E, Words(6));
    EXPECT_EQ(Draw(byAddress + zeros).transformed.size(), 1u);
    EXPECT_EQ(Draw(byAddress + zeros + zeros).transformed.size(), 2u);
    EXPECT_EQ(Draw(byAddress + Inline(0x8E, At(0, 0))).transformed.size(), 2u);
}

TEST_F(ChipVertexEngine, FetchFollowsTheFormatWord) {
    // Two weights, a normal, a packed specular colour; set 1 at offset 3, then set 0, projected, at offset 0,
    // which has 1 in z for a matrix to translate by.
    SetControls(0, 2 << 1 | 0x10 | 0x80 | 0x200 | 3 << 10 | 0x3 << 15 | 29 << 20 | 0xB << 25);
    // The nines fill the two weights and the normal, which must not leak into any result. With the
    // position, the colour and five texture values this makes 14 words.
    const Words vertex = Floats({0, 0, 0.5, 9, 9, 9, 9, 9}) + Words{0x00FF0033} + Floats({1, 2, 3, 4, 5});
    const sim::TransformedVertex result = Draw(Inline(0x8E, vertex, 14)).transformed.at(0).at(0);
    EXPECT_EQ(result.screen, (Vector4{8, 8, 50, 1}));
    // The vertex carries no diffuse colour, so white is used. In the specular word 0xFF becomes 1
    // and 0x33, or 51 / 255, becomes 0.2.
    EXPECT_EQ(result.diffuse, (Vector4{1, 1, 1, 1}));
    EXPECT_EQ(result.specular, (Vector4{1, 0, 0.2f, 0}));
    // The third value of the projected set, 3, ends up in w.
    EXPECT_EQ(result.texture[0], (Vector4{1, 2, 1, 3}));
    EXPECT_EQ(result.texture[1], (Vector4{4, 5, 0, 1}));
}

TEST_F(ChipVertexEngine, CullsInEveryFillMode) {
    // The first triangle is clockwise with y pointing up; the second swaps two corners. Mode 1
    // drops the first and mode 3 drops the second.
    const Words clockwise = At(0, 0, 1) + At(0, 1, 2) + At(1, 0, 3);
    const Words both = Inline(0x88, clockwise + At(0, 0, 4) + At(1, 0, 5) + At(0, 1, 6));
    EXPECT_EQ(Numbers(both), "123 456 ");
    SetControls(1);
    EXPECT_EQ(Numbers(both), "456 ");
    SetControls(3);
    EXPECT_EQ(Numbers(both), "123 ");
    SetFill(Piece::CLIPTOPLANE_WIREFRAME);
    EXPECT_EQ(Numbers(both), "12 23 31 ");
    SetFill(Piece::CLIPSETUP_POINTFILLMODE);
    EXPECT_EQ(Numbers(both), "1 2 3 ");
    // Vertex 2 has y = 1.5 with w = 1, outside the frustum. Its point vanishes, while the other
    // two corners are still drawn.
    EXPECT_EQ(Numbers(Inline(0x88, At(0, 0, 1) + At(0, 1.5f, 2) + At(1, 0, 3))), "1 3 ");
}

TEST_F(ChipVertexEngine, ClipsToTheFrustum) {
    SetControls(3);
    Draw(Inline(0x88, At(-9, -9, 7) + At(0, 9, 7) + At(9, -9, 7)));
    for (int y = 0; y <= kViewport; ++y) {
        // The check goes one pixel beyond the 16 by 16 viewport to the right and below, where
        // nothing may be painted.
        Words expected(kViewport, y < kViewport ? 7 : 0);
        EXPECT_EQ(Pixels(0x400000 + 4 * 640 * y, 4, kViewport + 1), expected + Words{0}) << y;
    }

    // The far end lies behind the viewer, and the near plane a quarter of the way there.
    const auto line = Draw(Inline(0x8C, At(0, 0, 0, 1, 2, 0) + At(2, 0, 8, -3, -2, 4))).primitives.at(0);
    // A quarter of the way along, z is 1 - 4 / 4 = 0, w is 2 - 4 / 4 = 1 and x is 2 / 4 = 0.5,
    // which the viewport maps to (0.5 * 0.5 + 0.5) * 16 = 12. The colour goes from 0 to 8 / 4 = 2
    // and the texture coordinate from 0 to 4 / 4 = 1.
    EXPECT_EQ(line[1].x, 12);
    EXPECT_EQ(line[1].z, 0);
    EXPECT_EQ(line[1].rhw, 1);
    EXPECT_EQ(line[1].dwDiffuse, 2u);
    EXPECT_EQ(line[1].aUnit[0].s, 1);

    // A corner behind the viewer does not turn the triangle round.
    EXPECT_NE(Numbers(Inline(0x88, At(-1, 0, 1, 1, 2) + At(1, 0, 1, 1, 2) + At(0, -1, 1, -3, -2))), "");
    // The triangle has z = 2 against w = 1, beyond the far plane, and the point has z = -1, in
    // front of the near plane.
    EXPECT_EQ(Numbers(Inline(0x88, At(0, 0, 1, 2) + At(0, 1, 1, 2) + At(1, 0, 1, 2)) +
                      Inline(0x8E, At(0, 0, 1, -1))),
              "");
}

TEST_F(ChipVertexEngine, WrappedCoordinatesTakeTheShorterWay) {
    const Words line = Inline(0x8C, At(0, 0, 0, 0.5, 1, 0.125) + At(1, 0, 0, 0.5, 1, 0.875));
    Run(Words{0x00040080} + Floats({1, 1, 1, 0}));
    EXPECT_EQ(Draw(line).primitives.at(0)[1].aUnit[0].s, 0.875);
    Run(Words{0x00040080} + Floats({0, 0, 0, 1}));
    // From 0.125 to 0.875 is 0.75 upwards but only 0.25 downwards, so with wrapping on, the second
    // end becomes 0.125 - 0.25 = -0.125.
    EXPECT_EQ(Draw(line).primitives.at(0)[1].aUnit[0].s, -0.125);
}

// The transform stage jumps to the colour stage through r28, which jumps to the clipping stage through r29;
// each is loaded by a packet of its own, and a flush between packets changes nothing.
TEST_F(ChipVertexEngine, StagesFollowTheirIntegerRegistersAndAFlushWaitsOnly) {
    // Each call returns the address where the next stage begins, so the four programs lie end to
    // end. Only r29 changes between the two halves of the test, choosing `filled` or `edges`.
    const std::uint32_t colourStage =
        PlacePieces(kPrograms, {Piece::DX8_SW_SHADER_XFRM_3_POSITION, Piece::LIGHT_THREE_VERTICES});
    const std::uint32_t filled = PlacePieces(colourStage, {Piece::JUMP_CLIPPING});
    const std::uint32_t edges = PlacePieces(filled, {Piece::WRITETRIFAN_CLIPSPACE});
    PlacePieces(edges, {Piece::CLIPTOPLANE_WIREFRAME});
    Run({0x0002008F, 40, kPrograms});
    Run({0x00040082, 28, colourStage, 0, 0});

    const Words triangle = Inline(0x88, At(0, 0, 1) + At(0, 1, 2) + At(1, 0, 3));
    const Words flush{0x00000087};
    Run({0x00040082, 29, filled, 0, 0});
    EXPECT_EQ(Numbers(flush + triangle + flush + triangle), "123 123 ");
    Run({0x00040082, 29, edges, 0, 0});
    EXPECT_EQ(Numbers(triangle), "12 23 31 ");
}

// One slot's words replace those that the table of all slots gave it, and no other slot's.
TEST_F(ChipVertexEngine, OneSlotIsLoadedOnItsOwn) {
    const Words layout{built_in::kVertexLayouts[0].begin(), built_in::kVertexLayouts[0].end()};
    const Words triangle = Inline(0x88, At(0, 0, 1) + At(0, 1, 2) + At(1, 0, 3));
    Words unset = layout;
    // The table gives each slot two words, 32 for 16 slots, so words 0 and 1 belong to slot 0.
    unset[0] = ~0u;
    unset[1] = 0;
    Run(Words{0x00200085} + unset);
    EXPECT_DEATH(Run(triangle), "not set up");

    Run({0x00040084, 0, layout[0], layout[1], 0});
    EXPECT_EQ(Numbers(triangle), "123 ");
    Run({0x00040084, 1, ~0u, 0, 0});
    EXPECT_DEATH(Run(triangle), "not set up");
}

TEST_F(ChipVertexEngine, RefusesMalformedLists) {
    EXPECT_DEATH(Run({0x0000008B}), "unknown or malformed");
    EXPECT_DEATH(Run({0x00080081, 0x1FF, 1, 0, 0, 0, 0, 0, 0}), "unknown or malformed");
    EXPECT_DEATH(Run({0x0004008F, 0x34}), "ends inside a packet");
    EXPECT_DEATH(Run(Inline(0x88, At(0, 0))), "unknown or malformed");
    EXPECT_DEATH(Run(Inline(0x8E, Words(5), 5)), "reads beyond a vertex");
    // Points enter through 50, so clearing that entry leaves them without a program.
    EXPECT_DEATH(Run(Words{0x0002008F, 50, 0} + Inline(0x8E, At(0, 0))), "address 0");
    EXPECT_DEATH(Run({0x00010087, 0}), "unknown or malformed");
    EXPECT_DEATH(Run({0x00040082, 0, 1, 0, 0}), "unknown or malformed");
    EXPECT_DEATH(Run({0x00030082, 28, 1, 0}), "unknown or malformed");
    // The slots run from 0 to 15, so 16 is the first number refused.
    EXPECT_DEATH(Run({0x00040084, 16, 0, 0, 0}), "unknown or malformed");
}

}  // namespace
