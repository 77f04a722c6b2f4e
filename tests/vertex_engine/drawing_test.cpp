// Drawing through the vertex engine while the pipeline builder runs out of room and starts afresh.
#include "d3d/context.h"
#include "tests/support/d3d_rig.h"
#include "vertex_engine/caches.h"
#include "vertex_engine/instance_record.h"
#include "vertex_engine/pipeline.h"

namespace {

using sim::Commands;

// Each corner has a colour of its own, so that a program that mixes up its outputs shows.
ScreenQuad GradientQuad(const RECTL& area) {
    ScreenQuad quad{area};
    const D3DCOLOR colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    for (int corner = 0; corner < 4; ++corner) quad.corners[corner].diffuse = colours[corner];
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

TEST(VertexEngineDrawing, StaysRightWhenTheBuilderMustStartAfresh) {
    D3DRig rig{{.pipeline = Pipeline::VertexEngine}};
    D3DContext& ctx = rig.Context();
    ctx.bSwTnL = false;
    const ScreenQuad quad = GradientQuad({2, 3, 27, 29});
    const auto draw = [&] {
        const sim::ChipTrace& trace = rig.chip.StartTrace();
        rig.Send(Commands{}.Clear({}, {rig.Bounds()}).Draw(D3DPT_TRIANGLESTRIP, 2), quad);
        rig.chip.RunUntilIdle();
        EXPECT_EQ(trace.transformed.size(), 2u) << "the vertex engine ran the triangles";
        return rig.Pixels();
    };
    const sim::Bitmap expected = draw();
    EXPECT_NE(expected.Get(4, 5), expected.Get(25, 27));
    const SoftPipeGlobal& instance = *ctx.spClient.pInstance;

    // Empty and then full, so that the next request finds no room for the state that is drawn.
    SP_ResetPipelines(ctx.spClient);
    FillStates(ctx.spClient, ctx.ve.bVeTnL ? ctx.ve.keyA : ctx.ve.keyB);
    ctx.ve.dwVeDirty |= upload::kProgram;
    EXPECT_TRUE(draw() == expected);
    EXPECT_EQ(instance.StateCache.iFreeBlock, CacheHalf::kFirstNode + 21 + 139)
        << "the state that was drawn is the only one after the reset";

    // And again from emptied caches, with the program placed where others lay.
    SP_ResetPipelines(ctx.spClient);
    ctx.ve.dwVeDirty |= upload::kProgram;
    EXPECT_TRUE(draw() == expected);
}

}  // namespace
