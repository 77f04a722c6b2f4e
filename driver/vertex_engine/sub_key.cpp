/*
 * Reduces a full state key to the fields that one kind of program depends on, and moves such a
 * sub-key in and out of a record's header. SP_MakeSubKey starts from a zero-filled key, and the
 * rules of the stage fill in just what matters, so each field left at 0 lets more states share a
 * program. Merged programs run the colour rules and then the transform rules on the same key, and
 * a whole pipeline adds the clip rules; later rules overwrite earlier ones, so their order counts.
 * A field that a stage builder reads must be carried over here, or states that need different
 * programs become equal.
 */
#include "vertex_engine/sub_key.h"

#include <algorithm>

#include "d3d/capacity.h"
#include "platform/d3d.h"

namespace {

using Mode = PrimitiveMode;

// With user planes a line enters at a variant of its own, which the triangles' program leaves out
// from level 2 on.
constexpr ULONG kFirstLevelByPrimitiveWithPlanes = 2;
// Without user planes a line enters at the triangles' code for two new vertices. Levels 2 and 3
// still have that code; level 4 is the first without it.
constexpr ULONG kFirstLevelByPrimitive = 4;

// A single vertex has nothing to share its colour with.
void CopyShading(StateKey& sub, const StateKey& key) {
    sub.bGouraud = key.bGouraud || key.primitive == Mode::Points || IsSizedPoint(key.primitive);
}

void CopyFog(StateKey& sub, const StateKey& key) {
    // Without fog the source bits stay 0, so leftover settings don't split keys that are otherwise
    // equal.
    if (!HasFog(key)) return;
    sub.fog = key.fog;
    sub.bFogFromW = key.bFogFromW;
    sub.bTableFog = key.bTableFog;
}

// Lines and plain points are served by the triangles' program, for as long as that has their entries.
Mode TransformMode(const StateKey& key) {
    switch (key.primitive) {
        case Mode::WireTriangles:
        case Mode::SizedPoints:
        case Mode::WireQuads:
        case Mode::Sprites: return key.primitive;
        case Mode::SizedPointTriangles:
        case Mode::SizedPointLines: return Mode::SizedPointTriangles;
        // The program for vertices that arrive transformed has a point entry at every level, so
        // there points can share it.
        case Mode::Points: return key.transform == TransformKind::None ? Mode::Triangles : Mode::Points;
        default: return Mode::Triangles;
    }
}

// Takes back the sharing of TransformMode where the triangles' program has lost its line entries.
// Without planes a line list stays Mode::Triangles at level 3 and becomes Mode::Lines at level 4.
// It must run after TransformMode's result is stored, as it leaves sub.primitive alone in all
// other cases.
void SeparateLines(StateKey& sub, const StateKey& key, ULONG ulLevel) {
    if (ulLevel < (key.cClipPlanes ? kFirstLevelByPrimitiveWithPlanes : kFirstLevelByPrimitive)) return;
    if (key.primitive == Mode::Lines || key.primitive == Mode::PointLines) sub.primitive = Mode::Lines;
    if (key.primitive == Mode::SizedPointLines) sub.primitive = Mode::SizedPointLines;
}

void ApplyPreTransformedRules(StateKey& sub, const StateKey& key) {
    sub.bAntiAlias = key.bAntiAlias;
    for (ULONG i = 0; i < kTextureUnits; ++i) {
        sub.aTexture[i].bScaled = key.aTexture[i].bScaled;
        // The other kinds of generation make no difference to these programs, so they are dropped.
        if (key.aTexture[i].generation == TexGen::FirstPassBuffer) {
            sub.aTexture[i].generation = TexGen::FirstPassBuffer;
        }
    }
    if (HasFog(key)) sub.bFogFromW = key.bFogFromW;
    if (IsSizedPoint(key.primitive)) sub.bVertexPointSize = key.bVertexPointSize;
}

void ApplyPointSizeRules(StateKey& sub, const StateKey& key) {
    const bool bInWeights = key.bVertexPointSize && key.bPointSizeInWeights;
    if (IsSizedPoint(key.primitive)) {
        sub.bPointScale = key.bPointScale;
        sub.bVertexPointSize = key.bVertexPointSize;
        if (key.bVertexPointSize) sub.bPointSizeInWeights = key.bPointSizeInWeights;
        if (bInWeights) sub.bPointSizeAfterNormal = key.bPointSizeAfterNormal;

        // This stage only asks whether there is any colour to unpack.
        if (HasPointSizeInCoordinates(key) && HasPackedColor(key)) sub.bPackedDiffuse = true;
    } else if (IsSizedPointFill(key.primitive) && bInWeights) {
        sub.bPointSizeAfterNormal = key.bPointSizeAfterNormal;
        // Lines filled with sized points get their own key here at any level, even where
        // SeparateLines has left them with the triangles.
        if (key.bPointSizeAfterNormal) sub.primitive = key.primitive;
    }
}

void ApplyTransformRules(StateKey& sub, const StateKey& key, ULONG ulLevel) {
    sub.bOpenGL = key.bOpenGL;
    sub.primitive = TransformMode(key);
    sub.transform = key.transform;
    sub.cClipPlanes = key.cClipPlanes;
    sub.fog = key.fog;
    sub.bLighting = key.bLighting;
    CopyShading(sub, key);

    if (key.transform == TransformKind::None) {
        ApplyPreTransformedRules(sub, key);
    } else if (key.transform == TransformKind::HostShader) {
        SeparateLines(sub, key, ulLevel);
        // The test further down reads sub and not key, so clearing the bit here also keeps the
        // other lighting fields at 0.
        sub.bLighting = false;
        CopyFog(sub, key);
    } else {
        SeparateLines(sub, key, ulLevel);
        sub.bNormalize = key.bNormalize;
        for (ULONG i = 0; i < kTextureUnits; ++i) sub.aTexture[i].generation = key.aTexture[i].generation;
        ApplyPointSizeRules(sub, key);
    }

    if (sub.bLighting) {
        sub.bSpecular = key.bSpecular;
        if (key.bOpenGL || key.bSpecular) sub.bLocalViewer = key.bLocalViewer;
        if (key.bOpenGL) sub.bTwoSided = key.bTwoSided;
    }
}

// Where the colour stage has no colours to compute, points, lines and triangles are alike to it.
Mode ModeWithoutColouring(Mode mode) {
    // Relies on the order of the enumeration: 3 to 9 are kept, while 0 to 2 and everything from 10
    // up become Triangles.
    return mode >= Mode::WireTriangles && mode <= Mode::Sprites ? mode : Mode::Triangles;
}

void ApplyPreTransformedColourRules(StateKey& sub, const StateKey& key) {
    sub.primitive = ModeWithoutColouring(key.primitive);
    if (IsSizedPointFill(key.primitive)) {
        sub.primitive = key.primitive == Mode::SizedPointLines ? Mode::PointLines : Mode::PointTriangles;
        sub.bVertexPointSize = key.bVertexPointSize;
    }
    CopyFog(sub, key);
    if (HasFog(key) && !IsSizedPoint(key.primitive)) sub.bFogTessellation = key.bFogTessellation;
}

void CopyPointSizeForColouring(StateKey& sub, const StateKey& key) {
    if (IsSizedPointFill(key.primitive)) {
        sub.bPointScale = key.bPointScale;
    } else if (!IsSizedPoint(key.primitive)) {
        return;
    }
    sub.bVertexPointSize = key.bVertexPointSize;
    if (key.bVertexPointSize) sub.bPointSizeInWeights = key.bPointSizeInWeights;
    if (HasPointSizeInCoordinates(key)) {
        sub.bPackedDiffuse = key.bPackedDiffuse;
        sub.bPackedSpecular = key.bPackedSpecular;
    }
}

void CopyTextureWork(StateKey& sub, const StateKey& key) {
    for (ULONG i = 0; i < kTextureUnits; ++i) {
        TextureKey& texture = sub.aTexture[i] = key.aTexture[i];
        texture.flWrap = 0;
        // Projection survives only for a transformed texture without generated coordinates; with
        // SphereMap, for example, the bit drops to 0.
        texture.bProjected &= texture.bTransform && texture.generation == TexGen::None;
    }
    // A reflection vector depends on the viewer even when lighting is off, in which case
    // CopyLighting never runs.
    if (Generates(key, TexGen::Reflection)) sub.bLocalViewer = key.bLocalViewer;
}

void CopyLighting(StateKey& sub, const StateKey& key) {
    if (key.bOpenGL || key.bSpecular) {
        sub.bLocalViewer = key.bLocalViewer;
        sub.power = key.power;
    }
    sub.diffuseSource = key.diffuseSource;
    sub.specularSource = key.specularSource;
    sub.ambientSource = key.ambientSource;
    sub.emissiveSource = key.emissiveSource;
    if (key.bOpenGL) sub.bTwoSided = key.bTwoSided;
    // Copies all eight bytes. Only fixed-function keys come this way, so the last four are lights
    // and not a shader's serial number.
    std::ranges::copy(key.aLight, sub.aLight);
}

void ApplyFixedFunctionColourRules(StateKey& sub, const StateKey& key) {
    sub.bOpenGL = key.bOpenGL;
    sub.primitive = IsSizedPointFill(key.primitive) ? Mode::SizedPointTriangles : key.primitive;
    // Only whether there are planes matters here: six planes and one plane both give 1.
    sub.cClipPlanes = key.cClipPlanes != 0;
    sub.bLighting = key.bLighting;
    sub.bSpecular = key.bSpecular;
    CopyPointSizeForColouring(sub, key);
    if (key.bTextured) CopyTextureWork(sub, key);
    if (key.bLighting) CopyLighting(sub, key);

    CopyFog(sub, key);
    // Reads the bits that CopyFog has just written, so it has to follow that call.
    if (sub.bFogFromW && !sub.bTableFog) sub.bRangeFog = key.bRangeFog;
    if (key.fog == FogKind::Linear && !IsSizedPoint(key.primitive))
        sub.bFogTessellation = key.bFogTessellation;
}

void ApplyColourRules(StateKey& sub, const StateKey& key) {
    sub.transform = key.transform;
    sub.bTextured = true;
    CopyShading(sub, key);

    switch (key.transform) {
        case TransformKind::None: ApplyPreTransformedColourRules(sub, key); break;
        case TransformKind::HostShader:
            sub.primitive = ModeWithoutColouring(key.primitive);
            sub.cClipPlanes = 1;
            break;
        case TransformKind::EngineShader:
            sub.primitive = IsSizedPointFill(key.primitive) ? Mode::Triangles : key.primitive;
            sub.cClipPlanes = key.cClipPlanes;
            CopyFog(sub, key);
            break;
        default:
            // One kind of blending stands for all.
            if (key.transform != TransformKind::World) sub.transform = TransformKind::Blend2;
            ApplyFixedFunctionColourRules(sub, key);
    }
}

void ApplyClipRules(StateKey& sub, const StateKey& key) {
    const bool bWraps = AnyTexture(key, [](TextureKey texture) { return texture.flWrap != 0; });
    for (ULONG i = 0; i < kTextureUnits; ++i) {
        sub.aTexture[i].generation = key.aTexture[i].generation;
        sub.aTexture[i].bProjected = key.aTexture[i].bProjected;
        // Wrapping in one direction of one texture turns on both directions for both, so a single
        // program covers all the mixtures.
        sub.aTexture[i].flWrap = bWraps ? D3DWRAP_U | D3DWRAP_V : 0;
    }
    sub.primitive = key.primitive;
    sub.fog = key.fog;
    sub.bFogFromW = key.bFogFromW;
    sub.bTableFog = key.bTableFog;
    sub.bFogTessellation = key.bFogTessellation;
}

// A merged program may have been narrowed to one class of primitive, so lines can't share the triangles'.
bool NeedsOwnMergedProgram(const StateKey& key) {
    const bool bHasLevels =
        key.transform != TransformKind::None && key.transform != TransformKind::EngineShader;
    return bHasLevels && (key.primitive == Mode::Lines || key.primitive == Mode::SizedPointLines);
}

void ApplyMergedRules(StateKey& sub, const StateKey& key, ULONG ulLevel) {
    ApplyColourRules(sub, key);
    // Keeps the colour rules' result before the transform rules write over it. With Indexed3 and
    // four planes the colour rules leave Blend2 and 1, and the transform rules put Indexed3 and 4
    // back.
    const StateKey colour = sub;
    ApplyTransformRules(sub, key, ulLevel);

    if (NeedsOwnMergedProgram(key)) {
        sub.primitive = key.primitive;
    } else if (sub.primitive != Mode::Points && sub.primitive != Mode::SizedPointLines) {
        // The colour stage usually tells more modes apart, so its choice wins. For points from a
        // host shader it says only Triangles, which would lose the narrower choice of the
        // transform rules.
        sub.primitive = colour.primitive;
    }
    // The transform rules set the diffuse bit when either colour is packed. If only the specular
    // colour is, this returns the bit to 0; if the specular colour is not, the bit is right
    // already.
    if (colour.bPackedSpecular) sub.bPackedDiffuse = colour.bPackedDiffuse;
    if (IsShader(key.transform)) SetShaderSerial(sub, ShaderSerialOf(key));
}

}  // namespace

SubKey SP_MakeSubKey(RecordKind kind, const StateKey& key, ULONG ulLevel) {
    StateKey sub{};
    switch (kind) {
        case RecordKind::TransformStage: ApplyTransformRules(sub, key, ulLevel); break;
        case RecordKind::ColourStage: ApplyColourRules(sub, key); break;
        case RecordKind::ClipStage:
            ApplyClipRules(sub, key);
            // Set here and not in ApplyClipRules, because a whole pipeline runs those rules too
            // and must keep its real transform kind.
            sub.transform = IsShader(key.transform) ? kClipAfterShader : TransformKind::None;
            break;
        case RecordKind::MergedStages: ApplyMergedRules(sub, key, ulLevel); break;
        case RecordKind::WholePipeline:
            ApplyMergedRules(sub, key, ulLevel);
            ApplyClipRules(sub, key);
            break;
        default: break;
    }
    return {kind, sub};
}

SubKey SubKeyOf(const MicrocodeHeader& record) {
    const KeyDwords key = {record.dwId, record.adwKey[0], record.adwKey[1], record.adwKey[2]};
    return {record.wKind, std::bit_cast<StateKey>(key)};
}

void SetSubKey(MicrocodeHeader& record, const SubKey& subKey) {
    const KeyDwords key = DwordsOf(subKey.fields);
    record.wKind = subKey.kind;
    // The first dword of the key goes into dwId and the other three into adwKey; SubKeyOf reads
    // them back in the same order.
    record.dwId = key.front();
    std::copy(key.begin() + 1, key.end(), record.adwKey);
}

ULONG ShaderSerialOf(const StateKey& key) {
    return DwordsOf(key).back();
}

// Overwrites the bytes of aLight[4] to aLight[7] and leaves the rest as it is, so it must not be
// used on a key whose lights count.
void SetShaderSerial(StateKey& key, ULONG ulSerial) {
    KeyDwords dwords = DwordsOf(key);
    dwords.back() = ulSerial;
    key = std::bit_cast<StateKey>(dwords);
}
