// What a context wants of the vertex engine: the keys that choose its program, the layout of the vertices,
// and the dirty bits by which constants are first derived and then uploaded.
#pragma once

#include "d3d/capacity.h"
#include "d3d/primitive.h"
#include "d3d/vertex_constants.h"
#include "vertex_engine/state_key.h"

struct D3DContext;

// VertexEngineState::dwDeriveDirty: what DeriveTextureState must work out again.
namespace derive {
constexpr DWORD kWorld = 0x1;
constexpr DWORD kView = 0x2;
constexpr DWORD kProjection = 0x4;
constexpr DWORD kViewport = 0x8;
constexpr DWORD kClipPlanes = 0x10;
constexpr DWORD kLights = 0x20;
constexpr DWORD kLightOrder = 0x40;
constexpr DWORD kFog = 0x80;
constexpr DWORD kVertexFormat = 0x100;
constexpr DWORD kTextures = 0x200;
constexpr DWORD kPrimitive = 0x400;
constexpr DWORD kAll = 0x7FF;
}  // namespace derive

// VertexEngineState::dwVeDirty: what ValidateHwState must send.
namespace upload {
constexpr DWORD kWorld = 0x1;
constexpr DWORD kView = 0x2;
constexpr DWORD kProjection = 0x4;
constexpr DWORD kViewport = 0x8;
constexpr DWORD kMaterial = 0x10;
constexpr DWORD kLights = 0x20;
constexpr DWORD kFog = 0x40;
constexpr DWORD kClipPlanes = 0x80;
constexpr DWORD kProgram = 0x100;  // even if the key is the same
constexpr DWORD kCulling = 0x200;
constexpr DWORD kCoordWord = 0x400;
constexpr DWORD kClipRanges = 0x800;
constexpr DWORD kTextures = 0x1000;
constexpr DWORD kMinimumCorner = 0x2000;
constexpr DWORD kPoints = 0x4000;
constexpr DWORD kAll = 0x7FFF;
}  // namespace upload

// VertexEngineState::dwCullWord.
namespace cull {
constexpr DWORD kEnabled = 0x1;
constexpr DWORD kCounterClockwise = 0x2;
}  // namespace cull

// For the masks that have a bit for each world matrix.
constexpr DWORD kAllMatrices = 0xFFFFFFFF;

// VertexEngineState::dwFVF when the next format is to count as a change, whatever it is.
constexpr DWORD kNoVertexFormat = 0xFFFFFFFF;

// What decides which stages have a texture key.
struct TextureRouting {
    DWORD flMode;
    DWORD dwTextureCount;

    bool operator==(const TextureRouting&) const = default;
};

struct VertexEngineState {
    DWORD dwDeriveDirty;
    DWORD dwVeDirty;
    DWORD dwWorldDirty;
    DWORD dwBlendUploadMask;

    StateKey keyA;  // for vertices that the engine transforms, and for shaders
    StateKey keyB;  // for pre-transformed vertices
    TextureKey aStageKey[kTextureStages];
    TextureRouting routing;  // when those were derived
    bool bVeTnL;
    bool bPointSprite;
    bool bPointSizeInCoords;
    DWORD dwPassCount;
    DWORD dwCullWord;

    DWORD dwFVF;
    DWORD dwCoordWord;
    DWORD dwVertexDwords;
    DWORD dwTexCoordCount;
    DWORD adwTexCoordOffset[kTexCoordSets];  // in dwords from the first set
    DWORD adwTexCoordSize[kTexCoordSets];

    VertexConstants constants;

    // A number beyond the last set names one that is absent.
    ULONG SetSize(ULONG iSet) const { return iSet < kTexCoordSets ? adwTexCoordSize[iSet] : 0; }
};

// How many world matrices a vertex may draw on; 0 without blending.
constexpr ULONG BlendMatrixCount(TransformKind kind) {
    if (kind >= TransformKind::Blend2 && kind <= TransformKind::Blend4) return static_cast<ULONG>(kind);
    return kind >= TransformKind::Indexed1 && kind <= TransformKind::Indexed4 ? kBlendMatrices : 0;
}

constexpr bool DrawsPoints(PrimitiveMode mode) {
    using enum PrimitiveMode;
    return mode == Points || (mode >= PointTriangles && mode <= SizedPoints) ||
           (mode >= Sprites && mode <= SizedPointLines);
}

// It matters only with two-pass texturing, where a batch takes all three in order.
enum class DrawPass { First = 1, Second = 2, Done = -1 };

void SetVertexFormat(D3DContext& ctx, DWORD dwFVF);
void UpdateTransformKind(D3DContext& ctx);
void UpdateMaterialSources(D3DContext& ctx);
void UpdateVertexSizeWord(D3DContext& ctx);

// Works the layout out of dwFVF. A format without a position changes nothing and gives false.
bool DecodeVertexFormat(D3DContext& ctx);

// One submitted packet.
void EmitDrawControl(D3DContext& ctx, DWORD dwControl);

// The three steps before a batch, in this order; the software pipeline needs only the first.
void SelectPrimitiveMode(D3DContext& ctx, PrimitiveClass primitiveClass);
void DeriveTextureState(D3DContext& ctx);
bool ValidateHwState(D3DContext& ctx, DrawPass pass);  // false when no program could be had
