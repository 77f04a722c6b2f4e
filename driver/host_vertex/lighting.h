// Lighting on the host. Validation compiles the lights and the material into a list of small
// operations, so that a vertex pays only for what the state asks of it.
#pragma once

#include "host_vertex/fog.h"

// SwTnLLightWork::dwFlags.
namespace light_flag {
constexpr DWORD kInUse = 0x1;
constexpr ULONG kTypeShift = 1;
constexpr DWORD kTypeMask = 0x6;
constexpr DWORD kDiffuse = 0x8;
constexpr DWORD kSpecular = 0x10;
constexpr DWORD kAmbient = 0x20;
constexpr DWORD kRange = 0x40;
constexpr DWORD kFalloff = 0x80;
constexpr DWORD kConstantAtten = 0x100;  // the highest attenuation term given
constexpr DWORD kLinearAtten = 0x200;
constexpr DWORD kQuadraticAtten = 0x400;
constexpr DWORD kCone = 0x1800;
}  // namespace light_flag

// SwTnLLighting::dwMaterialMask.
namespace material_term {
constexpr DWORD kAmbient = 0x1;
constexpr DWORD kEmissive = 0x2;
constexpr DWORD kDiffuse = 0x4;
constexpr DWORD kSpecular = 0x8;
}  // namespace material_term

// A light in eye space.
struct SwTnLLightWork {
    DWORD dwFlags;
    Vector4 vPosition;
    Vector4 vDirection;  // towards the light, of unit length
    Vector4 vAmbient;
    Vector4 vDiffuse;
    Vector4 vSpecular;
    float fFalloff;
    float fRangeSq;
    float fAtten0;
    float fAtten1;
    float fAtten2;
    float fCosPhi;  // of half the angles
    float fCosTheta;
    float fInvAtten0;
    float fInvConeDelta;

    DWORD Type() const { return (dwFlags & light_flag::kTypeMask) >> light_flag::kTypeShift; }
};

// An operation returns the entry to go on with: the next, its pNext, or null at the end.
struct SwTnLOp {
    SwTnLOperation pfn;
    const SwTnLLightWork* pLight;
    const SwTnLOp* pNext;  // the entry after the light's last, for when it has nothing more to add
};

// Set-up, two vertex colours, five for each light (attenuation, spot, ambient, diffuse, specular), vertex fog
// and the end.
constexpr ULONG kMaxLightingOps = 1 + 2 + 5 * kMaxDrawnLights + 1 + 1;

struct SwTnLLighting {
    bool bVertexDiffuse;  // a colour source is the vertex's diffuse colour
    bool bVertexSpecular;
    const SwTnLOperation* pSetupOps;  // LightSetupOps, LightOps and LightEndOps
    const SwTnLOperation* pLightOps;
    const SwTnLOperation* pEndOps;
    SwTnLOp aOpList[kMaxLightingOps];  // the first entry is always a set-up operation
    ULONG cOps;                        // in aOpList, the end included

    Vector4 vSceneAmbient;
    // Each is a term of the material or a colour of SwTnLVertexWork.
    const Vector4* pEmissiveSrc;
    const Vector4* pAmbientSrc;
    const Vector4* pDiffuseSrc;
    const Vector4* pSpecularSrc;
    DWORD dwMaterialMask;   // the terms that are not black
    bool bMaterialChanged;  // the mask changed, and the list is not yet rebuilt for it
    Vector4 vMatAmbient;
    Vector4 vMatEmissive;
    Vector4 vMatDiffuse;
    Vector4 vMatSpecular;
    float fMatPower;
    bool bLightsChanged;  // the flags of a light changed, and the list is not yet rebuilt for them
    SwTnLLightWork aLightWork[kMaxDrawnLights];  // by active slot
};

// What the operations hand on to one another for one vertex. Vectors are in eye space.
struct SwTnLVertexWork {
    InputVertex in;
    SwTnLVertex* pOut;
    Vector4 vEyePos;
    Vector4 vEyeNormal;
    Vector4 vEyeDir;  // towards the eye, of unit length
    float fNdotV;
    Vector4 vVertexDiffuse;
    Vector4 vVertexSpecular;
    Vector4 vAmbientSum;
    Vector4 vDiffuseSum;
    Vector4 vSpecularSum;

    // Of the current light.
    Vector4 vToLight;  // of unit length, towards a light with a position
    float fAtten;      // attenuation and spot factor
    float fNdotL;
};

// Pre-transformed vertices never are.
bool SwTnLIsLit(const D3DContext& ctx);

// The tables that SwTnLInit gives the record.
void SwTnLInitLighting(SwTnLLighting& lighting);

// After the matrices and the fog.
void SwTnLValidateLighting(D3DContext& ctx);

void SwTnLBuildOpList(D3DContext& ctx);

// Starts SwTnLVertexWork and the colours and fog of the record for one vertex.
void SwTnLLoadVertex(D3DContext& ctx, InputVertex in, SwTnLVertex& out);

// After SwTnLLoadVertex: fills the rest of SwTnLVertexWork, and gives the vertex its packed colours if it is
// lit and its fog if it has vertex fog.
void SwTnLRunOpList(D3DContext& ctx);
