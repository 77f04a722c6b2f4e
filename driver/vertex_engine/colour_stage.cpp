// The colour stage: a loop over the primitive's new vertices for fixed-function states, or what a compiled
// shader leaves to be done, and then the test whether the primitive needs clipping.
#include <optional>

#include "vertex_engine/piece_families.h"
#include "vertex_engine/stage_builders.h"

namespace {

using enum Piece;
using Mode = PrimitiveMode;

// Modes that are not listed count as points, WireQuads and SizedPointTriangles among them.
// AppendClipCoordinates makes its own choice for engine shaders, where only Points is a point.
Shape ShapeOf(Mode mode) {
    switch (mode) {
        case Mode::Triangles:
        case Mode::WireTriangles:
        case Mode::PointTriangles: return Shape::Triangle;
        case Mode::Lines:
        case Mode::PointLines:
        case Mode::WideLines: return Shape::Line;
        default: return Shape::Point;
    }
}

// True for the states whose vertices this stage may have to loop over. Without a transform, or
// with a shader, no vertex loop is built.
bool IsFixedFunction(const StateKey& key) {
    return key.transform != TransformKind::None && !IsShader(key.transform);
}

bool IsPointFill(Mode mode) {
    return mode == Mode::PointTriangles || mode == Mode::PointLines;
}

bool IsScaled(TextureKey texture) {
    return texture.bScaled;
}

bool IsTransformed(TextureKey texture) {
    return texture.bTransform;
}

bool IsGenerated(TextureKey texture) {
    return texture.generation != TexGen::None;
}

bool HasZFog(const StateKey& key) {
    return HasFog(key) && !key.bFogFromW;
}

// Both the second pass and fog from z read the screen position.
bool ReadsScreenPositionTwice(const StateKey& key) {
    return IsFixedFunction(key) && Generates(key, TexGen::FirstPassBuffer) && HasZFog(key);
}

// Colours and coordinates are right as vertex fetch has copied them.
bool PassesVerticesThrough(const StateKey& key) {
    // One failing condition is enough: an unlit, unfogged state whose second texture is scaled
    // still needs the loop.
    return !key.bLighting && !HasFog(key) && key.bGouraud && !AnyTexture(key, IsScaled) &&
           !AnyTexture(key, IsGenerated) && !AnyTexture(key, IsTransformed);
}

// For an unlit, unfogged, Gouraud triangle under World with plain textures and no user planes this
// is false. Its stage is then just CHECK_CLIPPING, CLIPCALCCLIPCOORD_1W_MODELSPACE and
// JUMP_CLIPPING.
bool NeedsVertexLoop(const StateKey& key) {
    if (!PassesVerticesThrough(key)) return true;
    if (key.primitive == Mode::SizedPoints || key.primitive == Mode::SizedPointTriangles) return true;
    // World returns here whatever the planes say, so the sprite test below serves only the other
    // transforms.
    if (key.transform == TransformKind::World) return key.cClipPlanes != 0;
    return key.primitive == Mode::Sprites && HasPointSizeInCoordinates(key) && HasPackedColor(key);
}

// The family has a piece for the first texture, for the second and for both.
void AppendTextureSetUp(StageWriter& out, Piece first, Choice textures) {
    // A choice of 0 means no texture and appends nothing. Both textures are choice 3, which gives
    // first + 2.
    if (textures.iValue != 0) out.Append(first + (textures.iValue - 1));
}

// Fog without bOpenGL appends nothing here. AppendFog brings FLAT_FOG_INIT later, under either set
// of conventions.
void AppendFlatSetUp(StageWriter& out, const StateKey& key) {
    const bool bLine = ShapeOf(key.primitive) == Shape::Line;
    if (!HasFog(key)) {
        const Piece glInit = bLine ? FLAT_GL_LINE_COLOR_INIT : FLAT_GL_TRI_COLOR_INIT;
        out.Append(FLAT_SAVE_VDR_STRIDES, key.bOpenGL ? glInit : FLAT_COLOR_INIT);
    } else if (key.bOpenGL) {
        out.Append(bLine ? GL_FLAT_FOG_LINE_COLOR_INIT : GL_FLAT_FOG_TRI_COLOR_INIT);
    }
}

// bPointSizeAfterNormal counts only when the size is in the weights.
Piece FillSetUpPiece(const StateKey& key) {
    if (!key.bPointSizeInWeights) return TNL_PS_FILL_TX0_SETUP;
    return key.bPointSizeAfterNormal ? TNL_PS_FILL_BW3_SETUP : TNL_PS_FILL_BW0_SETUP;
}

void AppendLoopSetUp(StageWriter& out, const StateKey& key) {
    if (Generates(key, TexGen::FirstPassBuffer) || HasZFog(key)) out.Append(VDR_RESET_SCREEN_POSITION);
    // AppendVertexLoop undoes this with VDR_SINGLEACCESS_SCRPOS under the same condition, so the
    // two must change together. The condition implies the one above, so the reset has always come
    // first.
    if (ReadsScreenPositionTwice(key)) out.Append(VDR_DUALACCESS_SCRPOS);
    AppendTextureSetUp(out, TEXTRANS_INIT_FIRST, WhichTextures(key, IsTransformed));
    AppendTextureSetUp(out, TEXTUREFIX_INIT_FIRST, ScaledTextures(key));
    if (!key.bGouraud) AppendFlatSetUp(out, key);
    if (key.primitive == Mode::SizedPointTriangles && key.bVertexPointSize) out.Append(FillSetUpPiece(key));
}

// Two-sided lighting has one piece that replaces both set-ups of the other branch.
void AppendLoopStart(StageWriter& out, const StateKey& key) {
    if (key.bTwoSided) {
        out.Append(GL_2SIDED_LIGHTING_SETUP);
    } else {
        if (!PassesVerticesThrough(key))
            out.Append(key.primitive == Mode::Sprites ? PS_LIGHTING_SETUP : LIGHTING_SETUP);
        // Lighting rules out passing vertices through, so LIGHTING_SETUP or its sprite form has
        // been appended by now and this piece adds to it.
        if (key.bLighting && key.bOpenGL) out.Append(GL_LIGHTING_SETUP);
    }
    if (key.primitive == Mode::SizedPointTriangles && HasPackedColor(key))
        out.Append(TNL_PS_FILL_SETUP_UNPACK);
}

// Only the colours that are used are unpacked. The first piece of the family unpacks none.
Piece UnpackPiece(const StateKey& key) {
    // Without lighting both vertex colours count as used. With lighting a colour counts only if
    // some material source names it: when both are packed but only diffuseSource names one,
    // FirstColor, the second colour stays packed.
    const auto isUsed = [&](MaterialSource source) {
        return !key.bLighting || key.ambientSource == source || key.diffuseSource == source ||
               key.emissiveSource == source || key.specularSource == source;
    };
    return Member(TNL_PSPRITE_UNPACK_CLEANUP, {key.bPackedSpecular && isUsed(MaterialSource::SecondColor),
                                               key.bPackedDiffuse && isUsed(MaterialSource::FirstColor)});
}

// With bOpenGL the families with specular are taken even when bSpecular is off; the plain ones
// serve only states that have neither.
Piece AmbientFamily(const StateKey& key, bool bPointForm) {
    if (!key.bOpenGL && !key.bSpecular) return bPointForm ? PS_COLOR_AMBIENT_M : COLOR_AMBIENT_M;
    if (key.bLocalViewer) return bPointForm ? PS_COLOR_AMBIENT_SPEC_LOCAL_M : COLOR_AMBIENT_SPEC_LOCAL_M;
    return bPointForm ? PS_COLOR_AMBIENT_SPEC_M : COLOR_AMBIENT_SPEC_M;
}

void AppendMaterial(StageWriter& out, const StateKey& key) {
    // SizedPointTriangles takes the point form only with packed colours, whereas sized points take
    // it in any case.
    const bool bPointForm =
        IsSizedPoint(key.primitive) || (key.primitive == Mode::SizedPointTriangles && HasPackedColor(key));
    // The family's first piece unpacks nothing, so it is left out here. AppendUnlitColours appends
    // it all the same.
    if (bPointForm && HasPointSizeInCoordinates(key) && UnpackPiece(key) != TNL_PSPRITE_UNPACK_CLEANUP) {
        out.Append(UnpackPiece(key));
    }
    out.Append(Member(AmbientFamily(key, bPointForm), {key.ambientSource}));

    // Both uses have ruled out Material, so any source but SecondColor gives the family's first
    // piece.
    const auto fromVertex = [](Piece first, MaterialSource source) {
        return Member(first, {source == MaterialSource::SecondColor});
    };
    // A diffuse or specular colour that comes from the material needs no piece of its own, while
    // the ambient and emissive families have a piece for each source. With bOpenGL one diffuse
    // piece serves both vertex colours.
    if (key.diffuseSource != MaterialSource::Material) {
        out.Append(key.bOpenGL ? GL_COLOR_DIFFUSE_D : fromVertex(COLOR_DIFFUSE_D, key.diffuseSource));
    }
    out.Append(Member(COLOR_EMISSIVE_M, {key.emissiveSource}));
    if (key.bSpecular && key.specularSource != MaterialSource::Material) {
        out.Append(fromVertex(COLOR_SPECULAR_D, key.specularSource));
    }
}

// Specular is tested first, so those lights use the same pieces under both conventions. Without
// specular the power matters only to the OpenGL family.
Piece DirectionalLightPiece(const StateKey& key, bool bOdd) {
    if (key.bSpecular) return Member(DIRECT_DIFFUSE_SPEC_0P_EVEN, {key.power, bOdd});
    if (key.bOpenGL) return Member(GL_DIRECT_DIFFUSE_0P_EVEN, {key.power, bOdd});
    return Member(DIRECT_DIFFUSE_EVEN, {bOdd});
}

// The range is looked at only without bOpenGL. The two plain diffuse families have no power among
// their choices, so a power in the key changes nothing there.
Piece SpotLightPiece(const StateKey& key, LightKey light, bool bOdd) {
    const auto withPower = [&](Piece first) {
        return Member(first, {light.falloff, key.power, light.attenuation, bOdd});
    };
    if (key.bOpenGL) {
        return withPower(key.bSpecular ? GL_SPOT_DIFFSPEC_GENERAL_0P_0F_EVEN
                                       : GL_SPOT_DIFFUSE_GENERAL_0P_0F_EVEN);
    }
    if (key.bSpecular) {
        return withPower(light.bUnlimitedRange ? SPOT_DIFFSPEC_GENERAL_0P_0F_EVEN
                                               : SPOT_DIFFSPEC_GENERAL_0P_0F_RANGE_EVEN);
    }
    return Member(light.bUnlimitedRange ? SPOT_DIFFUSE_GENERAL_0F_EVEN : SPOT_DIFFUSE_GENERAL_0F_RANGE_EVEN,
                  {light.falloff, light.attenuation, bOdd});
}

// Unlike a spot light, a point light only distinguishes a zero power from the rest: every other
// power class gives the same piece.
Piece PointLightPiece(const StateKey& key, LightKey light, bool bOdd) {
    const auto withPower = [&](Piece first) {
        return Member(first, {key.power != PowerClass::Zero, light.attenuation, bOdd});
    };
    const bool bRange = !key.bOpenGL && !light.bUnlimitedRange;
    if (key.bSpecular) {
        return withPower(bRange ? POINT_DIFFSPEC_GENERAL_0P_RANGE_EVEN : POINT_DIFFSPEC_GENERAL_0P_EVEN);
    }
    if (key.bOpenGL) return withPower(GL_POINT_DIFFUSE_GENERAL_0P_EVEN);
    return Member(bRange ? POINT_DIFFUSE_GENERAL_RANGE_EVEN : POINT_DIFFUSE_GENERAL_EVEN,
                  {light.attenuation, bOdd});
}

// Neighbours in the list use different registers, so that the optimizer can interleave them.
void AppendLights(StageWriter& out, const StateKey& key) {
    // The first empty key ends the list, so lights must be stored without gaps; one behind a gap
    // would get no code. Three lights at 0, 1 and 2 take the even, odd and even pieces.
    for (ULONG i = 0; i < std::size(key.aLight) && key.aLight[i] != LightKey{}; ++i) {
        const LightKey light = key.aLight[i];
        const bool bOdd = i % 2 != 0;
        switch (light.type) {
            case LightType::Directional: out.Append(DirectionalLightPiece(key, bOdd)); break;
            case LightType::Spot: out.Append(SpotLightPiece(key, light, bOdd)); break;
            case LightType::Point: out.Append(PointLightPiece(key, light, bOdd)); break;
            case LightType::None: break;
        }
    }
}

// Exponential fog has no OpenGL form and uses the common families under both conventions. Range
// fog matters only for fog from w. For example, linear range fog from w with bOpenGL passes both
// OpenGL tests and ends at the last line, in the common family with bRangeFog and Linear as its
// choices.
Piece VertexFogPiece(const StateKey& key) {
    const bool bOpenGLForm = key.bOpenGL && key.fog != FogKind::Exponential;
    const bool bLinear = key.fog == FogKind::Linear;
    if (!key.bFogFromW) {
        if (bOpenGLForm) return bLinear ? GL_VERTEX_Z_FOG_LINEAR : GL_VERTEX_Z_FOG_EXP2;
        return Member(VERTEX_Z_FOG_LINEAR, {key.fog});
    }
    if (bOpenGLForm && !bLinear) return key.bRangeFog ? GL_VERTEX_W_FOG_EXP2_RANGE : GL_VERTEX_W_FOG_EXP2;
    if (bOpenGLForm && !key.bRangeFog) return GL_VERTEX_W_FOG_LINEAR;
    return Member(VERTEX_W_FOG_LINEAR, {key.bRangeFog, key.fog});
}

// With flat shading only the first vertex gets colours, and the loop begins here.
void AppendFog(StageWriter& out, const StateKey& key) {
    if (key.bGouraud) {
        out.Append(READ_FOG_PARAMETERS);
    } else {
        // A flat state without fog has its loop begun in AppendTextures instead. The conditions
        // there and here exclude each other, so that the loop is not begun twice.
        out.Append(FLAT_FOG_INIT, GENERIC_BEGIN_LOOP, FLAT_READ_CAMERA, DECREMENT_LIGHT_COUNTER);
    }
    out.Append(VertexFogPiece(key));
}

// The order follows the data: material colours first, then each light, then fog, and only then are
// the finished colours sent.
void AppendLitColours(StageWriter& out, const StateKey& key) {
    AppendMaterial(out, key);
    AppendLights(out, key);
    // The light counter is decremented once on each path: here for Gouraud shading, in AppendFog
    // for flat shading with fog, and in AppendTextures for flat shading without it.
    if (key.bGouraud) {
        out.Append(DECREMENT_LIGHT_COUNTER);
    } else if (!HasFog(key)) {
        out.Append(PRIMITIVE_TEXTURE_SETUP_OPENGL_MODEL);
    }

    if (HasFog(key)) {
        AppendFog(out, key);
    } else {
        out.Append(SAVE_SPECULAR_ALPHA);
    }
    out.Append(SEND_FINAL_COLORS);
}

// Without lighting the vertex colours are copied, or combined with fog, in place of the material
// and light pieces.
void AppendUnlitColours(StageWriter& out, const StateKey& key) {
    const bool bSizedPoint = IsSizedPoint(key.primitive);
    if (bSizedPoint && HasPointSizeInCoordinates(key)) out.Append(UnpackPiece(key));

    if (HasFog(key)) {
        if (key.bGouraud) out.Append(DECREMENT_LIGHT_COUNTER);
        out.Append(bSizedPoint ? PS_VERTEX_FOG_COLOR_SETUP : VERTEX_FOG_COLOR_SETUP);
        AppendFog(out, key);
        out.Append(SEND_FINAL_FOG_COLORS);
    } else if (!key.bGouraud) {
        out.Append(FLAT_COLOR_COPY);
    } else if (!bSizedPoint) {
        out.Append(COLOR_COPY, DECREMENT_LIGHT_COUNTER);
    } else if (key.primitive == Mode::SizedPoints || HasPackedColor(key)) {
        // A sprite whose colours are not packed falls through and gets no copying piece.
        out.Append(PS_COLOR_COPY);
    }
}

// Empty for a way of generating coordinates that the conventions in force lack.
std::optional<Piece> CoordinateSource(const StateKey& key, ULONG iSet) {
    // Turns a generation that the conventions do not have into an empty result, on which
    // PrepareTextureSet fails the build.
    const auto onlyIf = [](bool bValid, Piece piece) { return bValid ? std::optional{piece} : std::nullopt; };
    switch (key.aTexture[iSet].generation) {
        case TexGen::None: return TEXTURE_GET;
        case TexGen::Normal: return onlyIf(!key.bOpenGL, TEXGEN_NORMAL);
        case TexGen::Position: return onlyIf(!key.bOpenGL, TEXGEN_CAMERA);
        case TexGen::Reflection: return onlyIf(!key.bOpenGL, Member(TEXGEN_REFLECTION, {key.bLocalViewer}));
        // The plane pieces lie one after another by texture set, so set 1 uses the piece after the
        // first.
        case TexGen::EyePlane: return onlyIf(key.bOpenGL, TEXGEN_CAMERA_FIRST_PLANE + iSet);
        case TexGen::ObjectPlane: return onlyIf(key.bOpenGL, TEXGEN_MODEL_FIRST_PLANE + iSet);
        case TexGen::SphereMap: return onlyIf(key.bOpenGL, GL_TEXGEN_SPHEREMAP);
        case TexGen::FirstPassBuffer: return TEXTUREFIX_MULTIPASS;
    }
    // Reached only by a value that is none of the enumerators above; it fails the build like an
    // unsupported one.
    return std::nullopt;
}

// A point's size travels with its first coordinates.
std::optional<Piece> PointSizeWriter(Mode mode) {
    if (mode == Mode::Points || IsPointFill(mode)) return TEXTURE_WRITE_TRI2POINT;
    if (mode == Mode::SizedPoints) return TEXTURE_WRITE_POINTSIZE;
    if (mode == Mode::SizedPointTriangles) return TEXTURE_WRITE_PS_FILL;
    return std::nullopt;
}

// Appends all but the piece that stores the coordinates, which is the result.
Piece PrepareTextureSet(StageWriter& out, const StateKey& key, ULONG iSet) {
    const TextureKey texture = key.aTexture[iSet];
    const std::optional<Piece> sizeWriter = iSet == 0 ? PointSizeWriter(key.primitive) : std::nullopt;
    // Coordinates that pass unchanged need no work, so a single copying piece is the result and
    // nothing is appended. By contrast, a transformed set 0 of a plain triangle appends
    // TEXTURE_GET and TEXTRANS_TRANSFORM and gives TEXTURE_WRITE.
    if (!IsGenerated(texture) && !texture.bTransform && !sizeWriter)
        return Member(TEXTURE_COPY, {texture.bScaled});

    if (const std::optional<Piece> source = CoordinateSource(key, iSet)) {
        out.Append(*source);
    } else {
        // The failure is recorded in the writer and the function carries on, so it still returns a
        // storing piece.
        out.Fail();
    }
    if (texture.bTransform) {
        out.Append(texture.bProjected && !key.bOpenGL ? D3D_TEXTRANS_TRANSFORM_PROJECTED
                                                      : TEXTRANS_TRANSFORM);
    }
    if (sizeWriter) out.Append(*sizeWriter);
    // Coordinates taken from the first pass's buffer are stored with the unscaled piece even if
    // the texture is marked as scaled.
    return Member(TEXTURE_WRITE, {texture.bScaled && texture.generation != TexGen::FirstPassBuffer});
}

void AppendTextures(StageWriter& out, const StateKey& key) {
    if (!key.bGouraud && !HasFog(key)) {
        // With flat shading and no fog the colours are sent once, ahead of the loop, which then
        // handles only coordinates.
        out.Append(FLAT_SEND_FINAL_COLORS, FLAT_TEXTURE_INIT, GENERIC_BEGIN_LOOP, DECREMENT_LIGHT_COUNTER);
    }
    if (key.primitive == Mode::SizedPointTriangles) {
        out.Append(Member(TNL_RS_PS_FILL_NOSCALE, {key.bPointScale, PointSizeSource(key)}));
    }

    const Piece firstStore = PrepareTextureSet(out, key, 0);
    out.Append(firstStore);
    // When the point size takes up coordinates, the second set is not prepared and the first set's
    // storing piece is used again. Otherwise PrepareTextureSet appends the second set's own pieces
    // before its result is appended, so they land between the two stores.
    out.Append(HasPointSizeInCoordinates(key) ? firstStore : PrepareTextureSet(out, key, 1));
}

// Flat shading is decided first, so bTwoSided has no effect on it. The short ending needs a state
// with no lighting, no fog and no generated coordinates.
Piece LoopEndPiece(const StateKey& key) {
    if (!key.bGouraud) return HasFog(key) ? FLAT_FOG_END_LIGHT_LOOP : FLAT_END_LIGHT_LOOP;
    if (!key.bLighting && !HasFog(key) && !AnyTexture(key, IsGenerated)) return END_NOLIGHT_LOOP;
    return key.bTwoSided ? GL_2SIDED_END_LIGHT_LOOP : END_LIGHT_LOOP;
}

void AppendVertexLoop(StageWriter& out, const StateKey& key) {
    AppendLoopSetUp(out, key);
    AppendLoopStart(out, key);
    if (key.bLighting) {
        AppendLitColours(out, key);
    } else {
        AppendUnlitColours(out, key);
    }

    // A point needs no loop, and a sprite's coordinates are made when it is sent.
    if (key.primitive != Mode::Sprites) AppendTextures(out, key);
    // Sized points stop here, without any loop end.
    if (IsSizedPoint(key.primitive)) return;

    out.Append(LoopEndPiece(key));
    if (ReadsScreenPositionTwice(key)) out.Append(VDR_SINGLEACCESS_SCRPOS);
    if (AnyTexture(key, IsScaled)) out.Append(TEXTUREFIX_CLEANUP);
}

// A slot that has just been loaded needs a few words before it can be used.
void AppendShaderSlotRemaps(StageWriter& out, const StateKey& key) {
    const bool bWireframe = key.primitive == Mode::WireTriangles;
    // The family starts at two planes: 2 gives its first piece and 4 its third. None or one needs
    // no remap.
    if (key.cClipPlanes >= 2) out.Append(DX8_PLANE_VDR_REMAP_2 + (key.cClipPlanes - 2));
    if (!key.bGouraud) out.Append(DX8_FLAT_SHADING_VDR_REMAP);

    if (HasFog(key)) {
        out.Append(DX8_FOG_VDR_REMAP);
        if (key.bFogFromW) out.Append(DX8_W_FOG_VDR_REMAP);
        out.Append(DX8_FOG_SPECULAR_VDR_REMAP);
        // With planes or flat shading other pieces normally follow before the fog loop. With
        // neither, the loop would come straight after the remaps, so two no-ops fill the gap.
        if (key.cClipPlanes == 0 && key.bGouraud) out.Append(ADD_TWO_NOPS);
        return;
    }
    if (bWireframe) out.Append(DX8_FOG_SPECULAR_VDR_REMAP);
    // With Gouraud shading only the plane remap loads a slot, and the clipping pieces come next.
    // With flat shading and no planes the flat piece comes next; with planes, their pieces stand
    // in between. So 3 planes with Gouraud shading give DX8_PLANE_VDR_REMAP_2 + 1 and then four
    // no-ops, or two in wireframe, where one more remap has gone in between.
    const bool bUsedAtOnce = key.bGouraud ? key.cClipPlanes >= 2 : key.cClipPlanes == 0;
    if (bUsedAtOnce) out.Append(bWireframe ? ADD_TWO_NOPS : ADD_FOUR_NOPS);
}

void AppendShaderFinish(StageWriter& out, const StateKey& key) {
    const bool bSprite = key.primitive == Mode::Sprites;
    const Shape shape = ShapeOf(key.primitive);
    out.Append(bSprite ? DX8_PS_QUAD : DX8_TRIVIAL_REJECT);
    // The remaps must come before the plane, flat and fog pieces below, which use the slots that
    // they load.
    AppendShaderSlotRemaps(out, key);

    // Clip coordinates are computed here only for user planes. AppendClippingCheck computes them
    // when there are none, so the work is not done twice.
    if (key.cClipPlanes) {
        out.Append(DX8_CALCCLIPCOORD_SETUP);
        if (!bSprite) out.Append(Member(DX8_CALCCLIPCOORD_3VERTEX, {ShapeChoice(shape)}));
        out.Append(Member(DX8_TRI_USER_CLIP_CODE_1PLANE, {ShapeChoice(shape), PlaneCount(key)}),
                   Member(DX8_BNCSV_SETUP_TRIANGLE, {ShapeChoice(shape)}));
    }
    if (!key.bGouraud && shape != Shape::Point) out.Append(Member(DX8_FLAT_SHADE_TRI, {ShapeChoice(shape)}));
    if (HasFog(key)) {
        // Fog has a loop of its own, since the shader's code has already dealt with the vertices.
        out.Append(GENERIC_BEGIN_LOOP, Member(DX8_Z_LINEAR_FOG, {key.bFogFromW, key.fog}), DX8_END_FOG_LOOP);
    }
}

// Each family holds a piece for triangles and one for lines, which the caller picks. Only an
// engine shader ignores bVertexPointSize.
Piece PointFillFamily(const StateKey& key) {
    if (key.transform == TransformKind::EngineShader) return DX8_TRI2POINT_FIX;
    return key.bVertexPointSize ? XFRM_NO_TNL_VTX_PS_TRI2POINT_FIX : XFRM_NO_TNL_TRI2POINT_FIX;
}

// What is done for the primitive as a whole.
void AppendPrimitiveWork(StageWriter& out, const StateKey& key) {
    // Only linear fog is tessellated, and wireframe triangles are left out.
    if (key.bFogTessellation && key.fog == FogKind::Linear && key.primitive != Mode::WireTriangles) {
        if (ReadsScreenPositionTwice(key)) out.Append(PRIMITIVE_LIGHT_SETUP);
        out.Append(JUMP_FOG_TESSELLATION, Member(FOGTESSELLATION_Z, {key.bFogFromW}));
    }
    if (IsPointFill(key.primitive))
        out.Append(Member(PointFillFamily(key), {key.primitive == Mode::PointLines}));
}

// Each of these families has a second piece for states with user planes, which AppendClippingCheck
// selects.
Piece CheckFamily(Mode mode) {
    switch (mode) {
        case Mode::WireTriangles: return CHECK_WIREFRAME_CLIPPING;
        case Mode::WireQuads: return CHECK_QUAD_WIREFRAME_CLIPPING;
        case Mode::WideLines: return CHECK_WIDELINE_CLIPPING;
        default: return CHECK_CLIPPING;
    }
}

// With user planes they have been computed already.
void AppendClipCoordinates(StageWriter& out, const StateKey& key) {
    switch (key.transform) {
        case TransformKind::None: return out.Append(CLIPCALCCLIPCOORD_NONTNL);
        case TransformKind::World:
            return out.Append(key.bLighting ? CLIPCALCCLIPCOORD_1W : CLIPCALCCLIPCOORD_1W_MODELSPACE);
        // A host shader needs no piece here; its set-up follows in AppendClippingCheck.
        case TransformKind::HostShader: return;
        case TransformKind::EngineShader: {
            // Sized points never get this far, because SP_BuildColourStage sends them another way.
            // What is neither Points nor a line is treated as a triangle, WireQuads included.
            const bool bLine = ShapeOf(key.primitive) == Shape::Line;
            const Shape shape = key.primitive == Mode::Points ? Shape::Point
                                : bLine                       ? Shape::Line
                                                              : Shape::Triangle;
            return out.Append(DX8_CALCCLIPCOORD_SETUP,
                              Member(DX8_CALCCLIPCOORD_3VERTEX, {ShapeChoice(shape)}));
        }
        default: return out.Append(CLIPCALCCLIPCOORD_MULTW);
    }
}

void AppendClippingCheck(StageWriter& out, const StateKey& key) {
    const bool bEngineShader = key.transform == TransformKind::EngineShader;
    if (bEngineShader && key.primitive == Mode::WireTriangles) out.Append(DX8_WIREFRAME_VDR_REMAP);
    out.Append(Member(CheckFamily(key.primitive), {key.cClipPlanes != 0}));
    // Gives back the slot that AppendShaderSlotRemaps took for fog. Both depend on an engine
    // shader with fog, so a change to one condition must be made to the other.
    if (bEngineShader && HasFog(key)) out.Append(DX8_FOG_VDR_RESTORE);
    if (key.cClipPlanes == 0) AppendClipCoordinates(out, key);
    if (IsShader(key.transform)) out.Append(bEngineShader ? DX8_SETUP_TESS_VDR : DX8_SW_SETUP_TESS_VDR);
}

}  // namespace

// A state is either fixed-function or has an engine shader, so the shader's finish and the vertex
// loop never meet in one stage. After them come the work on the whole primitive, the clipping
// check and, for every state, the jump to clipping.
void SP_BuildColourStage(StageWriter& out, const StateKey& key) {
    out.Label(label::kColourStage);

    const bool bFixedFunction = IsFixedFunction(key);
    if (key.transform == TransformKind::EngineShader) AppendShaderFinish(out, key);
    // States that are not fixed-function get the primitive's work in any case; fixed-function ones
    // get it only together with the loop.
    if (!bFixedFunction || NeedsVertexLoop(key)) {
        if (bFixedFunction) AppendVertexLoop(out, key);
        AppendPrimitiveWork(out, key);
    }

    if (IsSizedPoint(key.primitive)) {
        // Only a fixed-function sprite is sent from here; other sized points, and sprites from a
        // shader, get the user-plane check.
        out.Append(bFixedFunction && key.primitive == Mode::Sprites ? PSPRITE_SEND : CHECK_CLIPPING_USER);
    } else {
        AppendClippingCheck(out, key);
    }
    out.Append(JUMP_CLIPPING);
}
