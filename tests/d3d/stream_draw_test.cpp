// The draws of DirectX 8: from the stream, in every form the commands have, against the same mesh drawn by
// the commands of DirectX 7; and the records that name anything outside their buffers.
#include <algorithm>
#include <vector>

#include "d3d/context.h"
#include "sim/runtime/vs_assembler.h"
#include "tests/support/pictures.h"
#include "tests/support/stream_rig.h"
#include "vertex_engine/shader_record.h"

namespace {

using sim::Commands;

using MeshVertex = BandVertex;
constexpr DWORD kMeshFormat = kBandFormat;
// Byte offsets and stream strides below are built from this, so vertex n of a buffer starts at n *
// kStride.
constexpr DWORD kStride = sizeof(MeshVertex);

// Vertices that lie around the mesh in the buffers. Whatever reads one of them paints the whole target.
constexpr MeshVertex kJunk = {-4, 4, 0.5f, 0xFFFF00FF};
// The mesh starts at vertex 3 of a padded buffer, so a draw that ignores its base vertex or byte
// offset reads junk first and shows it.
constexpr DWORD kJunkBefore = 3;
constexpr DWORD kJunkAfter = 3;

// Puts `before` copies of 0xFFFF, which is 65535 in either width, ahead of the indices. The padded
// buffers hold only 16 vertices, so a draw that ignores its start index names vertices far outside
// them.
template <typename Index>
std::vector<Index> WithJunkIndices(std::vector<Index> indices, DWORD before) {
    indices.insert(indices.begin(), before, Index{0xFFFF});
    return indices;
}

// Mesh vertex i ends up at position i + kJunkBefore. With the fixture's 10 vertices the result
// holds 3 + 10 + 3 = 16, a total on which the limits in SkipARecordThatReachesOutsideItsBuffers
// depend.
std::vector<MeshVertex> Padded(const std::vector<MeshVertex>& mesh) {
    std::vector<MeshVertex> padded(kJunkBefore, kJunk);
    padded.insert(padded.end(), mesh.begin(), mesh.end());
    padded.insert(padded.end(), kJunkAfter, kJunk);
    return padded;
}

// A shader that reads the mesh's vertices: the position and the colour of stream 0.
Commands CreateMeshShader(DWORD handle, const char* code) {
    // Failed assembly is reported by EXPECT, which lets the function still return commands; ASSERT
    // cannot be used in a function that returns a value.
    const sim::VsAssembly shader = sim::AssembleVertexShader(code);
    const sim::VsAssembly declaration =
        sim::AssembleVertexDeclaration("stream 0\n v0 float3\n v5 d3dcolor\n");
    EXPECT_TRUE(shader) << shader.error;
    EXPECT_TRUE(declaration) << declaration.error;
    return Commands{}.CreateShader(handle, declaration.tokens, shader.tokens);
}

// Runs its tests once for each pipeline. The members depend on their order: the buffer is made
// from the rig and from the padded vertices, so both must be declared before it, and it is
// destroyed before they are.
class StreamDraws : public testing::TestWithParam<Pipeline> {
protected:
    static constexpr DWORD kColumns = 5;
    // A strip of n vertices holds n - 2 triangles: 5 columns of 2 vertices make 10 vertices and 8
    // triangles. The form tables outside the class spell these numbers out, so they must change
    // along with kColumns.
    static constexpr DWORD kTriangles = 2 * kColumns - 2;
    static constexpr DWORD kVertices = 2 * kColumns;

    // The reference picture: the mesh is passed without junk, so the commands need no offset.
    sim::Picture DirectX7(const Commands& draw) { return rig.DirectX7(draw, {kMeshFormat, mesh}); }

    StreamRig rig{GetParam()};
    const std::vector<MeshVertex> mesh = Band(kColumns);
    const std::vector<MeshVertex> padded = Padded(mesh);
    // Holds the padded vertices, so a draw from it has to skip kJunkBefore vertices to reach the
    // mesh.
    sim::D3DBuffer ownVertices{rig.Direct3D(), {.format = kMeshFormat}, padded};
};

// Each form draws the mesh from the padded vertices, through a stream that the runtime binds.
struct StreamForm {
    const char* name;
    // Takes the index stride in bytes because the byte-offset form must turn a number of indices
    // into an offset. The other forms ignore it.
    Commands (*draw)(DWORD indexStride);
    // Selects the list picture as the reference, and makes the form run with both index widths
    // instead of one.
    bool indexed;
};

// The start index that skips this junk is 2 in either width, but the byte offset is 4 for WORD
// indices and 8 for DWORD indices.
constexpr DWORD kJunkIndices = 2;

// The 8 is the fixture's triangle count, which is protected there and cannot be named at this
// scope. Both forms start at the first mesh vertex, one by its number and the other by its offset
// in bytes.
const StreamForm kStripForms[] = {
    {"first vertex", [](DWORD) { return Commands{}.DrawStream(D3DPT_TRIANGLESTRIP, 8, kJunkBefore); }, false},
    {"byte offset",
     [](DWORD) {
         return Commands{}.DrawStream2({D3DPT_TRIANGLESTRIP, kJunkBefore * kStride, 8});
     },
     false},
};

// The 10 and 8 are the fixture's vertices and triangles. In the negative form the base is 3 - 5 =
// -2, so index 5 lands on vertex 3, the first of the mesh. Its start index, 2 + 24 = 26, skips the
// junk and the 8 * 3 indices of the unshifted list. The conversion to LONG keeps the subtraction
// signed.
const StreamForm kListForms[] = {
    {"base vertex",
     [](DWORD) {
         return Commands{}.DrawStreamIndexed({D3DPT_TRIANGLELIST, kJunkBefore, 0, 10, kJunkIndices, 8});
     },
     true},
    {"negative base vertex",
     [](DWORD) {
         // Indices from 5 on, which a base before the buffer's start brings back onto the mesh.
         return Commands{}.DrawStreamIndexed(
             {D3DPT_TRIANGLELIST, LONG{kJunkBefore} - 5, 5, 10, kJunkIndices + 24, 8});
     },
     true},
    {"byte offsets",
     [](DWORD stride) {
         // Here the base is in bytes from the start of the stream, and the start of the indices is
         // in bytes too, so the latter depends on the index width.
         return Commands{}.DrawStreamIndexed2(
             {D3DPT_TRIANGLELIST, LONG{kJunkBefore * kStride}, 0, 10, kJunkIndices * stride, 8});
     },
     true},
};

TEST_P(StreamDraws, DrawTheMeshOfTheDirectX7CommandsInEveryForm) {
    const sim::Picture strip = DirectX7(Commands{}.Draw(D3DPT_TRIANGLESTRIP, kTriangles));
    const sim::Picture list =
        DirectX7(Commands{}.DrawIndexed(D3DPT_TRIANGLELIST, ListOfStrip<WORD>(kTriangles)));
    // The strip and the list must give one picture before either can serve as the reference for
    // the forms of its kind.
    ASSERT_TRUE(SamePicture(strip, list));
    const sim::Picture background = rig.DirectX8({});
    std::size_t covered = 0;
    // Counts the pixels that the mesh changes. Without this check, forms that draw nothing would
    // match a reference that is itself empty.
    for (std::size_t i = 0; i < strip.pixels.size(); ++i) covered += strip.pixels[i] != background.pixels[i];
    ASSERT_GT(covered, strip.pixels.size() / 3) << "the mesh is culled or off the target";
    // The call's vertex offset counts in the driver's own buffer too, where the chip reads the vertices.
    EXPECT_TRUE(
        SamePicture(strip, rig.DirectX7(Commands{}.Draw(D3DPT_TRIANGLESTRIP, kTriangles),
                                        sim::Vertices{ownVertices, kVertices, kJunkBefore * kStride})));

    sim::D3DBuffer userVertices{
        rig.Direct3D(),
        {.format = kMeshFormat, .caps2 = DDSCAPS2_VERTEXBUFFER | DDSCAPS2_HINTDYNAMIC},
        padded};
    // These two checks keep the sources apart: if both buffers landed in the same kind of memory,
    // the system memory and own buffer cases would test the same path.
    ASSERT_TRUE(ownVertices.IsInDriverMemory());
    ASSERT_FALSE(userVertices.IsInDriverMemory());

    // The indices of both lists, behind junk, in one buffer of each width.
    auto indices16 = WithJunkIndices(ListOfStrip<WORD>(kTriangles), kJunkIndices);
    // The same list with its indices raised by 5, for the form with the negative base. The buffer
    // then holds 2 junk indices, 24 plain ones and 24 shifted ones.
    const auto shifted16 = ListOfStrip<WORD>(kTriangles, 5);
    indices16.insert(indices16.end(), shifted16.begin(), shifted16.end());
    auto indices32 = WithJunkIndices(ListOfStrip<DWORD>(kTriangles), kJunkIndices);
    const auto shifted32 = ListOfStrip<DWORD>(kTriangles, 5);
    indices32.insert(indices32.end(), shifted32.begin(), shifted32.end());
    sim::D3DBuffer buffer16{rig.Direct3D(), sim::kIndexBuffer, indices16};
    sim::D3DBuffer buffer32{rig.Direct3D(), sim::kIndexBuffer, indices32};

    // Only the user memory source passes vertices with the call. The other two leave them empty
    // and bind a buffer to the stream instead.
    struct Source {
        const char* name;
        Commands bind;
        sim::Vertices vertices;
    };
    const Source sources[] = {
        {"user memory", Commands{}.UserStream(kStride), sim::Vertices{kMeshFormat, padded}},
        {"system memory", Commands{}.Stream(userVertices, kStride), {}},
        {"own buffer", Commands{}.Stream(ownVertices, kStride), {}},
    };
    for (const Source& source : sources) {
        for (const DWORD indexStride : {sizeof(WORD), sizeof(DWORD)}) {
            // The bindings are copied first because the builder calls extend the object they are
            // made on, and the source is used again for the other index width.
            const Commands bind =
                Commands{source.bind}
                    .Shader(kMeshFormat)
                    .Indices(indexStride == sizeof(WORD) ? buffer16 : buffer32, indexStride);
            // The two tables differ in length, so they are wrapped in spans to share one type in
            // the list.
            for (const auto& forms :
                 {std::span<const StreamForm>{kStripForms}, std::span<const StreamForm>{kListForms}}) {
                for (const StreamForm& form : forms) {
                    // Forms without indices do not depend on the index width, so they run only
                    // once. That makes 2 + 3 * 2 = 8 pictures for a source.
                    if (!form.indexed && indexStride != sizeof(WORD)) continue;
                    SCOPED_TRACE(testing::Message()
                                 << source.name << ", " << form.name << ", " << indexStride);
                    const sim::Picture picture = rig.DirectX8(
                        Commands{bind}.AppendAll(form.draw(indexStride).Bytes()), source.vertices);
                    EXPECT_TRUE(SamePicture(form.indexed ? list : strip, picture));
                }
            }
        }
    }
}

// A shader that passes the vertex on, as the default identity transforms do, draws the same mesh, with
// indices of either width: on the engine, and on the host when it also writes a texture set beyond the
// engine's two, which the texture stages at their defaults leave unread.
TEST_P(StreamDraws, DrawTheMeshThroughAShaderThatPassesItOn) {
    const sim::Picture strip = DirectX7(Commands{}.Draw(D3DPT_TRIANGLESTRIP, kTriangles));
    const sim::Picture list =
        DirectX7(Commands{}.DrawIndexed(D3DPT_TRIANGLELIST, ListOfStrip<WORD>(kTriangles)));
    sim::D3DBuffer indices16{rig.Direct3D(), sim::kIndexBuffer, ListOfStrip<WORD>(kTriangles)};
    sim::D3DBuffer indices32{rig.Direct3D(), sim::kIndexBuffer, ListOfStrip<DWORD>(kTriangles)};
    // The index buffers of this test carry no junk, so the start index is 0. Only the vertices are
    // padded, which the base of 3 skips.
    const D3DHAL_DP2DRAWINDEXEDPRIMITIVE draw{D3DPT_TRIANGLELIST, kJunkBefore, 0, kVertices, 0, kTriangles};

    // The flag tells whether the shader is expected to run on the engine. Writing oT2 or oT7 is
    // what moves the other two to the host.
    const std::pair<const char*, bool> shaders[] = {
        {"vs.1.1\n mov oPos, v0\n mov oD0, v5\n", true},
        {"vs.1.1\n mov oPos, v0\n mov oD0, v5\n mov oT2, v0\n", false},
        {"vs.1.1\n mov oPos, v0\n mov oD0, v5\n mov oT7, v0\n", false},
    };
    // Gives the shaders the handles 1, 3 and 5, so that none is created under a handle already
    // taken in the same context.
    DWORD cShaders = 0;
    for (const auto& [text, bOnEngine] : shaders) {
        SCOPED_TRACE(text);
        // An even handle names a vertex format, which would draw by the fixed functions.
        const DWORD kShader = 2 * cShaders++ + 1;
        const Commands bound =
            Commands{CreateMeshShader(kShader, text)}.Shader(kShader).Stream(ownVertices, kStride);
        EXPECT_TRUE(SamePicture(
            strip, rig.DirectX8(Commands{bound}.DrawStream(D3DPT_TRIANGLESTRIP, kTriangles, kJunkBefore)),
            1));
        // The shader stays current after the picture is drawn, so the context can be asked which
        // path it took. The pointer is checked first because the next line follows it.
        ASSERT_NE(rig.Context().shaders.pCurrentShader, nullptr);
        EXPECT_EQ(rig.Context().shaders.pCurrentShader->IsOnEngine(), bOnEngine);

        for (const auto& [buffer, stride] :
             {std::pair{&indices16, sizeof(WORD)}, std::pair{&indices32, sizeof(DWORD)}}) {
            SCOPED_TRACE(stride);
            // The shader is only selected here, as the strip draw above has already created it.
            // These draws must therefore come after that one.
            const Commands commands =
                Commands{}.Shader(kShader).Stream(ownVertices, kStride).Indices(*buffer, stride);
            EXPECT_TRUE(SamePicture(list, rig.DirectX8(Commands{commands}.DrawStreamIndexed(draw)), 1));
        }
    }
}

// Two textures read the sets that their stages name from a shader's vertex on the host, one beyond the
// engine's two among them.
TEST_P(StreamDraws, FetchTheSetsThatTheStagesNameFromAShaderOnTheHost) {
    constexpr DWORD kShader = 1;
    const sim::SurfaceChain texture = rig.Direct3D().CreateTexture({4, 4});
    // Stage 1 is told to read set 5, while stage 0 is left at its default, set 0. The shader fills
    // set 0 from c0 and set 5 from the position, so the two cannot be mistaken for each other.
    const Commands bound =
        Commands{
            CreateMeshShader(kShader, "vs.1.1\n mov oPos, v0\n mov oD0, v5\n mov oT0, c0\n mov oT5, v0\n")}
            .Shader(kShader)
            .Stream(ownVertices, kStride)
            .Texture(0, *texture)
            .Texture(1, *texture)
            .ColorOp(0, D3DTOP_MODULATE)
            .ColorOp(1, D3DTOP_MODULATE)
            .StageState(1, D3DTSS_TEXCOORDINDEX, 5);
    // The trace must start before the draw, since the checks below read what the draw leaves in
    // it.
    const sim::ChipTrace& trace = rig.chip.StartTrace();
    rig.DirectX8(Commands{bound}.DrawStream(D3DPT_TRIANGLESTRIP, kTriangles, kJunkBefore));
    ASSERT_FALSE(rig.Context().shaders.pCurrentShader->IsOnEngine());
    ASSERT_EQ(trace.transformed.size(), kTriangles);
    for (const std::vector<sim::TransformedVertex>& triangle : trace.transformed) {
        for (const sim::TransformedVertex& vertex : triangle) {
            // The transformed vertex keeps its coordinates by texture and not by set number, so
            // set 5 is found in slot 1, that of the stage that names it.
            const Vector4& set5 = vertex.texture[1];
            // The set must equal the position of some mesh vertex, whichever it is, so the check
            // does not depend on the order of the vertices. The fourth component is 1 because the
            // declaration supplies only three floats for v0.
            EXPECT_TRUE(std::ranges::any_of(mesh,
                                            [&](const MeshVertex& source) {
                                                return set5[0] == source.x && set5[1] == source.y &&
                                                       set5[2] == source.z && set5[3] == 1;
                                            }))
                << set5[0] << ", " << set5[1] << ", " << set5[2] << ", " << set5[3];
            // Nothing in this test sets c0, and the zeros expected here are its value as it
            // reached set 0.
            EXPECT_EQ(vertex.texture[0], (Vector4{0, 0, 0, 0}));
        }
    }
}

// The byte-offset forms draw by the fixed functions whatever shader is current, reading its handle as the
// vertex format; the same record in the vertex form goes through the shader, which paints the mesh black.
TEST_P(StreamDraws, DrawTheByteOffsetFormsByTheFixedFunctionsUnderAShader) {
    const sim::Picture strip = DirectX7(Commands{}.Draw(D3DPT_TRIANGLESTRIP, kTriangles));

    // The handle must serve both readings: bit 0 makes it odd, and so a shader, while the rest
    // still describes the mesh's vertices to the fixed functions.
    constexpr DWORD kShader = kMeshFormat | 1;
    rig.Send(CreateMeshShader(kShader, "vs.1.1\n mov oPos, v0\n mov oD0, c0\n"));
    const Commands bound = Commands{}.Shader(kShader).Stream(ownVertices, kStride);
    const sim::Picture shaded =
        rig.DirectX8(Commands{bound}.DrawStream(D3DPT_TRIANGLESTRIP, kTriangles, kJunkBefore));
    ASSERT_NE(rig.Context().shaders.pCurrentShader, nullptr);
    // The comparison at the end means something only if the shader's picture differs from the
    // fixed-function one. It must differ from the background too, or a shader that draws nothing
    // would pass for one that paints black.
    ASSERT_NE(shaded, strip) << "the shader does not show";
    ASSERT_NE(shaded, rig.DirectX8({})) << "the shader draws nothing";
    EXPECT_TRUE(SamePicture(strip, rig.DirectX8(Commands{bound}.DrawStream2(
                                       {D3DPT_TRIANGLESTRIP, kJunkBefore * kStride, kTriangles}))));
}

// Whatever a record names outside its buffers, or outside the range that it gives its indices, it draws
// nothing, and the call goes on.
TEST_P(StreamDraws, SkipARecordThatReachesOutsideItsBuffers) {
    const sim::Picture background = rig.DirectX8({});
    const std::vector<WORD> list = ListOfStrip<WORD>(kTriangles);
    // The last index becomes 10, one above the range 0 to 9. With the base of 3 it names vertex
    // 13, which is still inside the 16 of the buffer, so only the range check can reject the
    // record.
    std::vector<WORD> listAbove = list;
    listAbove.back() = kVertices;
    // The indices run from 1 to 10 and the first is then set to 0, below the range that starts at
    // 1. With the base of 2 it names vertex 2, again inside the buffer.
    std::vector<WORD> listBelow = ListOfStrip<WORD>(kTriangles, 1);
    listBelow.front() = 0;
    // Holds exactly the 24 indices of the list, without junk, so starting one index later already
    // runs past its end.
    sim::D3DBuffer indices{rig.Direct3D(), sim::kIndexBuffer, list};
    sim::D3DBuffer above{rig.Direct3D(), sim::kIndexBuffer, listAbove};
    sim::D3DBuffer below{rig.Direct3D(), sim::kIndexBuffer, listBelow};

    // The buffer has 16 vertices and the draw needs 10, so 6 is the last start that fits and 7
    // would need a 17th vertex.
    const DWORD lastStart = kJunkBefore + kJunkAfter + 1;  // one past the last start that fits
    struct Case {
        const char* name;
        Commands commands;
    };
    // Bindings outlive a call, so a case that starts from this sets the stream and format again,
    // whatever the case before it left behind.
    const Commands bound = Commands{}.Stream(ownVertices, kStride).Shader(kMeshFormat);
    // The primitive count is chosen to overflow: 0x55555556 * 3 is 2 to the power of 32 plus 2,
    // which in 32 bits leaves 2 vertices and would seem to fit. The other limits are missed
    // narrowly: a base of 7 needs 17 vertices, a base of -kStride begins one vertex too early, and
    // a start index of 1, or 2 bytes, needs 25 of the 24 indices.
    const Case cases[] = {
        {"first vertex", Commands{bound}.DrawStream(D3DPT_TRIANGLESTRIP, kTriangles, lastStart)},
        {"primitive count", Commands{bound}.DrawStream(D3DPT_TRIANGLELIST, 0x55555556, kJunkBefore)},
        {"byte offset", Commands{bound}.DrawStream2({D3DPT_TRIANGLESTRIP, lastStart * kStride, kTriangles})},
        {"unaligned offset",
         Commands{bound}.DrawStream2({D3DPT_TRIANGLESTRIP, kJunkBefore * kStride + 2, kTriangles})},
        {"no position", Commands{}
                            .Stream(ownVertices, kStride)
                            .Shader(D3DFVF_DIFFUSE)
                            .DrawStream(D3DPT_TRIANGLESTRIP, kTriangles, kJunkBefore)},
        {"no stream", Commands{}
                          .Stream({}, kStride)
                          .Shader(kMeshFormat)
                          .DrawStream(D3DPT_TRIANGLESTRIP, kTriangles, kJunkBefore)},
        {"no index buffer", Commands{bound}.Indices({}, 2).DrawStreamIndexed(
                                {D3DPT_TRIANGLELIST, kJunkBefore, 0, kVertices, 0, 8})},
        {"index stride", Commands{bound}
                             .Indices(indices, 3)
                             .DrawStreamIndexed({D3DPT_TRIANGLELIST, kJunkBefore, 0, kVertices, 0, 8})},
        {"index above the range", Commands{bound}.Indices(above, 2).DrawStreamIndexed(
                                      {D3DPT_TRIANGLELIST, kJunkBefore, 0, kVertices, 0, 8})},
        {"index below the range", Commands{bound}.Indices(below, 2).DrawStreamIndexed(
                                      {D3DPT_TRIANGLELIST, kJunkBefore - 1, 1, kVertices, 0, 8})},
        {"vertices past the buffer",
         Commands{bound}
             .Indices(indices, 2)
             .DrawStreamIndexed({D3DPT_TRIANGLELIST, kJunkBefore + kJunkAfter + 1, 0, kVertices, 0, 8})},
        {"vertices before the buffer",
         Commands{bound}
             .Indices(indices, 2)
             .DrawStreamIndexed2({D3DPT_TRIANGLELIST, -LONG{kStride}, 0, kVertices, 0, 8})},
        {"indices past the buffer",
         Commands{bound}
             .Indices(indices, 2)
             .DrawStreamIndexed({D3DPT_TRIANGLELIST, kJunkBefore, 0, kVertices, 1, 8})},
        {"index offset past the buffer",
         Commands{bound}
             .Indices(indices, 2)
             .DrawStreamIndexed2({D3DPT_TRIANGLELIST, LONG{kJunkBefore * kStride}, 0, kVertices, 2, 8})},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_TRUE(SamePicture(background, rig.DirectX8(test.commands)));
    }
}

// The runtime sends what is left of clipped triangles as fans, each with the edges that its clipping made
// hidden by its own flags. Flat shading gives every edge the colour of the fan's first vertex.
TEST_P(StreamDraws, OutlineEachClippedFanByItsOwnEdges) {
    constexpr D3DCOLOR kCornerColors[] = {0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF, 0xFF0000FF};
    // Swaps the last two corners, since the quad lists them in strip order and a fan needs them in
    // order around the outline. The four vertices make two triangles.
    const auto fanOf = [&](const RECTL& area) {
        const ScreenQuad quad{area};
        std::array fan{quad.corners[0], quad.corners[1], quad.corners[3], quad.corners[2]};
        for (std::size_t i = 0; i < fan.size(); ++i) fan[i].diffuse = kCornerColors[i];
        return fan;
    };
    const auto left = fanOf({2, 2, 14, 30});
    const auto right = fanOf({18, 2, 30, 30});
    // The two masks have no bit in common, 0101 against 1010, so a fan drawn with the flags of the
    // other one outlines different edges.
    constexpr DWORD kLeftEdges = 0x5;
    constexpr DWORD kRightEdges = 0xA;
    const auto wireframe = [](DWORD shadeMode) {
        return Commands{}
            .State(D3DRENDERSTATE_FILLMODE, D3DFILL_WIREFRAME)
            .State(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE)
            .State(D3DRENDERSTATE_SHADEMODE, shadeMode);
    };
    // Draws the reference with fans that carry their vertices in the command. The right fan's
    // flags are a parameter so that the checks below can show that they matter.
    const auto inlineFans = [&](DWORD shadeMode, DWORD rightEdges) {
        return rig.DirectX7(
            wireframe(shadeMode).DrawInlineFan(left, kLeftEdges).DrawInlineFan(right, rightEdges),
            {D3DFVF_TLVERTEX, left});
    };
    // If the flags or the shading made no visible difference, the comparison in the loop would
    // pass even when they were ignored.
    ASSERT_NE(inlineFans(D3DSHADE_GOURAUD, kRightEdges), inlineFans(D3DSHADE_GOURAUD, kLeftEdges))
        << "the flags do not show";
    ASSERT_NE(inlineFans(D3DSHADE_GOURAUD, kRightEdges), inlineFans(D3DSHADE_FLAT, kRightEdges))
        << "the shading does not show";

    // Both fans share one stream, the left in vertices 0 to 3 and the right from vertex 4 on,
    // which is why the second record starts at 4 * sizeof(ScreenVertex) bytes.
    std::vector<ScreenVertex> vertices(left.begin(), left.end());
    vertices.insert(vertices.end(), right.begin(), right.end());
    for (const DWORD shadeMode : {D3DSHADE_GOURAUD, D3DSHADE_FLAT}) {
        SCOPED_TRACE(shadeMode);
        // One command holds both records, so the flags and the first vertex have to be taken anew
        // for the second fan and not kept from the first.
        const Commands fans =
            wireframe(shadeMode)
                .Shader(D3DFVF_TLVERTEX)
                .UserStream(sizeof(ScreenVertex))
                .Command(D3DDP2OP_CLIPPEDTRIANGLEFAN, D3DHAL_CLIPPEDTRIANGLEFAN{0, kLeftEdges, 2},
                         D3DHAL_CLIPPEDTRIANGLEFAN{4 * sizeof(ScreenVertex), kRightEdges, 2});
        EXPECT_TRUE(
            SamePicture(inlineFans(shadeMode, kRightEdges), rig.DirectX8(fans, {D3DFVF_TLVERTEX, vertices})));
    }
}

INSTANTIATE_TEST_SUITE_P(, StreamDraws, testing::Values(Pipeline::Software, Pipeline::VertexEngine),
                         [](const auto& test) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must differ between the parameters.
                             return test.param == Pipeline::Software ? "Software" : "VertexEngine";
                         });

}  // namespace
