// Lighting on the host. Validation compiles the lights and the material into a list of small
// operations, so that a vertex pays only for what the state asks of it.
#pragma once

#include "host_vertex/sw_vertex.h"

struct D3DContext;

// The way to the eye for a viewer who is not local.
inline constexpr Vector4 kToDistantViewer = {0, 0, -1, 0};

// The colours that a material, or a light, has anything of.
struct LightTerms {
    bool bAmbient;
    bool bDiffuse;
    bool bSpecular;

    bool operator==(const LightTerms&) const = default;
};

// All that the op list knows of a light.
struct LightFeatures {
    DWORD dwType;  // 0 when the light can add nothing
    LightTerms terms;

    bool operator==(const LightFeatures&) const = default;
};

// A light in eye space.
struct SwTnLLightWork {
    LightFeatures features;
    Vector4 vPosition;
    Vector4 vDirection;  // towards the light, of unit length
    Vector4 vAmbient;
    Vector4 vDiffuse;
    Vector4 vSpecular;
    float fRangeSq;
    float fAtten0;
    float fAtten1;
    float fAtten2;
    float fFalloff;
    float fCosPhi;  // of half the angles
    float fCosTheta;
    float fInvConeDelta;
};

struct SwTnLOp;

// The result is the entry to go on with, or null at the end.
using SwTnLOperation = const SwTnLOp* (*)(D3DContext& ctx, const SwTnLOp& op);

struct SwTnLOp {
    SwTnLOperation pfn;
    const SwTnLLightWork* pLight;
    const SwTnLOp* pNext;  // the entry after the light's last, for when it has nothing more to add
};

// Set-up, two vertex colours and the end; and for each light its attenuation, spot, ambient,
// diffuse and specular.
constexpr ULONG kMaxLightingOps = 4 + 5 * kMaxDrawnLights;

struct SwTnLLighting {
    Vector4 vSceneAmbient;
    Vector4 vMatAmbient;
    Vector4 vMatEmissive;
    Vector4 vMatDiffuse;
    Vector4 vMatSpecular;
    float fMatPower;
    LightTerms materialTerms;

    // Each is a term of the material or a colour of SwTnLVertexWork.
    const Vector4* pAmbientSrc;
    const Vector4* pEmissiveSrc;
    const Vector4* pDiffuseSrc;
    const Vector4* pSpecularSrc;

    SwTnLLightWork aLightWork[kMaxDrawnLights];  // by active slot
    SwTnLOp aOpList[kMaxLightingOps];
    ULONG cOps;  // in aOpList, the end included
};

// What the operations hand on to one another for one vertex. Vectors are in eye space.
struct SwTnLVertexWork {
    InputVertex in;
    SwTnLVertex* pOut;
    Vector4 vEyePos;
    Vector4 vEyeNormal;
    Vector4 vEyeDir;  // towards the eye, of unit length
    Vector4 vVertexDiffuse;
    Vector4 vVertexSpecular;
    Vector4 vAmbientSum;
    Vector4 vDiffuseSum;
    Vector4 vSpecularSum;

    // Of the current light.
    Vector4 vToLight;
    float fAtten;
    float fNdotL;
};

// Pre-transformed vertices never are.
bool SwTnLIsLit(const D3DContext& ctx);

// After the matrices.
void SwTnLValidateLighting(D3DContext& ctx);

void SwTnLBuildOpList(D3DContext& ctx);

// Starts SwTnLVertexWork and the colours of the record for one vertex.
void SwTnLLoadVertex(D3DContext& ctx, InputVertex in, SwTnLVertex& out);

// After SwTnLLoadVertex: fills the rest of SwTnLVertexWork, and gives the vertex its packed colours if it is
// lit and its fog if it has any.
void SwTnLRunOpList(D3DContext& ctx);
