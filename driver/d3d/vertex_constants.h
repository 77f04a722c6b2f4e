// The vertex engine's constants as a context stages them, and their upload. Matrices are staged transposed,
// and a "screen" matrix with its w row first.
#pragma once

#include <span>

#include "d3d/capacity.h"
#include "d3d/matrix.h"
#include "vertex_engine/state_key.h"

class StreamWriter;
struct D3DContext;

using NormalMatrix = std::array<Vector4, 3>;

struct ClipInterval {
    float fMin;
    float fMax;
};

struct ClipArea {
    ClipInterval x;
    ClipInterval y;
};

struct ClipDepth {
    ClipInterval z;
    ClipInterval w;  // of its reciprocal
};

// From clip space to the screen.
struct ViewportPair {
    Vector4 afScale;
    Vector4 afOffset;
};

struct MaterialBlock {
    Vector4 afAmbientLight;
    Vector4 afAmbient;
    Vector4 afDiffuse;
    Vector4 afEmissive;
    Vector4 afSpecular;
    Vector4 afPower;  // in w
};

struct PointBlock {
    Vector4 afSize;   // 0, size, maximum, minimum
    Vector4 afScale;  // 0, then the three terms of the distance
};

struct FogParameters {
    float fStart;
    float fEnd;
    float fDensity;
};

struct VertexConstants {
    ClipArea viewportArea;
    ClipDepth depth;
    ViewportPair viewport;
    D3DMATRIX inverseViewport;
    Vector4 afScreenScale;

    D3DMATRIX eyeToClip;
    D3DMATRIX eyeToScreen;
    D3DMATRIX modelToClip;
    D3DMATRIX modelToScreen;
    D3DMATRIX aModelToEye[kBlendMatrices];
    NormalMatrix aModelNormal[kBlendMatrices];
    Vector4 afUserPlanes[kUserClipPlanes];  // the enabled ones, in clip space

    MaterialBlock material;
    FogParameters fog;
    PointBlock points;

    D3DMATRIX aTextureMatrix[kTextureStages];
    Vector4 afTextureScale[kTextureStages];
    Vector4 afFirstPassScale;
};

// Of a zero-filled record.
void InitVertexConstants(VertexConstants& constants);

// The viewport's share, and, for vertices that the engine transforms, the matrices, planes and lights.
void DeriveTransformConstants(D3DContext& ctx);

// For a stage whose key has bTransform.
void DeriveTextureMatrix(D3DContext& ctx, ULONG iStage);

// One packet that loads the vectors from the address on. The caller makes room for it.
void LoadConstantVectors(StreamWriter& out, ULONG ulAddress, std::span<const Vector4> vectors);

// Writes whatever is dirty of what the key's program reads. The stages are those of the key's textures.
void UploadVertexConstants(StreamWriter& out, D3DContext& ctx, const StateKey& key,
                           std::span<const ULONG> stages);
