// Drawing through the vertex engine while the pipeline builder runs out of room and starts afresh, and with
// the programs of every level.
#include <memory>
#include <set>

#include "d3d/context.h"
#include "tests/support/d3d_rig.h"
#include "vertex_engine/caches.h"
#include "vertex_engine/composition.h"
#include "vertex_engine/instance_record.h"
#include "vertex_engine/pipeline.h"

namespace {

using sim::Commands;

struct ModelVertex {
    float x, y, z;
    D3DCOLOR diffuse;
};

// Each corner has a colour of its own, so that a program that mixes up its outputs shows. The model's
// corners go through the default identity transforms.
constexpr D3DCOLOR kCornerColours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
constexpr ModelVertex kModelQuad[] = {{-0.8f, 0.8f, 0.5f, kCornerColours[0]},
                                      {0.8f, 0.8f, 0.5f, kCornerColours[1]},
                                      {-0.8f, -0.8f, 0.5f, kCornerColours[2]},
                                      {0.8f, -0.8f, 0.5f, kCornerColours[3]}};

ScreenQuad GradientQuad(const RECTL& area) {
    ScreenQuad quad{area};
    for (int corner = 0; corner < 4; ++corner) quad.corners[corner].diffuse = kCornerColours[corner];
    return quad;
}

// Fills the state cache with keys that differ from the given one in a field that no stage reads, until
// not even one more fits.
void FillStates(const SoftPipeClient& client, const StateKey& like) {
    std::span<const ULONG> program;
    for (ULONG serial = 1; serial < 1000; ++serial) {
        StateKey key = like;
        SetShaderSerial(key, serial);
        if (SP_GetPipeline(client, key, program) == 14) return;
    }
    ADD_FAILURE() << "the builder never ran out of room";
}

class VertexEngineDrawing : public testing::Test {
protected:
    VertexEngineDrawing() { ctx.bSwTnL = false; }

    sim::Bitmap Draw(const sim::Vertices& vertices) {
        const sim::ChipTrace& trace = rig.chip.StartTrace();
        rig.Send(Commands{}
                     .State(D3DRENDERSTATE_LIGHTING, FALSE)
                     .Viewport(rig.Bounds())
                     .Clear({}, {rig.Bounds()})
                     .Draw(D3DPT_TRIANGLESTRIP, 2),
                 vertices);
        rig.chip.RunUntilIdle();
        EXPECT_EQ(trace.transformed.size(), 2u) << "the vertex engine ran the triangles";
        sim::Bitmap pixels = rig.Pixels();
        EXPECT_NE(pixels.Get(5, 5), pixels.Get(26, 26)) << "the corners' colours are drawn";
        return pixels;
    }

    const StateKey& DrawnKey() const { return ctx.ve.bVeTnL ? ctx.ve.keyA : ctx.ve.keyB; }

    D3DRig rig{{.pipeline = Pipeline::VertexEngine}};
    D3DContext& ctx = rig.Context();
};

TEST_F(VertexEngineDrawing, StaysRightWhenTheBuilderMustStartAfresh) {
    const ScreenQuad screenQuad = GradientQuad({2, 3, 27, 29});
    for (const sim::Vertices& vertices :
         {sim::Vertices{screenQuad}, {D3DFVF_XYZ | D3DFVF_DIFFUSE, kModelQuad}}) {
        SCOPED_TRACE(vertices.format);
        const sim::Bitmap expected = Draw(vertices);
        const SoftPipeGlobal& instance = *ctx.spClient.pInstance;

        // Empty and then full, so that the next request finds no room for the state that is drawn.
        SP_ResetPipelines(ctx.spClient);
        FillStates(ctx.spClient, DrawnKey());
        ctx.ve.dwVeDirty |= upload::kProgram;
        EXPECT_TRUE(Draw(vertices) == expected);
        EXPECT_EQ(instance.StateCache.iFreeBlock, CacheHalf::kFirstNode + 21 + 139)
            << "the state that was drawn is the only one after the reset";

        // And again from emptied caches, with the program placed where others lay.
        SP_ResetPipelines(ctx.spClient);
        ctx.ve.dwVeDirty |= upload::kProgram;
        EXPECT_TRUE(Draw(vertices) == expected);
    }
}

// A transform stage of each level, stored ahead of the state, is the one that the state then runs.
TEST_F(VertexEngineDrawing, StaysRightAtEveryLevel) {
    const sim::Vertices vertices{D3DFVF_XYZ | D3DFVF_DIFFUSE, kModelQuad};
    const sim::Bitmap expected = Draw(vertices);
    const auto scratch = std::make_unique<CompositionScratch>();
    std::set<ULONG> lengths;
    for (ULONG level = 0; level <= kLastLevel; ++level) {
        SCOPED_TRACE(level);
        SP_ResetPipelines(ctx.spClient);
        ClearScratch(*scratch);
        const SubKey subKey = SP_MakeSubKey(RecordKind::TransformStage, DrawnKey(), level);
        const Composite* const stage =
            SP_ComposeStage(*scratch, {SP_IndexedTable(), nullptr, false}, subKey, level);
        ASSERT_NE(stage, nullptr);
        lengths.insert(stage->wCodeDwords);
        const CachedRecord* const stored = SP_FindOrStoreRecord(ctx.spClient, *stage, nullptr);
        ASSERT_NE(stored, nullptr);
        ASSERT_EQ(stored->dwLevel, level);

        ctx.ve.dwVeDirty |= upload::kProgram;
        EXPECT_TRUE(Draw(vertices) == expected);
        const MicrocodeLabel* const triangle = SP_FindLabel(stored->Labels(), label::kTriangle);
        ASSERT_NE(triangle, nullptr);
        ASSERT_NE(triangle->wWord, kNoWord);
        EXPECT_EQ(SP_LookupState(ctx.spClient, DrawnKey())->layout[label::kTriangle],
                  stored->CodeAddress() + 4 * triangle->wWord);
    }
    EXPECT_GT(lengths.size(), 1u) << "the levels leave out different parts";
}

}  // namespace
