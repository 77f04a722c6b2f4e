// The transform stage. Vertices that arrive transformed get fixed groups of pieces. All others get a run
// of variants, one for each mix of new and already processed vertices that a primitive can have.
#include <algorithm>
#include <optional>

#include "vertex_engine/piece_families.h"
#include "vertex_engine/stage_builders.h"

namespace {

using enum Piece;
using Mode = PrimitiveMode;

// The pieces for one number of vertices. FinishingPiece picks one of the six finishing families by
// shading, API and fog.
struct PreTransformedGroup {
    Piece screen;
    Piece smooth;  // the first pieces of the families that finish a vertex
    Piece smoothFog;
    Piece flat;
    Piece flatFog;
    Piece glFlat;
    Piece glFlatFog;
    // Where this is empty, AppendGroup adds nothing for the second pass.
    std::optional<Piece> secondPass;
};

constexpr PreTransformedGroup kTriangleGroup = {XFRM_TRI_NO_TNL_SCREEN,
                                                XFRM_TRI_NO_TNL_COPY,
                                                XFRM_TRI_NO_TNL_Z_FOG_LINEAR,
                                                XFRM_TRI_NO_TNL_FLAT,
                                                XFRM_TRI_NO_TNL_FLAT_Z_FOG_LINEAR,
                                                GL_XFRM_TRI_NO_TNL_FLAT,
                                                GL_XFRM_TRI_NO_TNL_FLAT_Z_FOG_LINEAR,
                                                XFRM_TRI_NO_TNL_MULTIPASS_FIX};

constexpr PreTransformedGroup kLineGroup = {XFRM_LINE_NO_TNL_SCREEN,
                                            XFRM_LINE_NO_TNL_COPY,
                                            XFRM_LINE_NO_TNL_Z_FOG_LINEAR,
                                            XFRM_LINE_NO_TNL_FLAT,
                                            XFRM_LINE_NO_TNL_FLAT_Z_FOG_LINEAR,
                                            GL_XFRM_LINE_NO_TNL_FLAT,
                                            GL_XFRM_LINE_NO_TNL_FLAT_Z_FOG_LINEAR,
                                            XFRM_LINE_NO_TNL_MULTIPASS_FIX};

// With a single vertex there is no colour to take over from another one, so smooth, flat and
// OpenGL flat shading all use the same two families, one without fog and one with it.
constexpr PreTransformedGroup OneVertexGroup(Piece screen, std::optional<Piece> secondPass) {
    constexpr Piece kPlain = XFRM_POINT_NO_TNL_COPY;
    constexpr Piece kFog = XFRM_POINT_NO_TNL_Z_FOG_LINEAR;
    return {screen, kPlain, kFog, kPlain, kFog, kPlain, kFog, secondPass};
}

// Gouraud shading is tested first, so the OpenGL bit matters for flat shading only. With fog, its
// kind and source take part in the choice within the family as well.
Piece FinishingPiece(const PreTransformedGroup& group, const StateKey& key) {
    if (!HasFog(key)) {
        return Member(key.bGouraud  ? group.smooth
                      : key.bOpenGL ? group.glFlat
                                    : group.flat,
                      {ScaledTextures(key)});
    }
    return Member(key.bGouraud  ? group.smoothFog
                  : key.bOpenGL ? group.glFlatFog
                                : group.flatFog,
                  {key.fog, key.bFogFromW, ScaledTextures(key)});
}

void AppendGroup(StageWriter& out, const PreTransformedGroup& group, const StateKey& key) {
    const bool bSecondPass = Generates(key, TexGen::FirstPassBuffer);
    // A second pass asks for the same form of the screen piece as fog does, even when there is no
    // fog.
    out.Append(Member(group.screen, {HasFog(key) || bSecondPass, key.bAntiAlias}),
               FinishingPiece(group, key));
    if (bSecondPass && group.secondPass) {
        // If both textures read the first pass's buffer, set 0 decides.
        const bool bInSet0 = key.aTexture[0].generation == TexGen::FirstPassBuffer;
        out.Append(bInSet0 ? XFRM_NO_TNL_MULTIPASS_FIX0 : XFRM_NO_TNL_MULTIPASS_FIX1, *group.secondPass);
    }
    out.Append(LIGHT_ONE_VERTEX);
}

// For sized points and sprites, which need no entry but the one for a point.
void BuildPreTransformedPoint(StageWriter& out, const StateKey& key) {
    out.Label(label::kPoint);
    out.Append(Member(XFRM_PS_NO_TNL_RSTATE,
                      {key.primitive == Mode::SizedPoints, key.bVertexPointSize, key.bAntiAlias}));
    out.Append(HasFog(key) ? Member(XFRM_PS_NO_TNL_Z_FOG_LINEAR, {key.fog, key.bFogFromW})
                           : XFRM_PS_NO_TNL_SET_SPECULAR);
    out.Append(LIGHT_ONE_VERTEX);
}

void BuildPreTransformed(StageWriter& out, const StateKey& key) {
    // Nothing is gained here from vertices that were transformed but not lit, so those triangles
    // enter at the code for a whole one. In the same way, the line's code below also serves a
    // triangle with two new vertices.
    out.Label(label::kTriangle, label::kTriangleTwoNewUnlit, label::kTriangleOneNewUnlit);
    AppendGroup(out, kTriangleGroup, key);
    out.Label(label::kLine, label::kLineOneNewUnlit, label::kTriangleTwoNew);
    AppendGroup(out, kLineGroup, key);
    out.Label(label::kTriangleOneNew);
    // The group for a triangle's one new vertex has no second-pass piece, unlike the point's group
    // after it.
    AppendGroup(out, OneVertexGroup(XFRM_1HIT_NO_TNL_SCREEN, std::nullopt), key);
    out.Label(label::kPoint);
    AppendGroup(out, OneVertexGroup(XFRM_POINT_NO_TNL_SCREEN, XFRM_POINT_NO_TNL_MULTIPASS_FIX), key);
}

// "Unlit": the other vertices were transformed for an earlier primitive, but that was not drawn.
enum Variant : ULONG {
    // The order is part of the logic. VariantsOf describes runs as ranges of these numbers,
    // kVariants is indexed by them, and the first six also index the normal families. A new
    // variant in between would shift all three.
    kThreeNew,
    kOneNew,
    kTwoNew,
    kOneNewUnlit,
    kTwoNewUnlit,
    kLineOneNewUnlit,
    kLine,
    kPoint
};

// The order of the position families.
enum NewVertices : ULONG { kThree, kOne, kTwo };

// What one variant needs. The number of positions to transform can differ from the number of
// vertices to finish: for kTriangleOneNewUnlit one position is transformed, but all three vertices
// are counted, because the two old ones were never lit.
struct VariantRow {
    USHORT usLabel;
    // Added to the first piece of a position family, so kThree, kOne and kTwo select the pieces at
    // 0, 1 and 2.
    NewVertices positions;
    Variant normals;  // the normal families list the first six variants
    Piece clipCoordinates;
    Shape clipCodes;
    Piece boundsSetUp;
    Shape shaderFog;
    Piece count;
    // Used instead of count for two-sided lighting. A triangle with one new vertex then counts
    // three vertices and not one.
    Piece twoSidedCount;
};

// clang-format off
constexpr VariantRow kVariants[] = {
    {label::kTriangle, kThree, kThreeNew, CALCCLIPCOORD_3VERTEX, Shape::Triangle, BNCSV_SETUP_TRIANGLE,
     Shape::Triangle, LIGHT_THREE_VERTICES, LIGHT_THREE_VERTICES},
    {label::kTriangleOneNew, kOne, kOneNew, CALCCLIPCOORD_1VERTEX, Shape::Triangle, BNCSV_SETUP_TRIANGLE,
     Shape::Point, LIGHT_ONE_VERTEX, LIGHT_THREE_VERTICES},
    {label::kTriangleTwoNew, kTwo, kTwoNew, CALCCLIPCOORD_2VERTEX, Shape::Triangle, BNCSV_SETUP_TRIANGLE,
     Shape::Line, LIGHT_TWO_VERTICES, LIGHT_THREE_VERTICES},
    {label::kTriangleOneNewUnlit, kOne, kOneNewUnlit, CALCCLIPCOORD_3VERTEX, Shape::Triangle,
     BNCSV_SETUP_TRIANGLE, Shape::Triangle, LIGHT_THREE_VERTICES, LIGHT_THREE_VERTICES},
    {label::kTriangleTwoNewUnlit, kTwo, kTwoNewUnlit, CALCCLIPCOORD_3VERTEX, Shape::Line, BNCSV_SETUP_LINE,
     Shape::Triangle, LIGHT_THREE_VERTICES, LIGHT_THREE_VERTICES},
    {label::kLineOneNewUnlit, kOne, kLineOneNewUnlit, CALCCLIPCOORD_2VERTEX, Shape::Line, BNCSV_SETUP_LINE,
     Shape::Line, LIGHT_TWO_VERTICES, LIGHT_TWO_VERTICES},
    {label::kLine, kTwo, kTwoNew, CALCCLIPCOORD_2VERTEX, Shape::Line, BNCSV_SETUP_LINE,
     Shape::Line, LIGHT_TWO_VERTICES, LIGHT_TWO_VERTICES},
    {label::kPoint, kOne, kOneNew, CALCCLIPCOORD_1VERTEX, Shape::Point, BNCSV_SETUP_POINT,
     Shape::Point, LIGHT_ONE_VERTEX, LIGHT_ONE_VERTEX},
};

// The first pieces of a transform kind's families.
struct MatrixFamily {
    // The key of the search. Shaders and vertices that arrive transformed have no row, so
    // FindMatrixFamily gives null for them.
    TransformKind kind;
    Piece position;
    Piece positionForNormals;
    Piece normal;  // the normalizing ones follow
    Piece pointPosition;
    Piece pointNormal;
};

constexpr MatrixFamily kMatrixFamilies[] = {
    {TransformKind::World, XFRM_POSITION_3VERTEX_1WORLD, XFRM_POSITION_3VERTEX_1WORLD_LIGHT,
     NO_NORMALIZE_3VERTEX_1WORLD, XFRM_PS_POSITION_1WORLD, NO_NORMALIZE_PS_1WORLD},
    {TransformKind::Blend2, XFRM_POSITION_3VERTEX_2WORLD, XFRM_POSITION_3VERTEX_2WORLD_LIGHT,
     NO_NORMALIZE_3VERTEX_2WORLD, XFRM_PS_POSITION_2WORLD, NO_NORMALIZE_PS_2WORLD},
    {TransformKind::Blend3, XFRM_POSITION_3VERTEX_3WORLD, XFRM_POSITION_3VERTEX_3WORLD_LIGHT,
     NO_NORMALIZE_3VERTEX_3WORLD, XFRM_PS_POSITION_3WORLD, NO_NORMALIZE_PS_3WORLD},
    {TransformKind::Blend4, XFRM_POSITION_3VERTEX_4WORLD, XFRM_POSITION_3VERTEX_4WORLD_LIGHT,
     NO_NORMALIZE_3VERTEX_4WORLD, XFRM_PS_POSITION_4WORLD, NO_NORMALIZE_PS_4WORLD},
    {TransformKind::Indexed1, EXT_XFRM_POSITION_3VERTEX_1SKIN, EXT_XFRM_POSITION_3VERTEX_1SKIN_LIGHT,
     EXT_NO_NORMALIZE_3VERTEX_1SKIN, EXT_XFRM_PS_POSITION_1SKIN, EXT_NO_NORMALIZE_PS_1SKIN},
    {TransformKind::Indexed2, EXT_XFRM_POSITION_3VERTEX_2SKIN, EXT_XFRM_POSITION_3VERTEX_2SKIN_LIGHT,
     EXT_NO_NORMALIZE_3VERTEX_2SKIN, EXT_XFRM_PS_POSITION_2SKIN, EXT_NO_NORMALIZE_PS_2SKIN},
    {TransformKind::Indexed3, EXT_XFRM_POSITION_3VERTEX_3SKIN, EXT_XFRM_POSITION_3VERTEX_3SKIN_LIGHT,
     EXT_NO_NORMALIZE_3VERTEX_3SKIN, EXT_XFRM_PS_POSITION_3SKIN, EXT_NO_NORMALIZE_PS_3SKIN},
    {TransformKind::Indexed4, EXT_XFRM_POSITION_3VERTEX_4SKIN, EXT_XFRM_POSITION_3VERTEX_4SKIN_LIGHT,
     EXT_NO_NORMALIZE_3VERTEX_4SKIN, EXT_XFRM_PS_POSITION_4SKIN, EXT_NO_NORMALIZE_PS_4SKIN},
};
// clang-format on

// The levels, by what each is the first to leave out of a triangle's program.
constexpr ULONG kWithoutUnlitLine = 1;
// In a triangle's program the run ends at kLastLevel minus the level: here 5 - 2 = 3, which is
// kOneNewUnlit.
constexpr ULONG kWithoutTwoNewUnlit = 2;
// The run ends at 5 - 3 = 2, so kThreeNew, kOneNew and kTwoNew are left.
constexpr ULONG kWithoutUnlit = 3;
// The run ends at 5 - 4 = 1, so kThreeNew and kOneNew are left.
constexpr ULONG kWithoutTwoNew = 4;
// Has to equal kLastLevel, so that the subtraction gives 0 and leaves kThreeNew alone.
constexpr ULONG kWithoutReuse = kLastLevel;

// Both ends belong to the run, so a single variant has the same number twice.
struct VariantRun {
    ULONG iFirst;
    ULONG iLast;
};

VariantRun VariantsOf(const StateKey& key, ULONG ulLevel) {
    const Mode mode = key.primitive;
    if (mode == Mode::Points) return {kPoint, kPoint};

    const bool bTriangles =
        mode == Mode::Triangles || mode == Mode::WireTriangles || mode == Mode::SizedPointTriangles;
    // The level must not exceed kLastLevel, or the unsigned subtraction would wrap around to a
    // huge last index.
    if (bTriangles && ulLevel >= kWithoutTwoNewUnlit) return {kThreeNew, kLastLevel - ulLevel};

    const bool bLines = mode == Mode::Lines || mode == Mode::SizedPointLines;
    if (bLines && ulLevel == kWithoutReuse) return {kLine, kLine};
    // A line program with user planes keeps just the two line variants, since lines can't borrow
    // the triangles' code there.
    if (bLines && key.cClipPlanes && ulLevel >= kWithoutTwoNewUnlit) return {kLineOneNewUnlit, kLine};

    // Without user planes, lines and points can use the triangles' code for two new vertices and for one.
    if (key.cClipPlanes) return {kThreeNew, kPoint};
    // Level 1 ends the run at 4 and drops the unlit line, whose entry LabelVariant then gives to
    // kTwoNew. Otherwise the run goes on to 5.
    return {kThreeNew, ulLevel == kWithoutUnlitLine ? kTwoNewUnlit : kLineOneNewUnlit};
}

// The result points into the constant table, so nobody has to release it.
const MatrixFamily* FindMatrixFamily(TransformKind kind) {
    const auto pFamily = std::ranges::find(kMatrixFamilies, kind, &MatrixFamily::kind);
    return pFamily == std::end(kMatrixFamilies) ? nullptr : pFamily;
}

bool NeedsNormals(const StateKey& key) {
    return key.bLighting || Generates(key, TexGen::Normal) || Generates(key, TexGen::Reflection) ||
           Generates(key, TexGen::SphereMap);
}

// User planes, fog and two kinds of generated coordinates work from the position in eye space. The
// builder asks this only where no normals are needed.
bool NeedsEyePosition(const StateKey& key) {
    return key.cClipPlanes || HasFog(key) || Generates(key, TexGen::Position) ||
           Generates(key, TexGen::EyePlane);
}

class VariantBuilder {
public:
    // Members are initialized in the order of their declaration, and bEyeOnly_ reads bNormals_, so
    // bNormals_ has to stay declared before it.
    VariantBuilder(StageWriter& out, const StateKey& key, ULONG ulLevel)
        : out_{out},
          key_{key},
          ulLevel_{ulLevel},
          pFamily_{FindMatrixFamily(key.transform)},
          bNormals_{NeedsNormals(key)},
          bEyeOnly_{key.transform == TransformKind::World && !bNormals_ && NeedsEyePosition(key)},
          bHostShader_{key.transform == TransformKind::HostShader} {}

    void Build() {
        // A transform kind that is neither in the table nor a shader has no pieces, so the build
        // fails before anything is appended.
        if (!pFamily_ && !IsShader(key_.transform)) return out_.Fail();
        // Sized points have a single entry and no variants, so the level doesn't matter to them.
        if (IsSizedPoint(key_.primitive)) return BuildSizedPoint();

        const VariantRun run = VariantsOf(key_, ulLevel_);
        for (ULONG i = run.iFirst; i <= run.iLast; ++i) {
            const Variant variant{i};
            // The entries of the two variants passed over are not lost: LabelVariant gives them to
            // kOneNew and kTwoNew.
            if (!HasUnlitVariants() && (variant == kOneNewUnlit || variant == kTwoNewUnlit)) continue;
            // The labels have to come before the variant's first piece, since they mark where a
            // primitive enters.
            LabelVariant(variant);
            AppendPosition(kVariants[variant]);
            AppendTail(variant);
        }
    }

private:
    // Otherwise nothing sets such a primitive apart from one whose old vertices are lit.
    bool HasUnlitVariants() const { return key_.bLighting || bEyeOnly_; }

    // A variant also takes the entry points of those that are left out and that it can stand in for.
    void LabelVariant(Variant variant) {
        // Without planes no triangle run reaches kLine or kPoint, so the variants with as many new
        // vertices take over their entries.
        if (!key_.cClipPlanes && variant == kOneNew) out_.Label(label::kPoint);
        if (!key_.cClipPlanes && variant == kTwoNew) out_.Label(label::kLine);
        // These levels end a triangle's run at 4 and 3, short of kLineOneNewUnlit at 5. Code for
        // two new vertices can serve it by transforming the old one again.
        if ((ulLevel_ == kWithoutUnlitLine || ulLevel_ == kWithoutTwoNewUnlit) && variant == kTwoNew) {
            out_.Label(label::kLineOneNewUnlit);
        }
        if (!HasUnlitVariants() && variant == kOneNew) out_.Label(label::kTriangleOneNewUnlit);
        if (!HasUnlitVariants() && variant == kTwoNew) out_.Label(label::kTriangleTwoNewUnlit);

        if (ulLevel_ >= kWithoutTwoNew) {
            LabelShortestRuns(variant);
        } else if (key_.bLighting) {
            LabelLitRuns(variant);
        }
        out_.Label(kVariants[variant].usLabel);
    }

    void LabelLitRuns(Variant variant) {
        // Levels 2 and 3 have no code for two new vertices beside an unlit one. Doing all three
        // again gives the same result, only more slowly.
        if (ulLevel_ >= kWithoutTwoNewUnlit && variant == kThreeNew) out_.Label(label::kTriangleTwoNewUnlit);
        if (ulLevel_ != kWithoutUnlit) return;
        if (variant == kThreeNew) out_.Label(label::kTriangleOneNewUnlit);
        if (variant == kOneNew) out_.Label(label::kPoint);
        // At level 3 a lit program has no line variants left, so both line entries lead to the
        // code for two new vertices.
        if (variant == kTwoNew) out_.Label(label::kLineOneNewUnlit, label::kLine);
    }

    void LabelShortestRuns(Variant variant) {
        // At level 5 a line's program is kLine alone, so a line with one new vertex goes through
        // the code for two.
        if (variant == kLine) out_.Label(label::kLineOneNewUnlit);
        if (variant != kThreeNew) return;
        if (ulLevel_ == kWithoutReuse) out_.Label(label::kTriangleTwoNew);
        out_.Label(label::kTriangleOneNew, label::kTriangleTwoNewUnlit, label::kTriangleOneNewUnlit);
    }

    Piece PositionPiece(NewVertices positions) const {
        const bool bOneMatrix = key_.transform == TransformKind::World;
        // Points with one matrix have pieces of their own. These are no family by number of new
        // vertices, so nothing is added to them.
        if (bOneMatrix && key_.primitive == Mode::Points) {
            if (bNormals_) return XFRM_POSITION_POINT_1WORLD_LIGHT;
            return bEyeOnly_ ? XFRM_POSITION_POINT_1WORLD_PLANE : XFRM_POSITION_POINT_1WORLD;
        }
        // For example, a triangle with two new vertices adds kTwo, which is 2, and gets the third
        // piece of the family.
        if (!bNormals_)
            return (bEyeOnly_ ? XFRM_POSITION_3VERTEX_1WORLD_PLANE : pFamily_->position) + positions;

        // Only with the size behind the normal does a fill with sized points need a different
        // position piece; otherwise it is built like any other triangle or line.
        const bool bFill = bOneMatrix && IsSizedPointFill(key_.primitive) && key_.bPointSizeAfterNormal;
        return (bFill ? XFRM_PS_FILL_3VERTEX_1WORLD_LIGHT : pFamily_->positionForNormals) + positions;
    }

    void AppendPosition(const VariantRow& row) {
        // A host shader has no matrix family, so this piece is all it gets here. A shader on the
        // engine gets none.
        if (bHostShader_) out_.Append(DX8_SW_SHADER_XFRM_3_POSITION + row.positions);
        if (!pFamily_) return;
        out_.Append(PositionPiece(row.positions));
        // kLine, which is 6, serves as the number of choices. The rows for a line and a point
        // reuse kTwoNew and kOneNew, which keeps the index below it.
        if (bNormals_) out_.Append(Member(pFamily_->normal, {key_.bNormalize, {row.normals, kLine}}));
    }

    void AppendPointWithSize() {
        const bool bSprite = key_.primitive == Mode::Sprites;
        out_.Append(pFamily_->pointPosition,
                    Member(bSprite ? TNL_RS_PSPRITE_NOSCALE : TNL_RS_SIZEDPOINT_NOSCALE,
                           {key_.bPointScale, PointSizeSource(key_)}));
        // At most one of these pieces is added. Normals come first, then the unpacking of colours
        // that share the coordinates with the point size, then the sprite's clean-up.
        if (bNormals_) {
            out_.Append(Member(pFamily_->pointNormal, {key_.bNormalize}));
        } else if (HasPointSizeInCoordinates(key_) && HasPackedColor(key_)) {
            out_.Append(TNL_PSPRITE_UNPACK_CLEANUP);
        } else if (bSprite) {
            out_.Append(TNL_PSPRITE_CLEANUP);
        }
    }

    void BuildSizedPoint() {
        out_.Label(label::kPoint);
        if (bHostShader_) out_.Append(DX8_SW_SHADER_XFRM_PS);
        if (pFamily_) AppendPointWithSize();
        AppendTail(kPoint);
    }

    void AppendLightSetUp() {
        if (key_.bTwoSided) out_.Append(GL_2SIDED_PRIMITIVE_LIGHT_SETUP);
        // Without OpenGL and specular light the viewer doesn't matter, which is why this comes
        // before the test for a local viewer.
        if (!key_.bOpenGL && !key_.bSpecular) {
            out_.Append(PRIMITIVE_LIGHT_SETUP);
        } else if (key_.bLocalViewer) {
            out_.Append(PRIMITIVE_LIGHT_SPEC_LOCAL_SETUP);
        } else {
            out_.Append(key_.bOpenGL ? GL_PRIMITIVE_LIGHT_SPEC_NOLOCAL_SETUP
                                     : PRIMITIVE_LIGHT_SPEC_NOLOCAL_SETUP);
        }
    }

    // Flat shading counts as work too, as do fog, changed texture coordinates and fills with sized
    // points.
    bool ColourStageHasWork() const {
        const auto isChanged = [](TextureKey texture) {
            return texture.generation != TexGen::None || texture.bTransform;
        };
        return HasFog(key_) || !key_.bGouraud || AnyTexture(key_, isChanged) ||
               IsSizedPointFill(key_.primitive);
    }

    // After fewer than three vertices the slots don't stand where the colour stage expects them.
    void AppendSlotResets() {
        if (bNormals_ && key_.primitive != Mode::Points) {
            out_.Append(VDR_RESET_MULTIPLE_WORLD_LIGHT, PRIMITIVE_TEXTURE_SETUP_OPENGL_MODEL);
            bModelSetUp_ = true;
        }
        // With one matrix and no user planes the slots have not moved, so an unlit variant needs
        // no reset.
        const bool bSlotsMoved = key_.transform != TransformKind::World || key_.cClipPlanes;
        if (!key_.bLighting && bSlotsMoved && ColourStageHasWork()) out_.Append(VDR_RESET_TEXCOLOR);
    }

    bool NeedsModelSetUp() const {
        if (!bModelSetUp_ && key_.bOpenGL && Generates(key_, TexGen::ObjectPlane)) return true;
        // The null test keeps shaders out, whose transform kind differs from World as well.
        const bool bBlends = pFamily_ && key_.transform != TransformKind::World;
        return !key_.bLighting && bBlends &&
               (Generates(key_, TexGen::Normal) || Generates(key_, TexGen::Reflection));
    }

    void AppendQuadFlags(Variant variant) {
        // Three new vertices set the flags up afresh and a triangle with one new vertex flips
        // them. The variants with two new vertices leave them as they are.
        if (variant == kThreeNew) out_.Append(INIT_QUAD_WIREFRAME_FLAGS);
        if (variant == kOneNew || variant == kOneNewUnlit) out_.Append(TOGGLE_QUAD_WIREFRAME_FLAGS);
    }

    void AppendHostShaderColours(Variant variant) {
        if (!key_.bGouraud && variant == kThreeNew) out_.Append(DX8_SW_FLAT_SHADE_TRI);
        if (!key_.bGouraud && variant == kLine) out_.Append(DX8_SW_FLAT_SHADE_LINE);
        if (!HasFog(key_)) return;
        out_.Append(Member(DX8_SW_TRI_LINEAR_Z_FOG,
                           {key_.bFogFromW, key_.fog, ShapeChoice(kVariants[variant].shaderFog)}));
    }

    void AppendTail(Variant variant) {
        const VariantRow& row = kVariants[variant];
        // Sized points and host shaders go without the clip coordinates, the padding and the slot
        // resets below.
        const bool bPlainVertices = !IsSizedPoint(key_.primitive) && !bHostShader_;
        if (key_.cClipPlanes && bPlainVertices) out_.Append(row.clipCoordinates);
        if (key_.bLighting) {
            AppendLightSetUp();
        } else if (key_.cClipPlanes && bPlainVertices) {
            // Added only where the clip codes would otherwise follow the clip coordinates
            // directly, with no light set-up in between.
            out_.Append(ADD_FOUR_NOPS);
        }
        if (key_.cClipPlanes) {
            out_.Append(Member(bHostShader_ ? DX8_SW_TRI_USER_CLIP_CODE_1PLANE : TRI_USER_CLIP_CODE_1PLANE,
                               {ShapeChoice(row.clipCodes), PlaneCount(key_)}));
        }

        // Variants that finish all three vertices need no reset.
        if (row.count != LIGHT_THREE_VERTICES && bPlainVertices) AppendSlotResets();
        if (NeedsModelSetUp()) out_.Append(PRIMITIVE_TEXTURE_SETUP_OPENGL_MODEL);
        if (key_.cClipPlanes) out_.Append(row.boundsSetUp);
        if (key_.primitive == Mode::WireQuads) AppendQuadFlags(variant);
        if (bHostShader_) AppendHostShaderColours(variant);
        if (key_.primitive == Mode::Points && pFamily_ && key_.transform != TransformKind::World) {
            out_.Append(MULTIWORLD_POINTFIX);
        }
        // The piece with the number of vertices closes each variant, so anything new in the tail
        // belongs before it.
        out_.Append(key_.bTwoSided ? row.twoSidedCount : row.count);
    }

    StageWriter& out_;
    // Held by reference, so the key must outlive the builder. SP_BuildTransformStage uses the
    // builder up within one statement.
    const StateKey& key_;
    const ULONG ulLevel_;
    const MatrixFamily* const pFamily_;  // null for a shader
    const bool bNormals_;
    const bool bEyeOnly_;  // one matrix, and the eye-space position is needed without the normal
    const bool bHostShader_;
    bool bModelSetUp_ = false;
};

}  // namespace

// The level reaches only the builder of variants. Programs for vertices that arrive transformed
// are the same at every level.
void SP_BuildTransformStage(StageWriter& out, const StateKey& key, ULONG ulLevel) {
    if (key.transform != TransformKind::None) {
        VariantBuilder{out, key, ulLevel}.Build();
    } else if (IsSizedPoint(key.primitive)) {
        BuildPreTransformedPoint(out, key);
    } else {
        BuildPreTransformed(out, key);
    }
}
