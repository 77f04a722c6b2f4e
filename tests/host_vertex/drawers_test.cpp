// The drawers of the software pipeline, judged by the finished vertices that they submit: which primitives
// reach the chip in which order and form, how much they cost, and how batches beyond the work areas fare.
#include "host_vertex/drawers.h"

#include <algorithm>
#include <vector>

#include "d3d/context.h"
#include "d3d/draw.h"
#include "d3d/vertex_state.h"
#include "platform/x87.h"
#include "tests/support/d3d_rig.h"
#include "tests/support/random.h"
#include "tests/support/setup_vertices.h"

namespace {

using sim::Commands;

// Each vertex carries its number as its diffuse colour, so that the submitted vertices name their source.
// Without a random number generator they all lie on one point, which the chip draws quickly.
std::vector<ScreenVertex> NumberedVertices(ULONG cVertices, Random* pRandom) {
    std::vector<ScreenVertex> vertices(cVertices);
    // Tenths from 0 up to 31, so that neighbouring vertices seldom coincide. The fixed 8.0 makes
    // every primitive degenerate, which still reaches the chip because HostDrawing turns culling
    // off.
    const auto coordinate = [&] {
        return pRandom ? static_cast<float>(pRandom->Between(0, 310)) / 10 : 8.0f;
    };
    for (ULONG i = 0; i < cVertices; ++i) {
        // The number fills the low 24 bits under a full alpha byte, so a list must stay below 2^24
        // vertices; the longest here has 70,000. Vertex 5 carries 0xFF000005.
        vertices[i] = {.x = coordinate(), .y = coordinate(), .z = 0.5f, .diffuse = 0xFF000000 | i};
    }
    return vertices;
}

// Undoes the numbering of NumberedVertices by masking the alpha byte off: 0xFF010000 gives 65536.
// The answer means something only while the drawer passes the diffuse colour on unchanged.
ULONG NumberOf(const HwVertex& vertex) {
    return vertex.dwDiffuse & 0xFFFFFF;
}

// Draws straight through the drawers, in a fresh rig whose pipeline takes screen vertices.
class HostDrawing {
public:
    explicit HostDrawing(const D3DRigConfig& config = {}) : rig{config} {
        // Random triangles wind either way, so culling has to be off for the submitted list to
        // equal the plain expansion. A test that wants culling or another fill mode sends its own
        // state afterwards.
        rig.Send(
            Commands{}.States({{D3DRENDERSTATE_CULLMODE, D3DCULL_NONE}, {D3DRENDERSTATE_ZENABLE, FALSE}}));
        // Draw hands the vertices over as bare bytes, without a command that names their format,
        // so the format has to be chosen here before the first call.
        UseVertexFormat(Context(), D3DFVF_TLVERTEX);
    }

    D3DContext& Context() { return rig.Context(); }

    // The width alone says how pvIndices is read, so pointer and width must agree. Indices stay
    // null for the kinds that take none, and cPrimitives may ask for more than the vertices can
    // supply; several cases do so on purpose.
    void Draw(PrimitiveKind kind, const std::vector<ScreenVertex>& vertices, ULONG cPrimitives,
              const void* pvIndices = nullptr, IndexWidth width = IndexWidth::Bits16) {
        // The mode follows the class of the kind and is selected before each draw, since one rig
        // draws points, lines and triangles in turn. Tests that call SwTnLDrawPoints directly for
        // its output make this call themselves.
        SelectPrimitiveMode(Context(), ShapeOf(kind).primitiveClass);
        SwTnLDrawPrimitives(Context(), kind,
                            {reinterpret_cast<const BYTE*>(vertices.data()),
                             static_cast<ULONG>(vertices.size()), cPrimitives, pvIndices, width});
    }

    // The rig has to be declared before the recorder, whose initializer reaches into the rig's
    // command stream. Destruction runs the other way round, so the recorder goes while that stream
    // still exists.
    D3DRig rig;
    SetupVertexRecorder recorder{*rig.Context().pCmdStream};
};

// The vertices of each primitive, one after another, straight from the definitions of the kinds. A primitive
// that names a missing vertex is left out, except that an indexed line ends at the last vertex instead.
std::vector<ULONG> Expand(PrimitiveKind kind, ULONG cPrimitives, const std::vector<DWORD>& indices,
                          ULONG cVertices) {
    // Turns a position in the primitive sequence into a vertex number; without indices the two are
    // the same. Nothing checks the position, so an index list must cover each primitive that its
    // case asks for.
    const auto at = [&](ULONG i) { return indices.empty() ? i : indices[i]; };
    std::vector<ULONG> out;
    const auto line = [&](ULONG i, ULONG j) {
        // With nine vertices the indexed line {3, 12} becomes {3, 8} and {30000, 2} becomes {8,
        // 2}. A list of seven plain vertices loses its fourth line, since that one needs vertex 7.
        if (!indices.empty())
            out.insert(out.end(), {std::min(at(i), cVertices - 1), std::min(at(j), cVertices - 1)});
        else if (j < cVertices)
            out.insert(out.end(), {i, j});
    };
    const auto triangle = [&](ULONG a, ULONG b, ULONG c) {
        // One missing corner drops the whole triangle and the following ones go on undisturbed. An
        // index equal to cVertices is already missing: with nine vertices, 9 names none.
        if (std::max({a, b, c}) < cVertices) out.insert(out.end(), {a, b, c});
    };
    for (ULONG k = 0; k < cPrimitives; ++k) {
        switch (kind) {
            case PrimitiveKind::Points: out.push_back(k); break;
            case PrimitiveKind::LineList:
            case PrimitiveKind::IndexedLineList: line(2 * k, 2 * k + 1); break;
            case PrimitiveKind::LineStrip:
            case PrimitiveKind::IndexedLineStrip: line(k, k + 1); break;
            case PrimitiveKind::TriangleList:
            case PrimitiveKind::IndexedTriangleList2:
                triangle(at(3 * k), at(3 * k + 1), at(3 * k + 2));
                break;
            // Four words are stepped over per triangle and the fourth is no corner. The list {0,
            // 1, 2, 0x700, 3, 9, 4, 0, 8, 7, 6, 0x100} therefore yields {0, 1, 2} and {8, 7, 6},
            // the middle triangle being lost to its 9.
            case PrimitiveKind::IndexedTriangleList: triangle(at(4 * k), at(4 * k + 1), at(4 * k + 2)); break;
            case PrimitiveKind::TriangleStrip:
            case PrimitiveKind::IndexedTriangleStrip:
                // Odd triangles swap their last two corners so that the winding stays the same
                // along the strip: triangle 0 is {0, 1, 2}, triangle 1 is {1, 3, 2}. The first
                // corner stays in place.
                if (k % 2 == 0)
                    triangle(at(k), at(k + 1), at(k + 2));
                else
                    triangle(at(k), at(k + 2), at(k + 1));
                break;
            case PrimitiveKind::TriangleFan:
            // The hub comes last, so triangle 0 of a plain fan is {1, 2, 0}. The order matters,
            // because the tests compare whole sequences and the wireframe edges follow it.
            case PrimitiveKind::IndexedTriangleFan: triangle(at(k + 1), at(k + 2), at(0)); break;
        }
    }
    return out;
}

// One draw for the tests that go through every kind. The expected output is not stored but worked
// out by Expand from these same fields.
struct DrawerCase {
    PrimitiveKind kind;
    ULONG cVertices;
    // The number asked for, not the number that survives: the triangle list of eight vertices asks
    // for three and gets two.
    ULONG cPrimitives;
    // The values must fit 16 bits, because the same list is also narrowed to words.
    std::vector<DWORD> indices;  // 9 and above name no vertex
};

// The indexed strip also holds a triangle with a repeated corner, {1, 1, 4}, which must be
// submitted like any other. Its last two triangles touch index 9 and vanish. The indexed fan keeps
// only its first and last triangles, {8, 7, 4} and {6, 5, 4}, as the two between them use 65535.
const DrawerCase kDrawerCases[] = {
    {PrimitiveKind::Points, 7, 7, {}},
    {PrimitiveKind::LineList, 8, 4, {}},
    {PrimitiveKind::LineList, 7, 4, {}},  // the last line lacks its end
    {PrimitiveKind::LineStrip, 6, 5, {}},
    {PrimitiveKind::IndexedLineList, 9, 3, {0, 8, 3, 12, 30000, 2}},
    {PrimitiveKind::IndexedLineStrip, 9, 4, {5, 1, 9, 4, 0}},
    {PrimitiveKind::TriangleList, 9, 3, {}},
    {PrimitiveKind::TriangleList, 8, 3, {}},
    {PrimitiveKind::TriangleStrip, 7, 5, {}},
    {PrimitiveKind::TriangleFan, 7, 5, {}},
    {PrimitiveKind::IndexedTriangleList, 9, 3, {0, 1, 2, 0x700, 3, 9, 4, 0, 8, 7, 6, 0x100}},
    {PrimitiveKind::IndexedTriangleList2, 9, 4, {8, 1, 2, 3, 4, 5, 6, 7, 9, 2, 0, 5}},
    {PrimitiveKind::IndexedTriangleStrip, 9, 5, {3, 1, 4, 1, 5, 9, 2}},
    {PrimitiveKind::IndexedTriangleFan, 9, 4, {4, 8, 7, 65535, 6, 5}},
};

TEST(HostDrawers, SubmitThePrimitivesOfAPlainExpansion) {
    HostDrawing drawing;
    Random random{51};
    for (const DrawerCase& test : kDrawerCases) {
        for (const IndexWidth width : {IndexWidth::Bits16, IndexWidth::Bits32}) {
            const bool bIndexed = ShapeOf(test.kind).bIndexed;
            // The width has no meaning without indices, so plain kinds run once.
            if (!bIndexed && width == IndexWidth::Bits32) continue;
            SCOPED_TRACE(testing::Message{} << "kind " << static_cast<int>(test.kind) << ", index bytes "
                                            << static_cast<int>(width));
            const std::vector<ScreenVertex> vertices = NumberedVertices(test.cVertices, &random);
            const std::vector<WORD> narrow(test.indices.begin(), test.indices.end());
            const void* const pvIndices = !bIndexed ? nullptr
                                          : width == IndexWidth::Bits16
                                              ? static_cast<const void*>(narrow.data())
                                              : test.indices.data();
            drawing.recorder.Clear();
            // On the x87 a set mask bit silences an exception, so clearing the bits gives the
            // caller a control word that differs from the one used for drawing. A drawer that
            // forgot to restore it would then be caught.
            const WORD wControl = x87::ControlWord() & ~x87::kMaskAllExceptions;
            x87::SetControlWord(wControl);
            drawing.Draw(test.kind, vertices, test.cPrimitives, pvIndices, width);
            EXPECT_EQ(x87::ControlWord(), wControl);
            // Masked again as soon as the restored word has been checked, so that the
            // floating-point work of the checks and of the next case cannot trap.
            x87::SetControlWord(wControl | x87::kMaskAllExceptions);

            const PrimitiveClass primitiveClass = ShapeOf(test.kind).primitiveClass;
            const ULONG cSlot = primitiveClass == PrimitiveClass::Points  ? 1
                                : primitiveClass == PrimitiveClass::Lines ? 2
                                                                          : 3;
            // The first argument is the size of a slot, the second how many of its vertices to
            // take. Here each slot is full, so both are the same; filled points take one out of
            // three.
            const std::vector<HwVertex> sent = drawing.recorder.SlotVertices(cSlot, cSlot);
            std::vector<ULONG> sources;
            for (const HwVertex& vertex : sent) {
                const ULONG iSource = NumberOf(vertex);
                // A fatal check, because the number is used as an index into the source vertices
                // on the next lines.
                ASSERT_LT(iSource, test.cVertices);
                // Colour and position must come from the same source vertex; comparing the numbers
                // alone would miss a drawer that mixed them up.
                EXPECT_EQ(vertex.x, vertices[iSource].x);
                EXPECT_EQ(vertex.y, vertices[iSource].y);
                sources.push_back(iSource);
            }
            EXPECT_EQ(sources, Expand(test.kind, test.cPrimitives, test.indices, test.cVertices));
            // No case is large enough to need a second chunk, so a batch must go out in one piece.
            // None at all passes here, as the comparison of the sources already catches lost
            // output.
            EXPECT_LE(drawing.recorder.Submissions().size(), 1u);

            // Single precision with all exceptions masked; triangles round toward zero, lines and points to
            // nearest.
            const WORD wRounding = primitiveClass == PrimitiveClass::Triangles ? 0x0C00 : 0x0000;
            // The mask 0x0F00 clears precision, bits 8 and 9, and rounding, bits 10 and 11; zero
            // precision means single. A caller's 0x0300 in that field thus becomes 0x0C00 for
            // triangles and 0 for lines and points.
            for (const WORD wDrawing : drawing.recorder.ControlWords())
                EXPECT_EQ(wDrawing, (wControl & ~0x0F00) | wRounding | x87::kMaskAllExceptions);
        }
    }
}

TEST(HostDrawers, DrawNothingWithoutVerticesOrWorkAreas) {
    HostDrawing drawing;
    const std::vector<WORD> indices(16, 0);
    const std::vector<D3DHAL_DP2POINTS> runs = {{4, 0}, {0, 2}};
    for (const DrawerCase& test : kDrawerCases) {
        // The primitive count stays as the case has it while there are no vertices, so even index
        // 0 names a missing one. Sixteen indices cover the longest case, which reads twelve.
        drawing.Draw(test.kind, {}, test.cPrimitives, ShapeOf(test.kind).bIndexed ? indices.data() : nullptr);
    }
    SwTnLDrawPoints(drawing.Context(), runs, nullptr, 0);
    EXPECT_TRUE(drawing.recorder.Submissions().empty());

    Random random{52};
    const auto vertices = NumberedVertices(9, &random);
    SwTnLBatch& batch = drawing.Context().sw.batch;
    // The vertices below are valid, so only this flag can keep the draws from submitting. It is
    // put back before the rig is torn down.
    const bool bReady = std::exchange(batch.bReady, false);
    drawing.Draw(PrimitiveKind::TriangleList, vertices, 3);
    SwTnLDrawPoints(drawing.Context(), runs, reinterpret_cast<const BYTE*>(vertices.data()), 9);
    batch.bReady = bReady;
    EXPECT_TRUE(drawing.recorder.Submissions().empty());
}

TEST(HostDrawers, ClampPointRunsToTheVertices) {
    HostDrawing drawing;
    Random random{53};
    const auto vertices = NumberedVertices(6, &random);
    // Counts first, then starts.
    drawing.rig.Send(
        Commands{}.Command(D3DDP2OP_POINTS, D3DHAL_DP2POINTS{2, 1}, D3DHAL_DP2POINTS{0, 3},
                           D3DHAL_DP2POINTS{3, 5}, D3DHAL_DP2POINTS{9, 40}, D3DHAL_DP2POINTS{2, 3}),
        {D3DFVF_TLVERTEX, vertices});

    std::vector<ULONG> sources;
    for (const HwVertex& vertex : drawing.recorder.SlotVertices(1, 1)) sources.push_back(NumberOf(vertex));
    // Of six vertices, {2, 1} gives 1 and 2, {0, 3} nothing and {2, 3} gives 3 and 4. The runs {3,
    // 5} and {9, 40}, which pass the end, leave just two points between them, both on vertex 5.
    EXPECT_EQ(sources, (std::vector<ULONG>{1, 2, 5, 5, 3, 4}));
}

// The edges as pairs of vertex numbers, in the order sent.
std::vector<std::pair<ULONG, ULONG>> SentEdges(const SetupVertexRecorder& recorder) {
    std::vector<std::pair<ULONG, ULONG>> edges;
    // A wireframe edge takes a slot of three vertices like a triangle, but its first two already
    // name both ends, so the third is ignored.
    for (const auto& slot : recorder.Slots(3)) edges.emplace_back(NumberOf(slot[0]), NumberOf(slot[1]));
    return edges;
}

TEST(HostDrawers, ShowTheEdgesThatTheFlagsAsk) {
    using Edges = std::vector<std::pair<ULONG, ULONG>>;
    Random random{54};
    const auto vertices = NumberedVertices(6, &random);
    struct Case {
        Commands draw;
        Edges edges;
    };
    // Edge n of a triangle starts at its nth corner: the second flag of {0, 1, 2} shows {1, 2},
    // the third of {2, 3, 4} shows {4, 2}. For the inline fan bit 0 is {0, 1} and bit 5 closes
    // with {5, 0}, so 0x15, bits 0, 2 and 4, shows every other edge. Each triangle goes as {1, 2,
    // 0}, which puts {1, 2} ahead of {0, 1}. The plain fan has no flags and shows its spokes, the
    // shared one twice.
    const Case cases[] = {
        {Commands{}.DrawEdgedTriangles({{0, 1, 2, 0}, {3, 4, 5, D3DTRIFLAG_EDGEENABLETRIANGLE}}),
         {{3, 4}, {4, 5}, {5, 3}}},
        {Commands{}.DrawEdgedTriangles(
             {{0, 1, 2, D3DTRIFLAG_EDGEENABLE2}, {2, 3, 4, D3DTRIFLAG_EDGEENABLE3}}),
         {{1, 2}, {4, 2}}},
        // The outline of a fan, numbered from the edge out of its hub; the spokes inside never show.
        {Commands{}.DrawInlineFan(vertices, 0x3F), {{1, 2}, {0, 1}, {2, 3}, {3, 4}, {4, 5}, {5, 0}}},
        {Commands{}.DrawInlineFan(vertices, 0x15), {{0, 1}, {2, 3}, {4, 5}}},
        {Commands{}.Draw(D3DPT_TRIANGLEFAN, 2), {{1, 2}, {2, 0}, {0, 1}, {2, 3}, {3, 0}, {0, 2}}},
    };
    for (const Case& test : cases) {
        HostDrawing drawing;
        drawing.rig.Send(Commands{}.State(D3DRENDERSTATE_FILLMODE, D3DFILL_WIREFRAME));
        drawing.rig.Send(test.draw, {D3DFVF_TLVERTEX, vertices});
        EXPECT_EQ(SentEdges(drawing.recorder), test.edges);
        // The inline fan's treatment of edges must not outlive its draw, or it would reach the
        // next fan too.
        EXPECT_FALSE(drawing.Context().sw.pipe.bFanEdgeFlags);
    }
}

TEST(HostDrawers, FillPointsWithEachCornerOfEachTriangle) {
    Random random{55};
    const auto vertices = NumberedVertices(4, &random);
    for (const DWORD level : {kDirectX7Level, kDirectX8Level}) {
        HostDrawing drawing;
        drawing.rig.Send(Commands{}.States(
            {{D3DRENDERSTATE_FILLMODE, D3DFILL_POINT}, {D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT}}));
        // Written after the states are sent and before the draw, so that the draw runs at exactly
        // this level.
        drawing.Context().dwInterfaceLevel = level;
        drawing.Draw(PrimitiveKind::TriangleStrip, vertices, 2);

        std::vector<ULONG> sources;
        // A filled point also takes a slot of three vertices, of which only the first is looked
        // at. Two triangles give six such slots.
        for (const HwVertex& vertex : drawing.recorder.SlotVertices(3, 1)) {
            sources.push_back(NumberOf(vertex));
            if (level < kDirectX8Level) {
                // The size of a point travels in the r component of the first texture unit.
                EXPECT_EQ(vertex.aUnit[0].r, 1.0f);
            }
        }
        // From DirectX 8 on each point has its own colours, even when flat shaded; before, the first
        // vertex's colour serves the whole triangle.
        const std::vector<ULONG> expected = level >= kDirectX8Level ? std::vector<ULONG>{0, 1, 2, 1, 3, 2}
                                                                    : std::vector<ULONG>{0, 0, 0, 1, 1, 1};
        EXPECT_EQ(sources, expected) << "level " << level;

        // And flat triangles drawn afterwards are flat again.
        drawing.recorder.Clear();
        drawing.Context().dwInterfaceLevel = kDirectX7Level;
        drawing.rig.Send(Commands{}.State(D3DRENDERSTATE_FILLMODE, D3DFILL_SOLID));
        // The list starts at vertex 1, so its triangle is {1, 2, 3}, and flat shading gives all
        // three corners the colour of vertex 1. Coming after the point fill, this shows that
        // colours taken per corner do not linger.
        drawing.rig.Send(Commands{}.Draw(D3DPT_TRIANGLELIST, 1, 1), {D3DFVF_TLVERTEX, vertices});
        sources.clear();
        for (const HwVertex& vertex : drawing.recorder.SlotVertices(3, 3))
            sources.push_back(NumberOf(vertex));
        EXPECT_EQ(sources, (std::vector<ULONG>{1, 1, 1}));
    }
}

// Back faces go by the sign bit of the area, so that a degenerate triangle's zero counts on one side.
TEST(HostDrawers, CullByTheSignOfTheArea) {
    // Clockwise on the screen, counter-clockwise, then areas of +0 and -0.
    const std::vector<ScreenVertex> vertices = {
        {.x = 0, .y = 0, .diffuse = 0}, {.x = 10, .y = 0, .diffuse = 0}, {.x = 0, .y = 10, .diffuse = 0},
        {.x = 0, .y = 0, .diffuse = 1}, {.x = 0, .y = 10, .diffuse = 1}, {.x = 10, .y = 0, .diffuse = 1},
        {.x = 4, .y = 4, .diffuse = 2}, {.x = 4, .y = 4, .diffuse = 2},  {.x = 4, .y = 4, .diffuse = 2},
        {.x = 5, .y = 5, .diffuse = 3}, {.x = 5, .y = 8, .diffuse = 3},  {.x = 5, .y = 2, .diffuse = 3},
    };
    // The last triangle has three corners on one vertical line. With edges taken from its first
    // corner the area is 0 × -3 - 3 × 0, which is -0, so it goes with the counter-clockwise one.
    // The single-point triangle gives +0 and goes with the clockwise one. Without culling both are
    // still submitted.
    const std::pair<DWORD, std::vector<ULONG>> cases[] = {
        {D3DCULL_NONE, {0, 1, 2, 3}},
        {D3DCULL_CW, {1, 3}},
        {D3DCULL_CCW, {0, 2}},
    };
    for (const auto& [dwCullMode, drawn] : cases) {
        HostDrawing drawing;
        drawing.rig.Send(Commands{}.State(D3DRENDERSTATE_CULLMODE, dwCullMode));
        drawing.rig.Send(Commands{}.Draw(D3DPT_TRIANGLELIST, 4), {D3DFVF_TLVERTEX, vertices});
        std::vector<ULONG> sent;
        // All three corners share one number, so the first names the triangle whatever the corner
        // order.
        for (const auto& slot : drawing.recorder.Slots(3)) sent.push_back(NumberOf(slot[0]));
        EXPECT_EQ(sent, drawn) << "cull mode " << dwCullMode;
    }
}

// The point list turns the size of each point off when scaling has no coefficients, and sends points of one
// pixel then; the points of DrawPrimitives2 keep their sizes. Both leave the bit as they found it.
TEST(HostDrawers, SizePointsAndGiveTheSizeBitBack) {
    HostDrawing drawing;
    Random random{57};
    const auto vertices = NumberedVertices(3, &random);
    const std::vector<D3DHAL_DP2POINTS> runs = {{3, 0}};
    D3DContext& ctx = drawing.Context();
    // Reads the sizes and clears the recorder, so each call answers for the draws since the last
    // one.
    const auto sizes = [&] {
        std::vector<float> out;
        for (const HwVertex& vertex : drawing.recorder.SlotVertices(1, 1)) out.push_back(vertex.aUnit[0].r);
        drawing.recorder.Clear();
        return out;
    };
    // The fill mode decides whether the size bit is set before drawing, so the two rounds check
    // that it is given back both when set and when clear.
    for (const bool bFillsPoints : {false, true}) {
        drawing.rig.Send(
            Commands{}.State(D3DRENDERSTATE_FILLMODE, bFillsPoints ? D3DFILL_POINT : D3DFILL_SOLID));
        drawing.rig.Send(Commands{}
                             .FloatState(D3DRS_POINTSIZE, 3)
                             .FloatState(D3DRS_POINTSIZE_MIN, 1)
                             .FloatState(D3DRS_POINTSIZE_MAX, 64)
                             .State(D3DRS_POINTSCALEENABLE, TRUE)
                             .FloatState(D3DRS_POINTSCALE_A, 0.25f)
                             .FloatState(D3DRS_POINTSCALE_B, 0)
                             .FloatState(D3DRS_POINTSCALE_C, 0));
        ctx.dwInterfaceLevel = kDirectX8Level;
        const auto sizeBit = [&] { return (ctx.sw.params.dwVertexOps & vertex_op::kPointSize) != 0; };
        EXPECT_EQ(sizeBit(), bFillsPoints);

        // 3 × 32 rows × √(1 / 0.25), under the maximum.
        drawing.Draw(PrimitiveKind::Points, vertices, 3);
        // The computed size is 3 × 32 × 2 = 192, which the maximum cuts to 64.
        EXPECT_EQ(sizes(), std::vector<float>(3, 64));
        drawing.rig.Send(Commands{}.FloatState(D3DRS_POINTSIZE, 0.5f));
        // The level is written again after each batch of states, so the draw does not depend on
        // what sending them leaves there.
        ctx.dwInterfaceLevel = kDirectX8Level;
        drawing.Draw(PrimitiveKind::Points, vertices, 3);
        // Now 0.5 × 32 × 2 = 32 lies between the limits and comes through unchanged.
        EXPECT_EQ(sizes(), std::vector<float>(3, 32));

        // B and C are zero already, so this takes the last coefficient away.
        drawing.rig.Send(Commands{}.FloatState(D3DRS_POINTSCALE_A, 0));
        ctx.dwInterfaceLevel = kDirectX8Level;
        drawing.Draw(PrimitiveKind::Points, vertices, 3);
        EXPECT_EQ(sizes(), std::vector<float>(3, 1));
        EXPECT_EQ(sizeBit(), bFillsPoints);

        SelectPrimitiveMode(ctx, PrimitiveClass::Points);
        SwTnLDrawPoints(ctx, runs, reinterpret_cast<const BYTE*>(vertices.data()), 3);
        // The same state that gave one pixel above now gives the maximum: the scale divides by the
        // root of a zero sum, and the limit of 64 catches the result.
        EXPECT_EQ(sizes(), std::vector<float>(3, 64)) << "no coefficient makes points as large as can be";
        EXPECT_EQ(sizeBit(), bFillsPoints);
        ctx.dwInterfaceLevel = kDirectX7Level;
    }
}

// Each triangle, wireframe edge and filled point takes a slot of three vertices, each line one of two and
// each point one; a chunk is changed when 16 more of the largest would not fit.
TEST(HostDrawers, CostWhatTheirSlotsTakeAndSubmitOncePerPassAndChunk) {
    struct Case {
        PrimitiveKind kind;
        DWORD fillMode;
        ULONG cVertices;
        ULONG cPrimitives;
        int cDwordsEach;
        int cPerChunk;
    };
    const Case cases[] = {
        {PrimitiveKind::TriangleStrip, D3DFILL_SOLID, 2002, 2000, 42, 765},
        {PrimitiveKind::TriangleList, D3DFILL_WIREFRAME, 1200, 400, 3 * 42, 245},
        {PrimitiveKind::TriangleFan, D3DFILL_POINT, 402, 400, 3 * 42, 245},
        {PrimitiveKind::LineStrip, D3DFILL_SOLID, 3001, 3000, 28, 1155},
        {PrimitiveKind::Points, D3DFILL_SOLID, 5000, 5000, 14, 2325},
    };
    Random random{56};
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message{} << "kind " << static_cast<int>(test.kind));
        HostDrawing drawing;
        drawing.rig.Send(Commands{}.State(D3DRENDERSTATE_FILLMODE, test.fillMode));
        UseVertexFormat(drawing.Context(), D3DFVF_TLVERTEX);
        const auto vertices = NumberedVertices(test.cVertices, &random);
        // Read after the vertices are built and just before the draw, so that the later comparison
        // covers the drawing alone.
        const int cAllocations = drawing.rig.counters.allocations;
        drawing.Draw(test.kind, vertices, test.cPrimitives);

        const auto& submissions = drawing.recorder.Submissions();
        EXPECT_EQ(drawing.recorder.DwordCount(), test.cDwordsEach * static_cast<int>(test.cPrimitives));
        const int cFull = static_cast<int>(test.cPrimitives) / test.cPerChunk;
        ASSERT_GE(submissions.size(), 2u);
        // For the strip 2000 / 765 gives two full chunks, so three or four submissions are
        // allowed: the first may begin in a chunk that is partly used, and the last holds the
        // rest.
        EXPECT_LE(static_cast<int>(submissions.size()), cFull + 2);
        EXPECT_GE(static_cast<int>(submissions.size()), cFull + 1);
        // A chunk that the drawer started from its beginning is filled to the stated count.
        for (std::size_t i = 1; i + 1 < submissions.size(); ++i)
            EXPECT_EQ(static_cast<int>(submissions[i].size()), test.cDwordsEach * test.cPerChunk) << i;
        EXPECT_EQ(drawing.rig.counters.allocations, cAllocations);
    }
}

// The work areas hold 65,536 records: longer lists, strips and point lists go in pieces, with strips cut
// after an even triangle so that the winding goes on.
TEST(HostDrawers, DrawBatchesBeyondTheWorkAreasInPieces) {
    struct Case {
        PrimitiveKind kind;
        ULONG cVertices;
        ULONG cPrimitives;
        ULONG cSlot;
    };
    // Each case just passes 65,536 vertices. That number is no multiple of three, so a piece of
    // the list can hold at most 21,845 whole triangles, and a cut at the limit itself would split
    // one.
    const Case cases[] = {
        {PrimitiveKind::TriangleList, 66000, 22000, 3},
        {PrimitiveKind::TriangleStrip, 66002, 66000, 3},
        {PrimitiveKind::LineStrip, 66001, 66000, 2},
        {PrimitiveKind::Points, 66000, 66000, 1},
    };
    HostDrawing drawing;
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message{} << "kind " << static_cast<int>(test.kind));
        const auto vertices = NumberedVertices(test.cVertices, nullptr);
        drawing.recorder.Clear();
        drawing.Draw(test.kind, vertices, test.cPrimitives);

        std::vector<ULONG> sources;
        for (const HwVertex& vertex : drawing.recorder.SlotVertices(test.cSlot, test.cSlot))
            sources.push_back(NumberOf(vertex));
        EXPECT_TRUE(sources == Expand(test.kind, test.cPrimitives, {}, test.cVertices));
        // Expand leaves out primitives that lack vertices, so equal sequences alone could both be
        // short; the count shows that nothing was dropped.
        EXPECT_EQ(sources.size(), test.cPrimitives * test.cSlot);
    }

    // Runs of points keep their order, wherever they start.
    const auto vertices = NumberedVertices(70000, nullptr);
    // The first and third runs cross vertex 65,536, while the second and fourth jump back. Starts
    // are 16-bit, so higher vertices are reached only through the count: 65533 with five points
    // ends at 65537.
    const std::vector<D3DHAL_DP2POINTS> runs = {{5, 65533}, {3, 10}, {2, 65535}, {4, 65000}};
    drawing.recorder.Clear();
    SelectPrimitiveMode(drawing.Context(), PrimitiveClass::Points);
    SwTnLDrawPoints(drawing.Context(), runs, reinterpret_cast<const BYTE*>(vertices.data()), 70000);
    std::vector<ULONG> sources;
    for (const HwVertex& vertex : drawing.recorder.SlotVertices(1, 1)) sources.push_back(NumberOf(vertex));
    EXPECT_EQ(sources, (std::vector<ULONG>{65533, 65534, 65535, 65536, 65537, 10, 11, 12, 65535, 65536, 65000,
                                           65001, 65002, 65003}));
}

}  // namespace
