// One mesh large enough that every route splits it into many runs, drawn by the commands of DirectX 7, by
// those of DirectX 8 from the driver's own buffers through the fixed functions, and through a shader on the
// host that passes each vertex on: every way gives the same picture, with indices of either width.
#include <optional>
#include <vector>

#include "d3d/context.h"
#include "sim/runtime/vs_assembler.h"
#include "tests/support/d3d_rig.h"
#include "tests/support/pictures.h"
#include "vertex_engine/shader_record.h"

namespace {

using sim::Commands;

// D3DFVF_XYZ | D3DFVF_DIFFUSE, where the default identity transforms leave it: in clip space.
struct MeshVertex {
    // Position then colour is the order that the vertex format prescribes. The 16 bytes have no
    // padding, and kStride and the shader's declaration both rely on that layout.
    float x, y, z;
    D3DCOLOR diffuse;
};
constexpr DWORD kMeshFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE;
constexpr DWORD kStride = sizeof(MeshVertex);

// A grid whose every vertex has a colour of its own, so that a vertex taken from the wrong place shows.
constexpr int kCells = 24;
// 24 by 24 cells of two triangles make 1152 triangles, or 3456 indices into 625 vertices.
constexpr DWORD kTriangles = 2 * kCells * kCells;

// Goes row by row from the top left, kCells + 1 vertices to a row; GridIndices counts on this
// order.
std::vector<MeshVertex> GridVertices() {
    std::vector<MeshVertex> vertices;
    for (int row = 0; row <= kCells; ++row) {
        for (int column = 0; column <= kCells; ++column) {
            // The last row or column, 24, gives 0x20 + 216 = 248, so the mask never wraps and each
            // keeps a level of its own.
            const auto channel = [](int n) { return static_cast<DWORD>(0x20 + 9 * n) & 0xFF; };
            const DWORD blue = (column * 7 + row * 13) % 16 * 0x10;
            // The float factor comes first in each product, so the divisions by kCells are not
            // integer ones.
            vertices.push_back({-0.9f + 1.8f * column / kCells, 0.9f - 1.8f * row / kCells,
                                0.2f + 0.6f * (column + row) / (2 * kCells),
                                0xFF000000 | channel(column) << 16 | channel(row) << 8 | blue});
        }
    }
    return vertices;
}

std::vector<WORD> GridIndices() {
    std::vector<WORD> indices;
    // The largest index is 24 * 25 + 24 = 624, well within a WORD. The first cell becomes 0, 25, 1
    // and 1, 25, 26, two triangles that share a diagonal.
    const auto at = [](int column, int row) { return static_cast<WORD>(row * (kCells + 1) + column); };
    for (int row = 0; row < kCells; ++row) {
        for (int column = 0; column < kCells; ++column) {
            for (const WORD index : {at(column, row), at(column, row + 1), at(column + 1, row),
                                     at(column + 1, row), at(column, row + 1), at(column + 1, row + 1)})
                indices.push_back(index);
        }
    }
    return indices;
}

// Without lighting the vertex colours are drawn as they are, and without culling the winding of
// the triangles does not matter.
const sim::Commands kStates =
    Commands{}.State(D3DRENDERSTATE_LIGHTING, FALSE).State(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);

// Two devices take turns on one target: the rig's own at the DirectX 8 level and a DirectX 7 one
// made on first use. Each picture is returned by value before the next draw clears the target.
class MeshRoutes : public testing::TestWithParam<Pipeline> {
protected:
    MeshRoutes() { rig.Send(kStates); }

    // Precedes every draw, so that nothing left by an earlier route can stand in for triangles
    // that a later one misses.
    Commands Begin() {
        return Commands{}.Viewport(rig.Bounds()).Clear({.color = 0xFF102030}, {rig.Bounds()});
    }

    // The reference, from a device of the older level on the same target.
    sim::Picture DirectX7(const Commands& draw, const sim::Vertices& source) {
        // The second device needs the states and the start of a scene once, when it is made; later
        // calls reuse it.
        if (!directX7) {
            directX7.emplace(rig.Direct3D(), rig.Target(), rig.Depth(),
                             sim::DeviceOptions{.level = kDirectX7Level});
            EXPECT_EQ(directX7->Send(Commands{kStates}.BeginScene()), sim::kDrawn);
        }
        EXPECT_EQ(directX7->Send(Commands{Begin()}.AppendAll(draw.Bytes()), source), sim::kDrawn);
        return rig.Pixels().ToPicture();
    }

    sim::Picture DirectX8(const Commands& draw) {
        rig.Send(Commands{Begin()}.AppendAll(draw.Bytes()));
        return rig.Pixels().ToPicture();
    }

    // Declared before directX7, which is built on its target and depth buffer: members are
    // destroyed in reverse order, so the device goes first.
    D3DRig rig{{.pipeline = GetParam(), .level = kDirectX8Level, .size = {96, 96}}};
    std::optional<sim::D3DDevice> directX7;
    const std::vector<MeshVertex> vertices = GridVertices();
    const std::vector<WORD> indices = GridIndices();
};

TEST_P(MeshRoutes, DrawTheSamePictureByEveryRoute) {
    const sim::Picture indexed =
        DirectX7(Commands{}.DrawIndexed(D3DPT_TRIANGLELIST, indices), {kMeshFormat, vertices});
    // One vertex for each corner, for the draws without indices: vertices 0, 25, 1, 1, 25, 26 and
    // so on, 3456 in all.
    std::vector<MeshVertex> unrolled;
    for (const WORD index : indices) unrolled.push_back(vertices[index]);
    ASSERT_TRUE(SamePicture(
        indexed, DirectX7(Commands{}.Draw(D3DPT_TRIANGLELIST, kTriangles), {kMeshFormat, unrolled})));
    // No draw commands, so this is the bare clear. Blank pictures would agree by every route,
    // hence the count: the mesh spans 0.9 of each side, about 81% of the pixels, and must change
    // over half.
    const sim::Picture background = DirectX8({});
    std::size_t covered = 0;
    for (std::size_t i = 0; i < indexed.pixels.size(); ++i)
        covered += indexed.pixels[i] != background.pixels[i];
    ASSERT_GT(covered, indexed.pixels.size() / 2) << "the mesh is culled or off the target";

    // Writing a texture set beyond the vertex engine's keeps the shader on the host.
    const sim::VsAssembly shader =
        sim::AssembleVertexShader("vs.1.1\n mov oPos, v0\n mov oD0, v5\n mov oT2, v0\n");
    // Matches MeshVertex: the colour follows the three floats. A float3 input is filled up with w
    // = 1, so the shader's position equals that of the identity transforms.
    const sim::VsAssembly declaration =
        sim::AssembleVertexDeclaration("stream 0\n v0 float3\n v5 d3dcolor\n");
    ASSERT_TRUE(shader) << shader.error;
    ASSERT_TRUE(declaration) << declaration.error;
    // The same command selects a vertex format or a shader. Bit 0 is reserved in format codes and
    // clear in kMeshFormat, so an odd handle stands apart.
    constexpr DWORD kShader = 1;
    rig.Send(Commands{}.CreateShader(kShader, declaration.tokens, shader.tokens));

    sim::D3DBuffer ownVertices{rig.Direct3D(), {.format = kMeshFormat}, vertices};
    sim::D3DBuffer ownUnrolled{rig.Direct3D(), {.format = kMeshFormat}, unrolled};
    const std::vector<DWORD> wideIndices(indices.begin(), indices.end());
    sim::D3DBuffer indices16{rig.Direct3D(), sim::kIndexBuffer, indices};
    sim::D3DBuffer indices32{rig.Direct3D(), sim::kIndexBuffer, wideIndices};
    // Otherwise the draws below would not be reading from the driver's own buffers, which is the
    // route to be compared.
    ASSERT_TRUE(ownVertices.IsInDriverMemory() && ownUnrolled.IsInDriverMemory());

    // No base vertex, lowest index 0, all 625 vertices, from the first index on.
    const D3DHAL_DP2DRAWINDEXEDPRIMITIVE draw{
        D3DPT_TRIANGLELIST, 0, 0, static_cast<DWORD>(vertices.size()), 0, kTriangles};
    // The shader comes last, so it is still the current one for the checks after the loop.
    for (const DWORD handle : {kMeshFormat, kShader}) {
        SCOPED_TRACE(handle == kShader ? "shader" : "fixed functions");
        EXPECT_TRUE(SamePicture(indexed,
                                DirectX8(Commands{}
                                             .Shader(handle)
                                             .Stream(ownUnrolled, kStride)
                                             .DrawStream(D3DPT_TRIANGLELIST, kTriangles)),
                                1));
        for (const auto& [buffer, stride] :
             {std::pair{&indices16, sizeof(WORD)}, std::pair{&indices32, sizeof(DWORD)}}) {
            SCOPED_TRACE(stride);
            EXPECT_TRUE(SamePicture(indexed,
                                    DirectX8(Commands{}
                                                 .Shader(handle)
                                                 .Stream(ownVertices, kStride)
                                                 .Indices(*buffer, stride)
                                                 .DrawStreamIndexed(draw)),
                                    1));
        }
    }
    ASSERT_NE(rig.Context().shaders.pCurrentShader, nullptr);
    // Shows that the shader's pictures came from the host on either pipeline; on the engine they
    // could match without testing that route.
    EXPECT_FALSE(rig.Context().shaders.pCurrentShader->IsOnEngine());
}

INSTANTIATE_TEST_SUITE_P(, MeshRoutes, testing::Values(Pipeline::Software, Pipeline::VertexEngine),
                         [](const auto& row) {
                             return row.param == Pipeline::Software ? "Software" : "VertexEngine";
                         });

}  // namespace
