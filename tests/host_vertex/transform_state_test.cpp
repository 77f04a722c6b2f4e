// What validation makes of the viewport and the matrices for the software pipeline, against the same sums
// in double precision.
#include "host_vertex/transform_state.h"

#include <cmath>

#include "d3d/context.h"
#include "host_vertex/process_vertices.h"
#include "host_vertex/sw_pipeline.h"
#include "host_vertex/vectors.h"
#include "tests/support/d3d_rig.h"
#include "tests/support/exact_matrix.h"
#include "tests/support/random.h"

namespace {

using sim::Commands;
using Exact = ExactMatrix;

// The depth column as the clip codes need it: from -w at the near plane to w at the far one.
Exact Symmetric(Exact projection) {
    // Vectors are rows here, so column 2 yields z and column 3 yields w, and each row's z entry
    // becomes 2z - w. With Perspective(2, 50), eye z 2 gives z 0 and w 2, hence -2; eye z 50 gives
    // z 50 and w 50, hence 50.
    for (auto& row : projection) row[2] = 2 * row[2] - row[3];
    return projection;
}

void ExpectNear(const D3DMATRIX& actual, const Exact& expected, const char* what) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // The tolerance is absolute up to magnitude 1 and relative above it: an expected 5 may
            // be off by 1e-5, an expected 0 by 2e-6.
            EXPECT_NEAR(actual.m[r][c], expected[r][c], 2e-6 * std::max(1.0, std::abs(expected[r][c])))
                << what << " [" << r << "][" << c << "]";
        }
    }
}

D3DMATRIX RandomAffine(Random& random) {
    D3DMATRIX matrix{};
    for (int r = 0; r < 4; ++r) {
        // Adding 2 moves the diagonal from -1..1 to 1..3, which makes a nearly singular matrix
        // unlikely; the normal matrix needs an inverse. Row 3, the translation, gets no such shift
        // because c stops at 2.
        for (int c = 0; c < 3; ++c) matrix.m[r][c] = random.Between(-1000, 1000) / 1000.0f + (r == c ? 2 : 0);
    }
    // With the rest of column 3 left at zero, w stays 1 for points and 0 for directions.
    matrix.m[3][3] = 1;
    return matrix;
}

// Depth 0 at zn, 1 at zf, as Direct3D's perspective has it.
D3DMATRIX Perspective(float zn, float zf) {
    D3DMATRIX matrix{};
    matrix.m[0][0] = 1.5f;
    matrix.m[1][1] = 2;
    matrix.m[2][2] = zf / (zf - zn);
    matrix.m[2][3] = 1;
    // Since w equals eye z, depth is zf / (zf - zn) * (1 - zn / z). For planes 2 and 50, eye z 5
    // gives 50 / 48 * 0.6 = 0.625.
    matrix.m[3][2] = -zn * zf / (zf - zn);
    return matrix;
}

void Validate(D3DContext& ctx, DWORD fvf = D3DFVF_XYZ) {
    ctx.sw.state.dwVertexFormat = fvf;
    // The format is written straight into the state, past the command stream, so its dirty bit has
    // to be set by hand before validation. Commands that a test depends on must be sent before
    // this call.
    ctx.sw.state.dwDirty |= sw_dirty::kVertexFormat;
    SwTnLValidate(ctx);
}

TEST(SoftwareTransforms, ComposeTheMatricesAndPutTheDepthRangeOnlyIntoTheViewport) {
    Random random{810};
    D3DRig rig;
    D3DContext& ctx = rig.Context();
    const D3DMATRIX world = RandomAffine(random);
    const D3DMATRIX view = RandomAffine(random);
    const D3DMATRIX projection = Perspective(2, 50);
    rig.Send(Commands{}
                 .Transform(D3DTRANSFORMSTATE_WORLD, world)
                 .Transform(D3DTRANSFORMSTATE_VIEW, view)
                 .Transform(D3DTRANSFORMSTATE_PROJECTION, projection)
                 .ZRange(0.25f, 0.5f)
                 .Viewport({0, 0, 32, 32}));
    Validate(ctx);

    const SwTnLMatrices& matrices = ctx.sw.matrices;
    const Exact symmetric = Symmetric(ExactOf(projection));
    const Exact worldView = Product(ExactOf(world), ExactOf(view));
    ExpectNear(matrices.matProjection, symmetric, "projection");
    ExpectNear(matrices.matWorldView, worldView, "world-view");
    ExpectNear(matrices.matViewProj, Product(ExactOf(view), symmetric), "view-projection");
    ExpectNear(matrices.matWorldViewProj, Product(worldView, symmetric), "world-view-projection");

    // Normals go by the inverse transpose: a normal stays at right angles to a direction in the plane.
    const ExactVector along{1, 2, -1, 0}, across{2, 0, 2, 0};
    // The two directions are perpendicular to begin with: 1*2 + 2*0 - 1*2 = 0. Their w of 0 keeps
    // the translation out, and multiplying one by a matrix and the other by its inverse transpose
    // preserves that dot product.
    const ExactVector eyeAlong = Apply(along, worldView);
    const ExactVector eyeAcross = Apply(across, ExactOf(matrices.matWorldViewInvT));
    EXPECT_NEAR(eyeAlong[0] * eyeAcross[0] + eyeAlong[1] * eyeAcross[1] + eyeAlong[2] * eyeAcross[2], 0,
                1e-5);

    // The near and far planes land on the ends of the depth range, whatever the range.
    for (const auto& [eyeZ, depth] :
         {std::pair{2.0, 0.25}, {50.0, 0.5}, {5.0, 0.25 + 0.25 * (1 - 2.0 / 5) * 50 / 48}}) {
        SwTnLVertex vertex{};
        const ExactVector clip = Apply({0.25, -0.5, eyeZ, 1}, ExactOf(matrices.matProjection));
        for (int i = 0; i < 4; ++i) vertex.vClip[i] = static_cast<float>(clip[i]);
        // Projection reads the scale and offset that Validate has just derived. For eye z 5 the
        // depth is 0.25 + 0.25 * 0.625 = 0.40625, so sz should be about 26623.6 on the 16-bit
        // scale.
        SwTnLProject(ctx.sw.params, vertex);
        EXPECT_NEAR(vertex.sz, depth * 65535, 0.05) << "eye z " << eyeZ;
    }

    // Only the viewport follows a change of the depth range.
    const D3DMATRIX before = matrices.matProjection;
    rig.Send(Commands{}.ZRange(0, 1));
    Validate(ctx);
    EXPECT_TRUE(HaveSameBits(matrices.matProjection, before));
    EXPECT_EQ(ctx.sw.params.scale.z, 32767.5f);
    EXPECT_EQ(ctx.sw.params.offset.z, 32767.5f);
}

// A plane follows the view and the projection when they change, though the plane itself does not.
TEST(SoftwareTransforms, CarryUserPlanesIntoClipSpace) {
    Random random{811};
    D3DRig rig;
    D3DContext& ctx = rig.Context();
    D3DMATRIX view = RandomAffine(random);
    D3DMATRIX projection = Perspective(1, 10);
    rig.Send(Commands{}
                 .Transform(D3DTRANSFORMSTATE_VIEW, view)
                 .Transform(D3DTRANSFORMSTATE_PROJECTION, projection)
                 .ClipPlane(0, {1, -2, 0.5f, 3})
                 .ClipPlane(5, {0, 0, 1, -1})
                 .State(D3DRENDERSTATE_CLIPPLANEENABLE, 0x21));
    // Capturing by reference lets each later call see the view and projection assigned since, so
    // the expected transform keeps pace with what was sent.
    const auto expectPlanesInClipSpace = [&](const char* after) {
        Validate(ctx);
        const Exact toClip = Product(ExactOf(view), Symmetric(ExactOf(projection)));
        // These are the two planes enabled by the mask 0x21, bits 0 and 5. The gap between them
        // also checks that each result lands in the slot of its own plane.
        for (const int plane : {0, 5}) {
            const Vector4& world = ctx.sw.state.afClipPlane[plane];
            const Vector4& clip = ctx.sw.params.afClipPlaneClip[plane];
            for (int point = 0; point < 5; ++point) {
                const ExactVector p{random.Between(-9, 9) / 3.0, random.Between(-9, 9) / 3.0,
                                    random.Between(-9, 9) / 3.0, 1};
                const ExactVector image = Apply(p, toClip);
                double inWorld = 0, inClip = 0;
                for (int i = 0; i < 4; ++i) {
                    inWorld += world[i] * p[i];
                    inClip += clip[i] * image[i];
                }
                // The plane must give the same value in both spaces, not merely the same sign.
                // Plane 0 at the point (1, 1, 0) gives 1 - 2 + 0 + 3 = 2, and its clip-space form
                // must give 2 for the transformed point.
                EXPECT_NEAR(inClip, inWorld, 1e-4 * std::max(1.0, std::abs(inWorld)))
                    << "plane " << plane << " after " << after;
            }
        }
    };
    expectPlanesInClipSpace("setting them");

    view = RandomAffine(random);
    rig.Send(Commands{}.Transform(D3DTRANSFORMSTATE_VIEW, view));
    expectPlanesInClipSpace("a new view");
    projection = Perspective(3, 40);
    rig.Send(Commands{}.Transform(D3DTRANSFORMSTATE_PROJECTION, projection));
    expectPlanesInClipSpace("a new projection");
}

TEST(SoftwareTransforms, MapTheViewportAndChooseTheClipLimits) {
    // Limits for D3DFVF_XYZRHW are in pixels, and the guard band adds 2048 beyond each viewport
    // edge: 641 + 2048 = 2689. For D3DFVF_XYZ they are multiples of w, found by taking screen
    // positions -2048 and 2048 back through scale and offset: (2048 - 320) / 320 = 5.4. The
    // negative y scale swaps the ends, so fMinY comes from +2048. With kBumpPassOrder, fMinX and
    // fMaxY fall back to the viewport's own limits.
    const struct {
        bool guardBand;
        DWORD fvf;
        DWORD modeWord;
        ClipLimits clip;
    } cases[] = {
        {false, D3DFVF_XYZ, 0, {-1, 1, -1, 1}},
        {false, D3DFVF_XYZRHW, 0, {0, 641, 10, 490}},
        {true, D3DFVF_XYZRHW, 0, {-2048, 2689, -2038, 2538}},
        {true,
         D3DFVF_XYZ,
         0,
         {(-2048 - 320) / 320.0f, (2048 - 320) / 320.0f, (2048 - 250) / -240.0f, (-2048 - 250) / -240.0f}},
        {true, D3DFVF_XYZRHW, mode_word::kBumpPassOrder, {0, 2689, -2038, 490}},
        {true, D3DFVF_XYZ, mode_word::kBumpPassOrder, {-1, (2048 - 320) / 320.0f, (2048 - 250) / -240.0f, 1}},
    };
    for (const auto& [guardBand, fvf, modeWord, clip] : cases) {
        SCOPED_TRACE(testing::Message{} << "guard band " << guardBand << ", format " << fvf << ", mode "
                                        << modeWord);
        D3DRig rig{{.options = {{u"GuardBand", guardBand}}}};
        D3DContext& ctx = rig.Context();
        // If the option did not reach the settings, the clip limits below would be judged against
        // the wrong case, so the test stops here.
        ASSERT_EQ(ctx.Settings().bGuardBand, guardBand);
        rig.Send(Commands{}.Viewport({0, 10, 641, 490}).ZRange(0.25f, 0.75f));
        // Validation chooses the clip limits by this word, so it must be in place before Validate
        // runs.
        ctx.hw.dwModeWord = modeWord;
        Validate(ctx, fvf);

        const SwTnLParams& params = ctx.sw.params;
        EXPECT_EQ(params.scale.x, 320);  // an odd width loses its half pixel
        EXPECT_EQ(params.offset.x, 320);
        // The viewport is given by its edges, so y runs from 10 to 490: half the height is 240 and
        // the centre 250. The sign turns y over, taking clip y 1 to 10 and -1 to 490.
        EXPECT_EQ(params.scale.y, -240);
        EXPECT_EQ(params.offset.y, 250);
        // Half of the range 0.25 to 0.75 is 0.25, and 0.25 * 65535 equals 0.5 * 32767.5; its
        // centre, 0.5, gives the offset 32767.5.
        EXPECT_EQ(params.scale.z, 0.5f * 32767.5f);
        EXPECT_EQ(params.offset.z, 32767.5f);
        EXPECT_FLOAT_EQ(params.clip.fMinX, clip.fMinX);
        EXPECT_FLOAT_EQ(params.clip.fMaxX, clip.fMaxX);
        EXPECT_FLOAT_EQ(params.clip.fMinY, clip.fMinY);
        EXPECT_FLOAT_EQ(params.clip.fMaxY, clip.fMaxY);
    }
}

TEST(SoftwareTransforms, LimitBlendWeightsToTheBetasOfTheFormat) {
    // The expected count is the smaller of the 3 weights requested and the betas available. A last
    // beta that holds indices does not count, so XYZB4 leaves 3 and XYZB2 leaves 1. The final case
    // repeats the first to show that a smaller format in between does not lower the requested
    // count for good.
    const struct {
        BlendKind kind;
        DWORD fvf;
        DWORD weights;
    } cases[] = {
        {BlendKind::Plain, D3DFVF_XYZB3, 3},
        {BlendKind::Plain, D3DFVF_XYZB2, 2},
        {BlendKind::Plain, D3DFVF_XYZ, 0},
        {BlendKind::Indexed, D3DFVF_XYZB4 | D3DFVF_LASTBETA_UBYTE4, 3},
        {BlendKind::Indexed, D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4, 1},
        {BlendKind::Plain, D3DFVF_XYZB3, 3},
    };
    D3DRig rig;
    D3DContext& ctx = rig.Context();
    rig.Send(Commands{}.State(D3DRENDERSTATE_VERTEXBLEND, 3));
    for (const auto& [kind, fvf, weights] : cases) {
        ctx.sw.state.dwBlendKind = kind;
        Validate(ctx, fvf);
        EXPECT_EQ(ctx.sw.params.dwBlendWeights, weights) << "format " << fvf;
    }
}

TEST(SoftwareTransforms, FollowFogAndSpecularIntoThePipeFlags) {
    D3DRig rig;
    D3DContext& ctx = rig.Context();
    // The closing pair repeats the first, so the flag must also be cleared once both states are
    // off again.
    for (const auto& [fog, specular] : {std::pair{0, 0}, {1, 0}, {0, 1}, {0, 0}}) {
        rig.Send(
            Commands{}.State(D3DRENDERSTATE_FOGENABLE, fog).State(D3DRENDERSTATE_SPECULARENABLE, specular));
        Validate(ctx);
        // Fog alone needs the specular colour too, because the fog factor travels in its top byte.
        EXPECT_EQ((ctx.sw.pipe.dwPipeFlags & PIPE_SPECULAR) != 0, fog || specular) << fog << specular;
    }
}

}  // namespace
