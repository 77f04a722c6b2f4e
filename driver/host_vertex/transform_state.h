// What validation makes of the viewport, the matrices and the other states that say how a vertex is to be
// placed, textured and written out.
#pragma once

#include "host_vertex/sw_vertex.h"

struct D3DContext;
struct D3DSurfaceRecord;

// SwTnLParams::dwVertexOps.
namespace vertex_op {
constexpr DWORD kRunOpList = 0x8;
constexpr DWORD kCopyDiffuse = 0x10;
constexpr DWORD kCopySpecular = 0x20;
constexpr DWORD kScreenClipCodes = 0x80;
constexpr DWORD kUnpackDiffuse = 0x100;
constexpr DWORD kUnpackSpecular = 0x200;
constexpr DWORD kTableFog = 0x1000;
constexpr DWORD kPointSize = 0x2000;  // owned by the fill mode, and borrowed by the point drawers
}  // namespace vertex_op

// SwTnLPipe::dwPipeFlags.
constexpr DWORD PIPE_CONST_DIFFUSE = 0x1;
constexpr DWORD PIPE_CONST_SPECULAR = 0x2;
constexpr DWORD PIPE_RHW = 0x4;
constexpr DWORD PIPE_DIFFUSE = 0x8;
constexpr DWORD PIPE_SPECULAR = 0x10;  // lines, too, carry specular and fog
constexpr DWORD PIPE_TEX0 = 0x20;
constexpr DWORD PIPE_TEX1 = 0x40;
constexpr DWORD PIPE_TEX2_SCREEN1 = 0x80;   // in a second pass: unit 0 takes set 2, and unit 1 the position
constexpr DWORD PIPE_SCREEN0_TEX2 = 0x100;  // or the other way round
constexpr DWORD PIPE_LERP_DIFFUSE = 0x200;
constexpr DWORD PIPE_LERP_SPECULAR = 0x400;
constexpr DWORD PIPE_FLAT = 0x800;
constexpr DWORD PIPE_TEX_WRAP = 0x1000;

// SwTnLMatrices::dwMatrixFlags: what the validation under way has recomputed, for its later steps.
namespace matrix_flag {
constexpr DWORD kProjection = 0x1;
constexpr DWORD kViewInvT = 0x4;
constexpr DWORD kViewProj = 0x10;
constexpr DWORD kViewProjInvT = 0x20;
}  // namespace matrix_flag

struct SwTnLMatrices {
    DWORD dwMatrixFlags;      // cleared at the end of every validation
    D3DMATRIX matProjection;  // into the depth range from -w to w
    D3DMATRIX matViewInvT;
    D3DMATRIX matWorldView;
    D3DMATRIX matViewProj;
    D3DMATRIX matViewProjInvT;
    D3DMATRIX matWorldViewProj;
    D3DMATRIX matWorldViewInvT;
    D3DMATRIX amatBlendWorldViewProj[kBlendMatrices];
    D3DMATRIX amatBlendWorldView[kBlendMatrices];
    D3DMATRIX amatBlendWorldViewInvT[kBlendMatrices];
};

constexpr ULONG kSecondPassTexSet = 2;

enum class TexSource { Unused, Zeros, Input, EyeNormal, EyePosition, Reflection };

// How one of SwTnLVertex::afTex comes about.
struct SwTnLTexSet {
    TexSource source;
    ULONG iCoordSet;           // of the input; it may name none
    const D3DMATRIX* pMatrix;  // null without a transform
    bool bProjected;
    ULONG cProjected;                        // the last of so many components is the divisor
    const D3DSurfaceRecord* pPaddedTexture;  // null unless the coordinates must be scaled to its used part

    bool IsGenerated() const { return source >= TexSource::EyeNormal; }
};

struct ClipLimits {
    float fMinX;
    float fMaxX;
    float fMinY;
    float fMaxY;
};

struct SwTnLParams {
    DWORD dwVertexOps;
    ClipLimits clip;     // for the clip codes: factors of w, or pixels for pre-transformed vertices
    ClipLimits view;     // the viewport, in pixels
    float afSamples[2];  // to a pixel, across and down
    D3DVECTOR scale;     // from clip space to the screen
    D3DVECTOR offset;
    Vector4 afClipPlaneClip[kUserClipPlanes];
    DWORD dwBlendWeights;  // one less than the matrices of a vertex
    SwTnLTexSet aTexSet[kTextureStages];
    bool bTexGen;
};

struct SwTnLPipe {
    DWORD dwPipeFlags;
    bool bFanEdgeFlags;  // the next fan goes by D3DContext::dwImmEdgeFlags
    D3DCOLOR dwConstDiffuse;
    D3DCOLOR dwConstSpecular;

    bool SendsTexSet(ULONG iSet) const {
        constexpr DWORD kFlags[kTextureStages] = {PIPE_TEX0, PIPE_TEX1,
                                                  PIPE_TEX2_SCREEN1 | PIPE_SCREEN0_TEX2};
        return dwPipeFlags & kFlags[iSet];
    }
};

void SwTnLValidateTransformState(D3DContext& ctx);

// Before each pass of a batch: which texture coordinates go to which unit.
void SwTnLSetPassFlags(D3DContext& ctx);
