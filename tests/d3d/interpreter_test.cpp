// DrawPrimitives2 as a reader of command buffers: sizes, ranges, errors and the runtime's own commands.
#include <algorithm>
#include <cstring>
#include <optional>
#include <set>

#include "d3d/context.h"
#include "directdraw/surface_record.h"
#include "tests/support/d3d_rig.h"
#include "tests/support/random.h"

namespace {

using sim::Commands;
using sim::DrawResult;

// Feeds command buffers to the driver's DrawPrimitives2 through a D3DRig and checks the result
// code, the offset of the command that stopped the walk, the context's state and what the
// simulated chip fetched or drew. DirectX7Draws and OneOfEach supply well-formed commands that the
// tests send whole, cut short, doubled or mutated. The offset is the main tool: a command that
// must be refused is put behind the one under test, and the place of the stop tells how far the
// driver read. For mutated buffers the right places are not known beforehand, so WalkAsTheRuntime
// computes them from a second table of sizes in BytesAfterHeader, and ExpectStopAtACommand
// compares the two.
const ScreenQuad kQuad{{0, 0, 4, 4}};
// Must stay a number that neither the driver nor BytesAfterHeader knows: tests append it as an end
// marker, and NoteHolding is reached only through it.
constexpr DWORD kUnknownCommand = 65;
// A handle that must belong to no surface of the rig, so that a lookup of it fails.
constexpr DWORD kNoSurface = 999;

// The offset is that of the refused command's header, not of the byte at which reading failed. It
// counts from the start of the command buffer, so a call that begins at commandOffset 4 and fails
// at its first command gives 4.
constexpr DrawResult Unparsed(DWORD offset) {
    return {D3DERR_COMMAND_UNPARSED, offset};
}

// Gives 15 draws, each with an opcode of its own: four written out, six plain ones for the
// primitive types and five indexed ones. They need the four vertices of kQuad; sent without
// vertices, or with a format that cannot be read, each of them is refused.
std::vector<Commands> DirectX7Draws() {
    std::vector<Commands> draws = {
        Commands{}.DrawOldIndexedLines({0, 1, 2, 3}),
        Commands{}.DrawEdgedTriangles({{0, 1, 2, D3DTRIFLAG_EDGEENABLETRIANGLE}}),
        Commands{}.DrawInlineLines(kQuad.corners),
        Commands{}.DrawInlineFan(kQuad.corners),
    };
    for (DWORD type = D3DPT_POINTLIST; type <= D3DPT_TRIANGLEFAN; ++type) {
        draws.push_back(Commands{}.Draw(type, 1));
        // There is no command for indexed points, so the point list has the plain draw only.
        if (type == D3DPT_POINTLIST) continue;
        // Enough indices for two primitives, for example 4 for a triangle strip and 6 for a list.
        // Each is 1 and counts from a start vertex of 1, so it reaches vertex 2, inside the four
        // of kQuad.
        const std::vector<WORD> indices(sim::VertexCount(type, 2), 1);
        draws.push_back(Commands{}.DrawIndexed(type, indices, 1));
    }
    return draws;
}

// The surfaces and buffers whose handles the commands of OneOfEach carry. They are made from the
// rig's Direct3D, so an instance is declared after its rig and goes before it, and it must live as
// long as the commands are sent.
struct Resources {
    explicit Resources(D3DRig& rig)
        : texture{rig.Direct3D().CreateTexture({4, 4})},
          vertices{rig.Direct3D(), {D3DFVF_TLVERTEX}, kQuad.corners},
          indices{rig.Direct3D(), sim::kIndexBuffer, std::array<WORD, 4>{0, 1, 2, 3}} {}

    sim::SurfaceChain texture;
    sim::D3DBuffer vertices;
    // Four 16-bit indices, 8 bytes. The buffer copy in OneOfEach has it as both source and
    // destination, with ranges that overlap: bytes 2 to 5 go to bytes 0 to 3.
    sim::D3DBuffer indices;
};

// One of each command that the driver knows. All but the creation of a shader succeed.
std::vector<Commands> OneOfEach(D3DRig& rig, const Resources& own) {
    // Zero is not one of Direct3D's light types, so the zeroed light needs a type before it can be
    // sent.
    D3DLIGHT7 light{};
    light.dltType = D3DLIGHT_POINT;
    // The order counts when the commands are sent one after another to the same context: light 2
    // is created before its data is set, the palette is set before its entries, and streams and
    // indices are bound before the draws that read them. A new entry also changes the count of
    // opcodes that the first test expects.
    std::vector<Commands> all = {
        Commands{}.States({{D3DRENDERSTATE_ZENABLE, TRUE}, {D3DRENDERSTATE_FILLMODE, D3DFILL_SOLID}}),
        Commands{}.ColorOp(0, D3DTOP_MODULATE),
        Commands{}.Viewport(rig.Bounds()),
        Commands{}.WInfo(1, 10),
        Commands{}.ZRange(0, 1),
        Commands{}.Material({}),
        Commands{}.Transform(D3DTRANSFORMSTATE_VIEW, sim::kIdentity),
        Commands{}.ClipPlane(1, {0, 1, 0, 0}),
        Commands{}.CreateLight(2),
        Commands{}.LightData(2, light),
        Commands{}.StateSet(D3DHAL_STATESETEXECUTE, 1),
        Commands{}.SetPalette(1, *own.texture),
        Commands{}.UpdatePalette(1, 0, {1, 2, 3}),
        Commands{}.TexBlt(*own.texture, *own.texture, {0, 0, 1, 1}, {2, 2}),
        Commands{}.BufferBlt(own.indices, 0, own.indices, {2, 4}),
        Commands{}.RenderTarget(rig.Target(), *rig.Depth()),
        Commands{}.Clear({}, {{0, 0, 2, 2}, {2, 2, 4, 4}}),
        Commands{}.CreateShader(1, {1, 2}, {3, 4}),
        Commands{}.DeleteShader(1),
        Commands{}.Shader(D3DFVF_TLVERTEX),
        Commands{}.ShaderConstants(4, {{1, 2, 3, 4}, {5, 6, 7, 8}}),
        Commands{}.Stream(own.vertices, sizeof(ScreenVertex)),
        Commands{}.UserStream(sizeof(ScreenVertex)),
        Commands{}.Indices(own.indices, sizeof(WORD)),
        Commands{}.DrawStream(D3DPT_TRIANGLELIST, 1),
        Commands{}.DrawStreamIndexed({D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1}),
        Commands{}.DrawStream2({D3DPT_LINELIST, 0, 1}),
        Commands{}.DrawStreamIndexed2({D3DPT_LINELIST, 0, 0, 2, 0, 1}),
        Commands{}.DrawClippedFan({0, 0, 1}),
        Commands{}.Command(D3DDP2OP_CREATEPIXELSHADER, D3DHAL_DP2CREATEPIXELSHADER{1, 8}).Append(0.0),
        Commands{}.Command(D3DDP2OP_DELETEPIXELSHADER, 1),
        Commands{}.Command(D3DDP2OP_SETPIXELSHADER, 1),
        Commands{}
            .Command(D3DDP2OP_SETPIXELSHADERCONST, D3DHAL_DP2SETVERTEXSHADERCONST{0, 1})
            .Append(sim::Float4{}),
        Commands{}
            .Command(D3DDP2OP_DRAWRECTPATCH, D3DHAL_DP2DRAWRECTPATCH{1, 3})
            .Append(sim::Float4{})
            .Append(D3DRECTPATCH_INFO{}),
        Commands{}.Command(D3DDP2OP_VOLUMEBLT, D3DHAL_DP2VOLUMEBLT{}),
    };
    for (const Commands& draw : DirectX7Draws()) all.push_back(draw);
    return all;
}

// Builds a new buffer from the first bytes, which may end inside a command or a header. The size
// must not exceed that of the commands, since the span's first() has no defined result beyond its
// end; zero gives an empty buffer.
Commands Cut(const Commands& commands, DWORD size) {
    return Commands{}.AppendAll(commands.Bytes().first(size));
}

// Without a scene capture, so that the choice holds whatever the registry says.
void UseChipRoute(D3DRig& rig) {
    rig.Context().bSwTnL = false;
}

// Finds where the driver believes a command ends by putting an unknown one behind it: the refusal
// must come at exactly the command's size. A driver that took too few or too many bytes would stop
// elsewhere. Then the command is sent cut at many lengths, and no cut may pass.
TEST(DrawPrimitives2, EndsEachCommandWhereTheNextBeginsAndRefusesOneThatIsCutShort) {
    D3DRig rig;
    const Resources resources{rig};
    std::set<BYTE> operations;
    for (const Commands& command : OneOfEach(rig, resources)) {
        const BYTE operation = *operations.insert(command.Bytes()[0]).first;
        SCOPED_TRACE(+operation);
        // The creation of a vertex shader is refused itself, so the walk would never get to the
        // marker behind it. Its cuts are still tried below.
        if (operation != D3DDP2OP_CREATEVERTEXSHADER) {
            EXPECT_EQ(rig.Device().Send(Commands{command}.Header(kUnknownCommand, 0), kQuad),
                      Unparsed(command.Size()));
        }
        // Steps by three bytes, then one by one near the end, where an error of a few bytes in a
        // size would show. A command of 12 bytes is cut to 1, 4, 7, 10 and 11.
        for (DWORD size = 1; size < command.Size(); size += size + 4 < command.Size() ? 3 : 1) {
            const Commands cut = Commands{}.ZRange(0, 1).AppendAll(Cut(command, size).Bytes());
            EXPECT_EQ(rig.Device().Send(cut, kQuad, {.commandOffset = 8}), Unparsed(12)) << size << " bytes";
        }
    }
    // 35 commands written out in OneOfEach and 15 from DirectX7Draws. The set holds opcodes, so
    // the count also fails if two entries share one and another is thereby left untested.
    EXPECT_EQ(operations.size(), 50u);
}

TEST(DrawPrimitives2, SumsSizesWithoutOverflow) {
    D3DRig rig;
    // Each size comes to exactly 2^32, which is 0 in 32 bits: 0x80000000 + 0x80000000, 8 +
    // 0xFFFFFFF8 and 0x10000000 * 16. A sum in 32 bits would take the missing data for present and
    // let the command pass; in 64 bits it is far beyond the buffer.
    const Commands commands[] = {
        Commands{}.Command(D3DDP2OP_CREATEVERTEXSHADER,
                           D3DHAL_DP2CREATEVERTEXSHADER{1, 0x80000000, 0x80000000}),
        Commands{}.Command(D3DDP2OP_CREATEPIXELSHADER, D3DHAL_DP2CREATEPIXELSHADER{1, 0xFFFFFFF8}),
        Commands{}.Command(D3DDP2OP_SETVERTEXSHADERCONST, D3DHAL_DP2SETVERTEXSHADERCONST{0, 0x10000000}),
    };
    for (const Commands& command : commands) EXPECT_EQ(rig.Device().Send(command), Unparsed(0));
}

// A count of zero leaves nothing behind the header, and here the buffer ends there too. A handler
// that takes its first record without a look at the count would read past the end.
TEST(DrawPrimitives2, ReadsNoRecordOfACommandThatHasNone) {
    D3DRig rig;
    for (DWORD operation :
         {D3DDP2OP_VIEWPORTINFO, D3DDP2OP_WINFO, D3DDP2OP_ZRANGE, D3DDP2OP_SETMATERIAL, D3DDP2OP_CREATELIGHT,
          D3DDP2OP_SETRENDERTARGET, D3DDP2OP_SETCLIPPLANE, D3DDP2OP_SETVERTEXSHADER,
          D3DDP2OP_SETSTREAMSOURCEUM, D3DDP2OP_SETINDICES, D3DDP2OP_CLIPPEDTRIANGLEFAN}) {
        rig.Send(Commands{}.Header(operation, 0));
    }
}

// Each command carries two records with different values, so applying the second would show: WINFO
// has {2, 3} and then {4, 5}, and 2 and 3 must remain.
TEST(DrawPrimitives2, AppliesOnlyTheFirstRecordOfTheViewportRangesAndMaterial) {
    D3DRig rig;
    D3DMATERIAL7 first{}, second{};
    first.power = 3;
    second.power = 5;
    rig.Send(Commands{}
                 .Command(D3DDP2OP_VIEWPORTINFO, D3DHAL_DP2VIEWPORTINFO{1, 2, 3, 4},
                          D3DHAL_DP2VIEWPORTINFO{0, 0, 8, 8})
                 .Command(D3DDP2OP_WINFO, D3DHAL_DP2WINFO{2, 3}, D3DHAL_DP2WINFO{4, 5})
                 .Command(D3DDP2OP_ZRANGE, D3DHAL_DP2ZRANGE{0.25f, 0.5f}, D3DHAL_DP2ZRANGE{0, 1})
                 .Command(D3DDP2OP_SETMATERIAL, first, second));
    const TransformState& transforms = rig.Context().transforms;
    EXPECT_EQ(transforms.viewport, (D3DHAL_DP2VIEWPORTINFO{1, 2, 3, 4}));
    EXPECT_EQ(transforms.fWNear, 2);
    EXPECT_EQ(transforms.fWFar, 3);
    EXPECT_EQ(transforms.fMinZ, 0.25f);
    EXPECT_EQ(transforms.fMaxZ, 0.5f);
    EXPECT_EQ(transforms.material.power, 3);
}

// Planes and lights beyond what the context holds are left out, and the records after them still count.
TEST(DrawPrimitives2, AppliesEveryPlaneLightAndTransformOfACommand) {
    D3DRig rig;
    D3DContext& ctx = rig.Context();
    // Cleared first, so that the bits found afterwards are those of this command alone.
    ctx.sw.state.dwClipPlaneDirty = 0;
    const D3DMATRIX scale = {{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}}};
    rig.Send(Commands{}
                 .Command(D3DDP2OP_SETCLIPPLANE, D3DHAL_DP2SETCLIPPLANE{6, {9, 9, 9, 9}},
                          D3DHAL_DP2SETCLIPPLANE{0, {1, 0, 0, 0}},
                          D3DHAL_DP2SETCLIPPLANE{0xFFFFFFFF, {9, 9, 9, 9}},
                          D3DHAL_DP2SETCLIPPLANE{5, {0, 0, 1, 2}})
                 .Command(D3DDP2OP_CREATELIGHT, D3DHAL_DP2CREATELIGHT{0xFFFFFFFF}, D3DHAL_DP2CREATELIGHT{3},
                          D3DHAL_DP2CREATELIGHT{9})
                 .Command(D3DDP2OP_SETTRANSFORM, D3DHAL_DP2SETTRANSFORM{D3DTRANSFORMSTATE_VIEW, scale},
                          D3DHAL_DP2SETTRANSFORM{D3DTRANSFORMSTATE_PROJECTION, scale}));

    const TransformState& transforms = ctx.transforms;
    EXPECT_EQ(transforms.afClipPlane[0], (Vector4{1, 0, 0, 0}));
    EXPECT_EQ(transforms.afClipPlane[5], (Vector4{0, 0, 1, 2}));
    EXPECT_EQ(ctx.sw.state.afClipPlane[5], (Vector4{0, 0, 1, 2}));
    // Bits 0 and 5, for planes 0 and 5: 1 | 0x20. The records for planes 6 and 0xFFFFFFFF leave no
    // bit behind.
    EXPECT_EQ(ctx.sw.state.dwClipPlaneDirty, 0x21u);
    // Light 9 must exist in both the context's lights and those of the software pipeline, although
    // a record with index 0xFFFFFFFF came first. A capacity of index + 1 would wrap to 0 for that
    // one, so it has to be turned away before any growth.
    EXPECT_GT(ctx.lights.dwLightCapacity, 9u);
    EXPECT_GT(ctx.sw.state.dwLightCapacity, 9u);
    for (DWORD type : {D3DTRANSFORMSTATE_VIEW, D3DTRANSFORMSTATE_PROJECTION}) {
        EXPECT_EQ(transforms.aMatrixSlots[type].m[0][0], 2) << type;
    }
}

TEST(DrawPrimitives2, HandsAnExecuteBufferTheRenderStatesBack) {
    D3DRig rig;
    // One entry for each render state from 0 to 95, indexed by the state's number, and a last one
    // as a guard that the driver must not touch.
    std::array<DWORD, 97> states;
    states.fill(0xDEADBEEF);
    EXPECT_EQ(rig.Device().Send(Commands{}.State(D3DRENDERSTATE_FOGCOLOR, 0x123456), {},
                                {.executeStates = states.data()}),
              sim::kDrawn);
    const DWORD* const mirror = rig.Context().rs.afRenderState;
    EXPECT_TRUE(std::equal(states.begin(), states.end() - 1, mirror));
    EXPECT_EQ(states[D3DRENDERSTATE_FOGCOLOR], 0x123456u);
    EXPECT_EQ(states.back(), 0xDEADBEEF) << "only the states up to the last of the stipple pattern";
}

TEST(DrawPrimitives2, TakesTheLastTargetAndStopsAtABadOne) {
    D3DRig rig;
    const D3DHAL_DP2SETRENDERTARGET good{rig.Target().Handle(), 0};
    const D3DHAL_DP2SETRENDERTARGET bad{kNoSurface, 0};
    const auto commands =
        Commands{}.Command(D3DDP2OP_SETRENDERTARGET, bad, good).Command(D3DDP2OP_SETRENDERTARGET, good, bad);
    // The first command holds the bad target before the good one and passes, as only its last
    // record counts. The second ends with the bad one and is refused at its own header: 8 for the
    // offset of the call, and 4 + 2 * 8 = 20 for the command before it.
    EXPECT_EQ(rig.Device().Send(commands, {}, {.commandOffset = 8}), (DrawResult{E_INVALIDARG, 8 + 20}));
    // The good target names no depth buffer, so the null record shows that the first command took
    // effect and that the refused one did not undo it.
    EXPECT_EQ(rig.Context().target.pZRecord, nullptr);
}

TEST(DrawPrimitives2, LeavesUnknownCommandsToTheRuntimeButNotTheBufferEnd) {
    D3DRig rig;
    const auto known = Commands{}.Command(D3DDP2OP_SETPRIORITY, std::array{1, 2});
    rig.Send(Commands{known}.ZRange(0, 1));
    // The command has 4 + 8 bytes and is cut to 8. Passing it to the runtime must not carry the
    // walk beyond the end of the buffer.
    EXPECT_EQ(rig.Device().Send(Cut(known, 8)), Unparsed(0));
    // Opcodes that the runtime's callback does not take either. The known command in front is
    // passed over, so the stop is 12 bytes behind the call's offset of 4.
    for (DWORD operation : {0u, 4u, D3DDP2OP_EXT, D3DDP2OP_DRAWTRIPATCH, kUnknownCommand, 255u}) {
        EXPECT_EQ(rig.Device().Send(Commands{known}.Header(operation, 0), {}, {.commandOffset = 4}),
                  Unparsed(4 + 12));
    }
    // Takes the runtime's callback away. The command that passed at the top of the test is now
    // refused, which shows that the callback was what let it through; this has to come last, since
    // the checks above need the callback.
    rig.DirectDraw().GetDriverInfo(GUID_D3DParseUnknownCommandCallback, nullptr, 0);
    EXPECT_EQ(rig.Device().Send(known), Unparsed(0));
}

// A plain draw takes 4 + 2 bytes, so the fan behind it starts at 6 and its edge flags at 10, off a
// DWORD boundary. The flags end at 14 and the vertices begin at 16, after two bytes of padding.
// The inline lines meet the same case without flags. A padding computed from the command's own
// start would move the end away from commands.Size().
TEST(DrawPrimitives2, AlignsInlineVerticesByTheirAddress) {
    D3DRig rig;
    const auto commands = Commands{}
                              .Draw(D3DPT_LINELIST, 1)
                              .DrawInlineFan(kQuad.corners, 5)
                              .Draw(D3DPT_LINELIST, 1)
                              .DrawInlineLines(kQuad.corners);
    EXPECT_EQ(rig.Device().Send(Commands{commands}.Header(kUnknownCommand, 0), kQuad),
              Unparsed(commands.Size()));
    EXPECT_EQ(rig.Context().dwImmEdgeFlags, 5u);
}

TEST(DrawPrimitives2, FailsARangeButOnlySkipsIndicesThatLeaveTheVertices) {
    D3DRig rig{{.pipeline = Pipeline::VertexEngine}};
    UseChipRoute(rig);
    for (DWORD type = D3DPT_POINTLIST; type <= D3DPT_TRIANGLEFAN; ++type) {
        SCOPED_TRACE(type);
        // The last start that still leaves room for one primitive among the four vertices: 3 for
        // points, 2 for lines, 1 for triangles. One further must be refused.
        const WORD lastStart = kQuad.corners.size() - sim::VertexCount(type, 1);
        rig.Send(Commands{}.Draw(type, 1, lastStart), kQuad);
        EXPECT_EQ(rig.Device().Send(Commands{}.Draw(type, 1, lastStart + 1), kQuad, {.commandOffset = 4}),
                  Unparsed(4));
        // The start is checked even when nothing is to be drawn: vertex 4 lies just behind the
        // last of the four.
        EXPECT_EQ(rig.Device().Send(Commands{}.Draw(type, 0, 4), kQuad), Unparsed(0));
        EXPECT_EQ(rig.Device().Send(Commands{}.Draw(type, 1)), Unparsed(0));
        if (type == D3DPT_POINTLIST) continue;

        // The draws above must be finished before the trace starts, or their primitives would be
        // counted against the indexed ones below.
        rig.chip.RunUntilIdle();
        const sim::ChipTrace& trace = rig.chip.StartTrace();
        // First index 0 with no vertices at all, then index 3 from a start vertex of 1, which is
        // vertex 4 of 0 to 3. Neither may put a primitive into the trace.
        std::vector<WORD> indices(sim::VertexCount(type, 1), 0);
        rig.Send(Commands{}.DrawIndexed(type, indices));
        indices.back() = 3;
        rig.Send(Commands{}.DrawIndexed(type, indices, 1), kQuad);
        rig.chip.RunUntilIdle();
        EXPECT_TRUE(trace.primitives.empty());
    }
}

TEST(DrawPrimitives2, DrawsNothingFromVerticesThatItCannotRead) {
    const auto expectRefusal = [](D3DRig& rig, DWORD format) {
        for (const Commands& draw : DirectX7Draws()) {
            const auto commands = Commands{}.ZRange(0, 1).AppendAll(draw.Bytes());
            EXPECT_EQ(rig.Device().Send(commands, {format, kQuad.corners}), Unparsed(12)) << +draw.Bytes()[0];
        }
    };
    {
        // A good draw comes first, so that the context has usable vertices from an earlier call;
        // the refusals show that a later call does not fall back on them.
        D3DRig rig;
        rig.Send(Commands{}.Draw(D3DPT_TRIANGLELIST, 1), kQuad);
        // A colour without a position.
        expectRefusal(rig, D3DFVF_DIFFUSE);
        // Nine sets of texture coordinates, one more than Direct3D's limit of eight.
        expectRefusal(rig, D3DFVF_XYZRHW | 9 << D3DFVF_TEXCOUNT_SHIFT);
    }
    // On a context of the DirectX 8 level these draws are refused even with the format that the
    // first rig could draw.
    D3DRig rig{{.level = kDirectX8Level}};
    expectRefusal(rig, D3DFVF_TLVERTEX);
}

// Lines are drawn with a combiner of their own, which the next state emission undoes.
TEST(DrawPrimitives2, LoadsTheLineCombinerBeforeEveryLineCommand) {
    constexpr std::uint32_t kLinePacket[] = {0x1515BFBE, 0x00600000, 0x00600000};
    const std::set<BYTE> lineOperations = {D3DDP2OP_INDEXEDLINELIST, D3DDP2OP_LINELIST,
                                           D3DDP2OP_LINESTRIP,       D3DDP2OP_INDEXEDLINESTRIP,
                                           D3DDP2OP_LINELIST_IMM,    D3DDP2OP_INDEXEDLINELIST2};
    for (Pipeline pipeline : {Pipeline::Software, Pipeline::VertexEngine}) {
        D3DRig rig{{.pipeline = pipeline}};
        if (pipeline == Pipeline::VertexEngine) UseChipRoute(rig);
        for (const Commands& draw : DirectX7Draws()) {
            const BYTE operation = draw.Bytes()[0];
            SCOPED_TRACE(+operation);
            rig.chip.RunUntilIdle();
            const sim::ChipTrace& trace = rig.chip.StartTrace();
            // With no state pending, a pixel bit found after the draws can only come from the
            // draws themselves.
            rig.Context().hw.dwHwDirty = 0;
            // The same draw twice in one call: two packets must appear, one for each line command,
            // so the second may not rely on the combiner that the first has loaded.
            rig.Send(Commands{draw}.AppendAll(draw.Bytes()), kQuad);
            rig.chip.RunUntilIdle();

            const bool bLines = lineOperations.contains(operation);
            std::span words{trace.fetched};
            int packets = 0;
            const auto next = [&] {
                return std::search(words.begin(), words.end(), std::begin(kLinePacket),
                                   std::end(kLinePacket));
            };
            for (auto found = next(); found != words.end(); found = next()) {
                ++packets;
                // Goes on behind the packet just found, so that each is counted once.
                words = {found + std::ssize(kLinePacket), words.end()};
            }
            EXPECT_EQ(packets, bLines ? 2 : 0);
            // The line command must leave the pixel state marked, or the next triangles would be
            // drawn with the combiner of the lines.
            EXPECT_EQ(rig.Context().hw.dwHwDirty & HWDIRTY_PIXEL, bLines ? HWDIRTY_PIXEL : 0u);
        }
    }
}

TEST(DrawPrimitives2, DrawsAndSetsStatesWithoutAllocatingOrAskingTheMiniport) {
    for (Pipeline pipeline : {Pipeline::Software, Pipeline::VertexEngine}) {
        D3DRig rig{{.pipeline = pipeline}};
        if (pipeline == Pipeline::VertexEngine) UseChipRoute(rig);
        Commands commands = Commands{}
                                .State(D3DRENDERSTATE_ZENABLE, FALSE)
                                .ColorOp(0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE)
                                .Viewport(rig.Bounds())
                                .ZRange(0, 1)
                                .Transform(D3DTRANSFORMSTATE_WORLD, sim::kIdentity)
                                .Material({})
                                .ClipPlane(0, {0, 0, 0, 1});
        for (const Commands& draw : DirectX7Draws()) commands.AppendAll(draw.Bytes());
        // The first pass may allocate whatever it needs to; the counters are cleared after it, so
        // only the repeated call has to do without.
        rig.Send(commands, kQuad);

        rig.counters = {};
        rig.Send(commands, kQuad);
        EXPECT_EQ(rig.counters.allocations, 0) << (pipeline == Pipeline::Software ? "software" : "chip");
        EXPECT_EQ(rig.counters.ioControls, 0);
    }
}

// The flags hide the edges that the runtime's clipping made; solid fill draws the triangles whatever they
// say.
TEST(DrawPrimitives2, OutlinesAnInlineFanByItsEdgeFlagsInWireframe) {
    struct Case {
        DWORD fill;
        DWORD edgeFlags;
        std::vector<std::size_t> corners;  // of each primitive
    };
    // The four corners make a fan of two triangles, so solid fill gives two primitives of three
    // corners. In wireframe each set bit gives one line of two corners: 0xF all four sides, 0x5
    // the two of bits 0 and 2, and 0 none. The diagonal between the triangles never appears.
    const Case cases[] = {
        {D3DFILL_SOLID, 0x0, {3, 3}},
        {D3DFILL_WIREFRAME, 0xF, {2, 2, 2, 2}},
        {D3DFILL_WIREFRAME, 0x5, {2, 2}},
        {D3DFILL_WIREFRAME, 0x0, {}},
    };
    D3DRig rig{{.pipeline = Pipeline::VertexEngine}};
    UseChipRoute(rig);
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message()
                     << "fill " << test.fill << ", edges 0x" << std::hex << test.edgeFlags);
        rig.chip.RunUntilIdle();
        const sim::ChipTrace& trace = rig.chip.StartTrace();
        rig.Send(Commands{}
                     .States({{D3DRENDERSTATE_FILLMODE, test.fill}, {D3DRENDERSTATE_CULLMODE, D3DCULL_NONE}})
                     .DrawInlineFan(kQuad.corners, test.edgeFlags));
        rig.chip.RunUntilIdle();
        std::vector<std::size_t> corners;
        for (const auto& primitive : trace.primitives) corners.push_back(primitive.size());
        EXPECT_EQ(corners, test.corners);
        EXPECT_EQ(rig.Context().dwImmEdgeFlags, test.edgeFlags);
    }
}

// The call's vertex offset counts on either route, whoever holds the buffer.
TEST(DrawPrimitives2, DrawsFromAVertexBufferAsFromUserMemory) {
    // The quad in front is larger and of another colour, so a draw that ignored the offset would
    // paint pixel (7, 7), which must keep the cleared colour.
    const ScreenQuad skipped{{0, 0, 8, 8}, 0xFFFF0000};
    const ScreenQuad drawn{{2, 2, 6, 6}, 0xFF00FF00};
    std::vector<ScreenVertex> both(skipped.corners.begin(), skipped.corners.end());
    both.insert(both.end(), drawn.corners.begin(), drawn.corners.end());
    for (Pipeline pipeline : {Pipeline::Software, Pipeline::VertexEngine}) {
        SCOPED_TRACE(pipeline == Pipeline::Software ? "software" : "vertex engine");
        D3DRig rig{{.pipeline = pipeline, .size = {8, 8}}};
        if (pipeline == Pipeline::VertexEngine) UseChipRoute(rig);
        sim::D3DBuffer buffer{rig.Direct3D(), {D3DFVF_TLVERTEX}, both};

        const auto clearAndDraw =
            Commands{}.Clear({.color = 0x0000FF}, {rig.Bounds()}).Draw(D3DPT_TRIANGLESTRIP, 2);
        rig.Send(clearAndDraw, drawn);
        const sim::Bitmap expected = rig.Pixels();
        EXPECT_EQ(expected.Get(3, 3), drawn.corners[0].diffuse);
        EXPECT_EQ(expected.Get(7, 7), 0x0000FFu);

        // Four vertices from the second quad on: the offset is in bytes, hence the factor of the
        // vertex size.
        rig.Send(clearAndDraw, {buffer, 4, 4 * sizeof(ScreenVertex)});
        EXPECT_EQ(rig.Pixels(), expected);
    }
}

// An empty call and one that stops at its first command both walk the buffer, and each must move
// the fence on. The target and the depth buffer carry the newest value, and the chip's own word
// reaches it once it is idle.
TEST(DrawPrimitives2, FencesEveryWalkAndNothingElse) {
    D3DRig rig;
    const ULONG& fence = rig.Shared().ulFenceCounter;
    const ULONG before = fence;
    rig.Send({});
    rig.Device().Send(Commands{}.Header(kUnknownCommand, 0));
    EXPECT_EQ(fence, before + 8);
    EXPECT_EQ(RecordOf(&rig.Target())->ulFenceStamp, fence);
    EXPECT_EQ(RecordOf(rig.Depth())->ulFenceStamp, fence);
    rig.chip.RunUntilIdle();
    EXPECT_EQ(ULONG{rig.Shared().ulFenceWord}, fence);

    // From here on the calls are refused before any walk: the first has no command buffer, the
    // second asks for vertices in user memory but its pointer is still zero. The offset of 64
    // makes the sum of both nonzero, so a check of the sum alone would miss it. The fence must
    // stay where it was.
    D3DNTHAL_DRAWPRIMITIVES2DATA data{};
    EXPECT_EQ(rig.Device().Send(data).code, E_INVALIDARG);
    sim::D3DBuffer commands{rig.Direct3D(), {.caps = DDSCAPS_SYSTEMMEMORY}, 4};
    data.lpDDCommands = &commands;
    data.dwFlags = D3DHALDP2_USERMEMVERTICES;
    data.dwVertexOffset = 64;
    EXPECT_EQ(rig.Device().Send(data).code, E_INVALIDARG);
    EXPECT_EQ(fence, before + 8);
}

// The chip can lose the vertex engine's start-up program, as on a mode change; the next call brings it back.
TEST(DrawPrimitives2, ReloadsTheStartUpProgramOnceTheChipHasLostIt) {
    constexpr std::uint32_t kFirstInstance[] = {0x0002008F, 1, 0};
    const std::vector<sim::RegisterWrite> kStartUp = {
        {Reg::VertexStartupPreset0, 1}, {Reg::VertexStartupPreset1, 0}, {Reg::ProgramMemorySetup, 1}};
    D3DRig rig{{.pipeline = Pipeline::VertexEngine}};
    ULONG& flCaps = rig.Pdev().pInfo->flCaps;
    // The order matters: the first pass clears the flag and expects the load to set it again, and
    // the second expects that nothing is loaded once the flag is set.
    for (const bool bLost : {true, false}) {
        SCOPED_TRACE(bLost ? "lost" : "kept");
        if (bLost) flCaps &= ~info_caps::kStartupProgramLoaded;
        rig.chip.RunUntilIdle();
        const sim::ChipTrace& trace = rig.chip.StartTrace();
        rig.Send({});
        rig.chip.RunUntilIdle();
        std::vector<sim::RegisterWrite> startUp;
        // Keeps the writes from the first preset to the setup register in their order, so a
        // further, missing or reordered write within that range fails the comparison.
        std::ranges::copy_if(trace.direct, std::back_inserter(startUp), [](const sim::RegisterWrite& write) {
            return write.reg >= Reg::VertexStartupPreset0 && write.reg <= Reg::ProgramMemorySetup;
        });
        EXPECT_EQ(startUp, bLost ? kStartUp : std::vector<sim::RegisterWrite>{});
        const auto& fetched = trace.fetched;
        const auto first =
            std::search(fetched.begin(), fetched.end(), std::begin(kFirstInstance), std::end(kFirstInstance));
        EXPECT_EQ(first == fetched.end(), !bLost);
        EXPECT_TRUE(flCaps & info_caps::kStartupProgramLoaded);
    }
    rig.Send(Commands{}.Draw(D3DPT_TRIANGLESTRIP, 2), kQuad);
    rig.chip.RunUntilIdle();
}

// What a command that only the runtime knows finds while the call runs.
struct Holding {
    ULONG engineLock;
    BOOL mirrorDrawing;
};
// These are globals because the callback is a plain function that gets only the command and the
// place for the next one. The test sets both pointers before it installs the callback.
std::vector<Holding> g_holdings;
const AdapterShared* g_pShared;
const MirrorRecord* g_pMirror;

// Records the lock and the mirror's mark in the middle of a call, then steps over the header
// alone. It therefore fits only commands with nothing behind the header; records would be taken
// for further commands.
HRESULT APIENTRY NoteHolding(void* command, void** next) {
    g_holdings.push_back({g_pShared->ulEngineLock, g_pMirror->bDrawing});
    *next = static_cast<BYTE*>(command) + sizeof(D3DHAL_DP2COMMAND);
    return DD_OK;
}

// While a video port runs, and while the head has a mirrored view, on every way out of the call.
TEST(DrawPrimitives2, HoldsTheEngineAndMarksTheMirrorUntilItReturns) {
    D3DRig rig;
    MirrorRecord mirror{};
    mirror.ppdev = &rig.Pdev();
    rig.Pdev().pMirrorState = &mirror;
    rig.Shared().bEngineLockInForce = TRUE;
    g_pShared = &rig.Shared();
    g_pMirror = &mirror;
    rig.DirectDraw().GetDriverInfo(GUID_D3DParseUnknownCommandCallback, reinterpret_cast<void*>(NoteHolding),
                                   0);

    const auto probe = Commands{}.Header(kUnknownCommand, 0);
    // The three ways out: a finished walk, a stop at three bytes that are too few for a header,
    // and a refusal before the walk. The first two each pass the unknown command once, which makes
    // the two holdings expected below; the third never gets to it.
    const std::pair<DrawResult, DrawResult> calls[] = {
        {rig.Device().Send(probe), sim::kDrawn},
        {rig.Device().Send(Commands{probe}.AppendBytes("cut", 3)), Unparsed(4)},
        {rig.Device().Send(D3DNTHAL_DRAWPRIMITIVES2DATA{}), {E_INVALIDARG, 0}},
    };
    for (const auto& [result, expected] : calls) EXPECT_EQ(result, expected);
    ASSERT_EQ(g_holdings.size(), 2u);
    for (const Holding& holding : g_holdings) {
        EXPECT_NE(holding.engineLock, 0u);
        EXPECT_TRUE(holding.mirrorDrawing);
    }
    EXPECT_EQ(rig.Shared().ulEngineLock + rig.Shared().ulMirrorLock, 0u);
    EXPECT_FALSE(mirror.bDrawing);
    EXPECT_TRUE(mirror.bDrawn);

    // The mirror record is a local declared after the rig and is destroyed before it, so the
    // device must let go of it here, or the rig's teardown would find a dangling pointer.
    rig.Shared().bEngineLockInForce = FALSE;
    rig.Pdev().pMirrorState = nullptr;
}

TEST(DrawPrimitives2, CopiesEveryByteOfABufferRangeThatFitsAndNoneOfAnother) {
    D3DRig rig{{.level = kDirectX8Level}};
    // The source has 8 bytes and the destination 12; a range is a start and a size. Only the first
    // copy fits, and exactly: 1 + 7 = 8 and 5 + 7 = 12. The next two go one byte too far, to 9 and
    // to 13. A start of 0xFFFFFFFF with two bytes would wrap to 1 in 32 bits. The last two name a
    // target that is no buffer and a handle that is no surface.
    sim::D3DBuffer from{rig.Direct3D(), sim::kIndexBuffer, std::string_view{"abcdefgh"}};
    sim::D3DBuffer to{rig.Direct3D(), {D3DFVF_XYZ}, std::string_view{"............"}};
    rig.Send(Commands{}
                 .BufferBlt(to, 5, from, {1, 7})
                 .BufferBlt(to, 0, from, {2, 7})
                 .BufferBlt(to, 6, from, {0, 7})
                 .BufferBlt(to, 0xFFFFFFFF, from, {0, 2})
                 .BufferBlt(to, 0, from, {0xFFFFFFFF, 2})
                 .BufferBlt(to, 0, rig.Target(), {0, 2})
                 .BufferBlt(kNoSurface, 0, from, {0, 2}));
    const std::span<BYTE> bytes = to.Access();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), ".....bcdefgh");
}

// The runtime's own layout of the commands, written out apart from the driver's table: the bytes that follow
// a command's header, which may be more than are left, or nothing for a command that no one knows.
// NOLINTNEXTLINE(readability-function-size): one case for each command, as the runtime lays them out
std::optional<ULONGLONG> BytesAfterHeader(std::span<const BYTE> buffer, DWORD start) {
    const DWORD body = start + 4;
    // The caller must have made sure that a whole header is there; with fewer than 4 bytes this
    // unsigned difference would wrap.
    const ULONGLONG left = buffer.size() - body;
    const ULONGLONG n = buffer[start + 2] | buffer[start + 3] << 8;
    const auto dwordAt = [&](ULONGLONG at) {
        DWORD value;
        std::memcpy(&value, &buffer[body + at], sizeof value);
        return value;
    };
    // Records of `head` bytes, each followed by as many as its fields say.
    const auto withTails = [&](ULONGLONG head, auto tailOf) {
        ULONGLONG at = 0;
        for (ULONGLONG i = 0; i < n; ++i) {
            // Gives a size that is too large instead of reading a head that is not there. The
            // caller sees that it does not fit. A tail beyond the end is caught the same way, at
            // the next record or by the final sum.
            if (at + head > left) return at + head;
            at += head + tailOf(at);
        }
        return at;
    };
    // The padding from the end of the header to the next DWORD: 2 for a body at offset 10, none at
    // 12. It counts from the start of the buffer, so it agrees with alignment by address only if
    // the buffer itself starts on a DWORD.
    const ULONGLONG toDword = (4 - body % 4) % 4;
    constexpr ULONGLONG kVertex = sizeof(ScreenVertex);
    switch (buffer[start]) {
        case D3DDP2OP_LINELIST:
        case D3DDP2OP_LINESTRIP:
        case D3DDP2OP_TRIANGLELIST:
        case D3DDP2OP_TRIANGLESTRIP:
        case D3DDP2OP_TRIANGLEFAN: return 2;
        case D3DDP2OP_INDEXEDLINESTRIP: return 2 + 2 * (n + 1);
        case D3DDP2OP_INDEXEDTRIANGLESTRIP:
        case D3DDP2OP_INDEXEDTRIANGLEFAN: return 2 + 2 * (n + 2);
        case D3DDP2OP_INDEXEDTRIANGLELIST2: return 2 + 6 * n;
        case D3DDP2OP_INDEXEDLINELIST2: return 2 + 4 * n;
        // The edge flags come first and the padding after them, so it is computed from body + 4.
        // With the body at 10 that is 4 + 2 bytes in front of the n + 2 vertices of n triangles.
        case D3DDP2OP_TRIANGLEFAN_IMM: return 4 + (4 - (body + 4) % 4) % 4 + (n + 2) * kVertex;
        case D3DDP2OP_LINELIST_IMM: return toDword + 2 * n * kVertex;
        case D3DDP2OP_CREATELIGHT:
        case D3DDP2OP_DELETEVERTEXSHADER:
        case D3DDP2OP_SETVERTEXSHADER:
        case D3DDP2OP_DELETEPIXELSHADER:
        case D3DDP2OP_SETPIXELSHADER:
        case D3DDP2OP_POINTS:
        case D3DDP2OP_INDEXEDLINELIST: return 4 * n;
        case D3DDP2OP_INDEXEDTRIANGLELIST:
        case D3DDP2OP_RENDERSTATE:
        case D3DDP2OP_TEXTURESTAGESTATE:
        case D3DDP2OP_WINFO:
        case D3DDP2OP_ZRANGE:
        case D3DDP2OP_SETRENDERTARGET:
        case D3DDP2OP_SETSTREAMSOURCEUM:
        case D3DDP2OP_SETINDICES:
        case D3DDP2OP_SETPRIORITY:
        case D3DDP2OP_SETTEXLOD: return 8 * n;
        case D3DDP2OP_SETPALETTE:
        case D3DDP2OP_STATESET:
        case D3DDP2OP_SETSTREAMSOURCE:
        case D3DDP2OP_DRAWPRIMITIVE:
        case D3DDP2OP_CLIPPEDTRIANGLEFAN:
        case D3DDP2OP_DRAWPRIMITIVE2: return 12 * n;
        case D3DDP2OP_VIEWPORTINFO: return 16 * n;
        case D3DDP2OP_SETCLIPPLANE: return 20 * n;
        case D3DDP2OP_DRAWINDEXEDPRIMITIVE:
        case D3DDP2OP_DRAWINDEXEDPRIMITIVE2:
        case D3DDP2OP_BUFFERBLT: return 24 * n;
        case D3DDP2OP_TEXBLT: return 36 * n;
        case D3DDP2OP_VOLUMEBLT: return 48 * n;
        case D3DDP2OP_SETMATERIAL:
        case D3DDP2OP_SETTRANSFORM: return 68 * n;
        // The fixed part is there once, whatever the number of rectangles.
        case D3DDP2OP_CLEAR: return 16 + 16 * n;
        // The header's count plays no part: the number of entries is the upper half of the second
        // DWORD. Three entries give 8 + 12 = 20 bytes. With fewer than 8 left the field cannot be
        // read, and 8 is already too much to fit.
        case D3DDP2OP_UPDATEPALETTE: return left < 8 ? 8 : 8 + 4 * ULONGLONG{dwordAt(4) >> 16};
        case D3DDP2OP_SETLIGHT:
            // Only records whose second field is 2 carry the light's data, the 104 bytes of a
            // D3DLIGHT7.
            return withTails(8, [&](ULONGLONG at) { return dwordAt(at + 4) == 2 ? 104 : 0; });
        case D3DDP2OP_CREATEVERTEXSHADER:
            // Widened before the addition, so that two halves of 0x80000000 do not sum to 0.
            return withTails(12, [&](ULONGLONG at) { return ULONGLONG{dwordAt(at + 4)} + dwordAt(at + 8); });
        case D3DDP2OP_CREATEPIXELSHADER: return withTails(8, [&](ULONGLONG at) { return dwordAt(at + 4); });
        case D3DDP2OP_SETVERTEXSHADERCONST:
        case D3DDP2OP_SETPIXELSHADERCONST:
            return withTails(8, [&](ULONGLONG at) { return 16 * ULONGLONG{dwordAt(at + 4)}; });
        case D3DDP2OP_DRAWRECTPATCH:
            return withTails(8, [&](ULONGLONG at) {
                // Each flag adds a part of its own. The patch in OneOfEach has both, 3, and so
                // takes 8 + 16 + 28 = 52 bytes.
                return (dwordAt(at + 4) & 1 ? 16 : 0) + (dwordAt(at + 4) & 2 ? 28 : 0);
            });
    }
    return std::nullopt;
}

// Where the commands begin, up to the end or to the first that does not fit or that no one knows.
struct CommandStarts {
    std::vector<DWORD> starts;
    bool bComplete = false;  // every command fits and is known
};

// Enters each start before it checks the command, so in an incomplete walk the last start is that
// of the command at fault. Every step takes at least the 4 bytes of a header, so the loop ends. An
// empty buffer is complete and has no starts.
CommandStarts WalkAsTheRuntime(std::span<const BYTE> buffer) {
    CommandStarts walk;
    for (DWORD at = 0; at < buffer.size();) {
        walk.starts.push_back(at);
        if (buffer.size() - at < sizeof(D3DHAL_DP2COMMAND)) return walk;
        const std::optional<ULONGLONG> body = BytesAfterHeader(buffer, at);
        if (!body || *body > buffer.size() - at - sizeof(D3DHAL_DP2COMMAND)) return walk;
        at += sizeof(D3DHAL_DP2COMMAND) + *body;
    }
    walk.bComplete = true;
    return walk;
}

// The driver may stop at any command, for a range or a state that it refuses, but never inside one, and never
// later than the runtime's own layout says; and only a whole buffer is reported as drawn.
void ExpectStopAtACommand(const Commands& commands, const DrawResult& result) {
    const CommandStarts walk = WalkAsTheRuntime(commands.Bytes());
    if (result == sim::kDrawn) {
        EXPECT_TRUE(walk.bComplete) << "a buffer that the runtime cannot walk was drawn";
        return;
    }
    EXPECT_TRUE(std::ranges::binary_search(walk.starts, result.errorOffset)) << result;
    // An incomplete walk has at least one start, so back() is valid here. Only at this last
    // command is the code fixed; at an earlier one the driver may have refused a state with a code
    // of its own.
    if (!walk.bComplete && result.errorOffset == walk.starts.back()) {
        EXPECT_EQ(result.code, D3DERR_COMMAND_UNPARSED);
    }
}

// Q770_ROUNDS makes it longer, and Q770_SEED gives other buffers.
TEST(DrawPrimitives2, SurvivesMutatedBuffers) {
    const int rounds = RoundsOfRun(150);
    // A fixed seed repeats the same buffers. Each rig keeps its state from round to round, so a
    // failure may depend on the rounds before it and not just on the buffer that shows it.
    Random random{5};
    int inputs = 0;
    for (const auto& [pipeline, level] : {std::pair{Pipeline::Software, kDirectX7Level},
                                          {Pipeline::VertexEngine, kDirectX7Level},
                                          {Pipeline::VertexEngine, kDirectX8Level}}) {
        D3DRig rig{{.pipeline = pipeline, .level = level, .size = {8, 8}}};
        const Resources resources{rig};
        std::vector<Commands> sound = OneOfEach(rig, resources);

        // Nothing tells the driver how long user memory is, so it has to believe this command's stride.
        std::erase_if(
            sound, [](const Commands& command) { return command.Bytes()[0] == D3DDP2OP_SETSTREAMSOURCEUM; });
        for (int round = 0; round < rounds; ++round) {
            Commands commands;
            for (int i = 0; i < 4; ++i) commands.AppendAll(random.Pick(sound).Bytes());
            const std::span<BYTE> bytes = commands.Bytes();
            // Changes one to three bytes, often to values at the edges of a range, so that
            // opcodes, counts, sizes and handles go wrong while most of the buffer stays walkable.
            for (int i = random.Between(1, 3); i > 0; --i)
                random.Pick(bytes) = random.OneOf({0u, 1u, 0x80u, 0xFFu, random.Next()});
            // The cut may leave nothing, which must count as drawn. The assignment replaces the
            // buffer that the span above points into, so the span must not be used after it.
            if (random.OneIn(4)) commands = Cut(commands, random.Between(0, commands.Size()));

            // Also through the replay, which walks a stretch twice.
            if (random.OneIn(3)) rig.Context().hw.dwModeWord |= mode_word::kThreeStageReplay;
            const ULONG fence = rig.Shared().ulFenceCounter;
            const DrawResult result = rig.Device().Send(commands, kQuad);
            ++inputs;
            SCOPED_TRACE(testing::Message() << "round " << round);
            ExpectStopAtACommand(commands, result);
            // Ends the run at the first bad buffer, while the round in the trace still names it.
            ASSERT_FALSE(HasFailure());
            // Even a refused buffer has been walked and must be fenced, and no replay may be left
            // open for the next call.
            ASSERT_GT(rig.Shared().ulFenceCounter, fence);
            ASSERT_EQ(rig.Context().replayWalk, ReplayWalk::None);
        }
        rig.chip.RunUntilIdle();
    }
    RecordProperty("inputs", inputs);
}

}  // namespace
