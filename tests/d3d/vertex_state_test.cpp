// The state key and the vertex layout: what the primitive, the vertex format, blending and the texture stages
// make of them.
#include "d3d/context.h"
#include "tests/support/d3d_rig.h"

namespace {

using sim::Commands;

// Bits 1 to 3 of the coordinate word hold the number of blend weights: D3DFVF_XYZB5 puts 5 << 1 =
// 0xA there.
constexpr DWORD kWeightBits = 0xE;
// Four bits from here are the component mask of the first coordinate set, one bit for each
// component.
constexpr DWORD kFirstMaskShift = 15;

// Without a scene capture, so that the choice holds whatever the registry says.
struct ChipRouteRig : D3DRig {
    ChipRouteRig() { Context().bSwTnL = false; }

    // Refers to the context of this very rig, so it must not be used once the rig is gone.
    D3DContext& ctx = Context();
};

TEST(VertexState, DecodesTheLayoutOfEachVertexFormat) {
    const struct {
        DWORD fvf;
        // The weight count stands in bits 1 to 3, so XYZB2 with a normal gives 2 << 1 | 0x10 =
        // 0x14.
        DWORD coordWord;  // its bits 0 to 8
        DWORD dwords;
        // Counted in dwords from the first coordinate set, not from the start of the vertex. A set
        // that the format lacks has size 0 and the offset where the last one ended: sets of 3 and
        // 1 dwords give 0, 3, 4.
        std::vector<DWORD> offsets;
        std::vector<DWORD> sizes;
    } cases[] = {
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1,
         0x1 | 0x20 | 0x80,
         8,
         {0, 2},
         {2, 0}},
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(0) | D3DFVF_TEXCOORDSIZE1(1),
         0x10,
         10,
         {0, 3, 4},
         {3, 1, 0}},
        {D3DFVF_XYZB5 | D3DFVF_DIFFUSE | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE4(0),
         5 << 1 | 0x20,
         13,
         {0, 4},
         {4, 0}},
        {D3DFVF_XYZB2 | D3DFVF_NORMAL | D3DFVF_PSIZE, 2 << 1 | 0x10, 9, {0}, {0}},
    };
    // The vertex sizes are plain sums: XYZB5 is 3 + 5 dwords, the colour 1 and a set of four 4,
    // which makes 13.
    for (const auto& [fvf, coordWord, dwords, offsets, sizes] : cases) {
        SCOPED_TRACE(testing::Message{} << std::hex << fvf);
        ChipRouteRig rig;
        VertexEngineState& ve = rig.ctx.ve;
        SetVertexFormat(rig.ctx, fvf);
        // The bits from 15 up are left out, because the component masks there depend on the
        // texture stages as well as on the format.
        EXPECT_EQ(ve.dwCoordWord & 0x1FF, coordWord);
        EXPECT_EQ(ve.dwVertexDwords, dwords);
        EXPECT_EQ(ve.bVeTnL, (fvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZRHW);
        for (std::size_t set = 0; set < offsets.size(); ++set) {
            EXPECT_EQ(ve.adwTexCoordOffset[set], offsets[set]) << set;
            EXPECT_EQ(ve.adwTexCoordSize[set], sizes[set]) << set;
        }
        EXPECT_NE(ve.dwDeriveDirty & derive::kVertexFormat, 0u);
        EXPECT_NE(ve.dwVeDirty & upload::kCoordWord, 0u);

        // Clearing the bits first means that any bit found afterwards comes from the second call:
        // setting the same format again must cause no new derivation.
        ve.dwDeriveDirty = 0;
        SetVertexFormat(rig.ctx, fvf);
        EXPECT_EQ(ve.dwDeriveDirty, 0u);
    }
}

// The last weight is implied, so n weights blend n + 1 matrices: 1WEIGHTS gives Blend2 and, with
// indices, 2WEIGHTS gives Indexed3. Tweening counts as Blend4 without indices but falls back to
// World with them.
TEST(VertexState, TakesTheTransformKindFromBlending) {
    const struct {
        DWORD blend;
        bool indexed;
        TransformKind kind;
    } cases[] = {
        {D3DVBF_DISABLE, false, TransformKind::World},    {D3DVBF_1WEIGHTS, false, TransformKind::Blend2},
        {D3DVBF_3WEIGHTS, false, TransformKind::Blend4},  {D3DVBF_TWEENING, false, TransformKind::Blend4},
        {D3DVBF_0WEIGHTS, true, TransformKind::Indexed1}, {D3DVBF_2WEIGHTS, true, TransformKind::Indexed3},
        {D3DVBF_TWEENING, true, TransformKind::World},
    };
    for (const auto& [blend, indexed, kind] : cases) {
        SCOPED_TRACE(testing::Message{} << blend << (indexed ? " indexed" : ""));
        ChipRouteRig rig;
        rig.Send(Commands{}
                     .State(D3DRS_INDEXEDVERTEXBLENDENABLE, indexed)
                     .State(D3DRENDERSTATE_VERTEXBLEND, blend));
        SetVertexFormat(rig.ctx, D3DFVF_XYZ | D3DFVF_NORMAL);
        EXPECT_EQ(rig.ctx.ve.keyA.transform, kind);

        // Pre-transformed vertices need the screen's constants again.
        rig.ctx.ve.dwVeDirty = 0;
        // The blending states of the case are still set here, so this also shows that a
        // pre-transformed format overrides them.
        SetVertexFormat(rig.ctx, D3DFVF_TLVERTEX);
        EXPECT_EQ(rig.ctx.ve.keyA.transform, TransformKind::None);
        EXPECT_EQ(rig.ctx.ve.dwVeDirty & (upload::kViewport | upload::kClipRanges),
                  upload::kViewport | upload::kClipRanges);
    }
}

// A vertex colour stands in for the material only where the vertices have it.
TEST(VertexState, TakesMaterialColoursFromTheVerticesThatHaveThem) {
    // The second case asks for 4 | D3DMCS_COLOR2 = 6 and still gets the second colour, so the
    // extra bit must be ignored. The third asks for a first colour that the format lacks and gets
    // the material, not the other colour.
    const struct {
        DWORD fvf;
        DWORD colorVertex;
        DWORD diffuseSource;
        MaterialSource diffuse;
        MaterialSource specular;
    } cases[] = {
        {D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR, TRUE, D3DMCS_COLOR1, MaterialSource::FirstColor,
         MaterialSource::SecondColor},
        {D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR, TRUE, 4 | D3DMCS_COLOR2, MaterialSource::SecondColor,
         MaterialSource::SecondColor},
        {D3DFVF_XYZ | D3DFVF_SPECULAR, TRUE, D3DMCS_COLOR1, MaterialSource::Material,
         MaterialSource::SecondColor},
        {D3DFVF_XYZ | D3DFVF_DIFFUSE, TRUE, D3DMCS_COLOR1, MaterialSource::FirstColor,
         MaterialSource::Material},
        {D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR, FALSE, D3DMCS_COLOR1, MaterialSource::Material,
         MaterialSource::Material},
    };
    for (const auto& [fvf, colorVertex, diffuseSource, diffuse, specular] : cases) {
        SCOPED_TRACE(testing::Message{} << std::hex << fvf << ' ' << colorVertex << ' ' << diffuseSource);
        ChipRouteRig rig;
        // The specular source is the same in every case, so the expected specular result varies
        // only with the format and with COLORVERTEX.
        rig.Send(Commands{}
                     .State(D3DRENDERSTATE_COLORVERTEX, colorVertex)
                     .State(D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, diffuseSource)
                     .State(D3DRENDERSTATE_SPECULARMATERIALSOURCE, D3DMCS_COLOR2));
        SetVertexFormat(rig.ctx, fvf);
        EXPECT_EQ(rig.ctx.ve.keyA.diffuseSource, diffuse);
        EXPECT_EQ(rig.ctx.ve.keyA.specularSource, specular);
    }
}

// The high byte of the size word is 14 for each corner: 14, 28 and 42 for points, lines and
// triangles. Triangles filled as points drop back to 14, while lines ignore the fill mode.
TEST(VertexState, SizesEachPrimitiveForItsSetupProgram) {
    ChipRouteRig rig;
    const struct {
        PrimitiveClass primitiveClass;
        DWORD fill;
        PrimitiveMode mode;
        DWORD sizeWord;
    } cases[] = {
        {PrimitiveClass::Points, D3DFILL_SOLID, PrimitiveMode::Points, 0x0E0D},
        {PrimitiveClass::Lines, D3DFILL_POINT, PrimitiveMode::Lines, 0x1C0D},
        {PrimitiveClass::Triangles, D3DFILL_SOLID, PrimitiveMode::Triangles, 0x2A0D},
        {PrimitiveClass::Triangles, D3DFILL_WIREFRAME, PrimitiveMode::WireTriangles, 0x2A0D},
        {PrimitiveClass::Triangles, D3DFILL_POINT, PrimitiveMode::PointTriangles, 0x0E0D},
    };
    for (const auto& [primitiveClass, fill, mode, sizeWord] : cases) {
        SCOPED_TRACE(static_cast<int>(mode));
        rig.Send(Commands{}.State(D3DRENDERSTATE_FILLMODE, fill));
        SelectPrimitiveMode(rig.ctx, primitiveClass);
        EXPECT_EQ(rig.ctx.ve.keyA.primitive, mode);
        EXPECT_EQ(rig.ctx.hw.dwPrimSizeWord, sizeWord);
        // Selecting a primitive may leave only the pixel and texture bits pending; any other bit
        // here would mean work left over from the change of mode.
        EXPECT_EQ(rig.ctx.hw.dwHwDirty & ~(HWDIRTY_PIXEL | HWDIRTY_TEXTURE), 0u);
    }
}

// A size other than 1, scaling and sprites are each enough alone to leave the plain mode; scaling
// does so even with no size sent.
TEST(VertexState, GivesPointsASizeOnlyWhenTheyNeedOne) {
    const struct {
        std::vector<D3DHAL_DP2RENDERSTATE> states;
        PrimitiveMode mode;
    } cases[] = {
        {{{D3DRS_POINTSIZE, FloatBitsOf(1.0f)}}, PrimitiveMode::Points},
        {{{D3DRS_POINTSIZE, FloatBitsOf(1.5f)}}, PrimitiveMode::SizedPoints},
        {{{D3DRS_POINTSCALEENABLE, TRUE}}, PrimitiveMode::SizedPoints},
        {{{D3DRS_POINTSPRITEENABLE, TRUE}}, PrimitiveMode::Sprites},
    };
    for (const auto& [states, mode] : cases) {
        SCOPED_TRACE(static_cast<int>(mode));
        ChipRouteRig rig;
        rig.Send(Commands{}.States(states));
        SetVertexFormat(rig.ctx, D3DFVF_XYZ);
        SelectPrimitiveMode(rig.ctx, PrimitiveClass::Points);
        DeriveTextureState(rig.ctx);
        EXPECT_EQ(rig.ctx.ve.keyA.primitive, mode);
    }
}

// With blend weights in the way, the size travels as the first coordinate set and the texture's as the
// second, in every batch alike.
TEST(VertexState, MovesAPointSizeIntoTheCoordinatesOnce) {
    ChipRouteRig rig;
    const sim::SurfaceChain texture = rig.Direct3D().CreateTexture({4, 4});
    rig.Send(Commands{}.FloatState(D3DRS_POINTSIZE, 2).Texture(0, *texture).ColorOp(0, D3DTOP_MODULATE));
    SetVertexFormat(rig.ctx,
                    D3DFVF_XYZB1 | D3DFVF_PSIZE | D3DFVF_DIFFUSE | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE4(0));
    SelectPrimitiveMode(rig.ctx, PrimitiveClass::Points);
    DeriveTextureState(rig.ctx);
    // Without this flag the masks below would describe an ordinary layout and prove nothing about
    // the move.
    ASSERT_TRUE(rig.ctx.ve.bPointSizeInCoords);

    // The constants of the first batch went out with it, whether or not it found a program.
    DWORD words[2];
    // Nothing changes between the two validations. If the second moved the sets again, starting
    // from the result of the first, the words would differ.
    for (DWORD& word : words) {
        ValidateHwState(rig.ctx, DrawPass::Done);
        word = rig.ctx.ve.dwCoordWord;
        rig.ctx.ve.dwVeDirty &= ~upload::kTextures;
    }
    EXPECT_EQ(words[0] >> kFirstMaskShift & 0xF, 0x3u);  // the size and the diffuse colour
    // The four components that D3DFVF_TEXCOORDSIZE4(0) declares, now in second place.
    EXPECT_EQ(words[0] >> 25 & 0xF, 0xFu);
    EXPECT_EQ(words[1], words[0]);
}

// A set beyond the eighth names none: no wrap, no components, and nothing read past the eight of each.
TEST(VertexState, TreatsACoordinateSetBeyondTheEighthAsAbsent) {
    ChipRouteRig rig;
    const sim::SurfaceChain texture = rig.Direct3D().CreateTexture({4, 4});
    Commands commands;
    // The value 3 wraps both u and v, and all eight sets get it, so that any valid set would show
    // up in the checks below.
    for (DWORD wrap = D3DRENDERSTATE_WRAP0; wrap <= D3DRENDERSTATE_WRAP7; ++wrap) commands.State(wrap, 3);
    rig.Send(
        commands.Texture(0, *texture).ColorOp(0, D3DTOP_MODULATE).StageState(0, D3DTSS_TEXCOORDINDEX, 1));
    // Set 1 does wrap, which shows that the zeros expected next come from the set number and not
    // from lost states.
    EXPECT_EQ(rig.ctx.hw.dwModeWord & mode_word::kWraps[0], mode_word::kWraps[0]);

    rig.Send(Commands{}.StageState(0, D3DTSS_TEXCOORDINDEX, 8));
    EXPECT_EQ(rig.ctx.hw.dwModeWord & (mode_word::kWrapU[0] | mode_word::kWrapV[0] | mode_word::kWraps[0]),
              0u);
    EXPECT_EQ(rig.ctx.hw.dwTexCoordCtlImage & 0x60000, 0u);

    // All eight sets are present, so an index of 8 that was clamped or masked to a valid one would
    // find components.
    SetVertexFormat(rig.ctx, D3DFVF_XYZ | 8 << D3DFVF_TEXCOUNT_SHIFT);
    DeriveTextureState(rig.ctx);
    EXPECT_EQ(rig.ctx.ve.aStageKey[0].flWrap, 0u);
    ValidateHwState(rig.ctx, DrawPass::Done);
    EXPECT_EQ(rig.ctx.ve.dwCoordWord >> kFirstMaskShift & 0xF, 0u);
    EXPECT_EQ(rig.ctx.ve.dwCoordWord & kWeightBits, 0u);
}

// In the second pass the first-pass buffer takes the place of a texture, and its coordinates are never
// divided, whatever the stage that it stands in for would do with them.
TEST(VertexState, NeverProjectsTheFirstPassBuffer) {
    constexpr DWORD kSecondMaskShift = 25;
    ChipRouteRig rig;
    const sim::SurfaceChain texture = rig.Direct3D().CreateTexture({4, 4});
    Commands commands;
    for (DWORD iStage = 0; iStage < 3; ++iStage) {
        commands.Texture(iStage, *texture)
            .ColorOp(iStage, D3DTOP_MODULATE)
            .StageState(iStage, D3DTSS_TEXCOORDINDEX, iStage);
    }
    // With a count of 2 the second component is the divisor, so the mask of stage 1 becomes 0x9,
    // bits 0 and 3, in place of 0x3.
    rig.Send(commands.StageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2 | D3DTTFF_PROJECTED));
    SetVertexFormat(rig.ctx, D3DFVF_XYZ | D3DFVF_TEX3);
    DWORD& flMode = rig.ctx.hw.dwModeWord;
    // Chooses two passes by writing the mode word directly. This comes after the states are sent,
    // so that handling them cannot replace it, and before the texture state is derived from it.
    flMode = (flMode | mode_word::kTwoPass) & ~(mode_word::kBumpPassOrder | mode_word::kBufferInUnit1);
    DeriveTextureState(rig.ctx);
    // Stage 1 has to be projected in the key, or an undivided buffer in the second pass would
    // prove nothing.
    ASSERT_TRUE(rig.ctx.ve.aStageKey[1].bProjected);

    // Reads the word afresh at each call, since every validation may rewrite it.
    const auto masks = [&] {
        const DWORD dwWord = rig.ctx.ve.dwCoordWord;
        return std::pair{dwWord >> kFirstMaskShift & 0xF, dwWord >> kSecondMaskShift & 0xF};
    };
    ValidateHwState(rig.ctx, DrawPass::First);
    EXPECT_EQ(masks(), std::pair(0x3u, 0x9u));  // stages 0 and 1, the second divided by its last
    ValidateHwState(rig.ctx, DrawPass::Second);
    EXPECT_EQ(masks(), std::pair(0x3u, 0x3u));  // the buffer in the place of stage 1, then stage 2
    // Ends the draw, which puts the words of the first pass back.
    ValidateHwState(rig.ctx, DrawPass::Done);
}

}  // namespace
