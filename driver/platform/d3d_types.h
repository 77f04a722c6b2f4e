// Direct3D's basic types: vectors, colours, lights, materials, the flexible vertex format and the errors.
#pragma once

#include "platform/ddraw.h"

using D3DCOLOR = DWORD;  // alpha, red, green, blue, from the top byte down

struct D3DVECTOR {
    float x;
    float y;
    float z;
};
ASSERT_SIZE(D3DVECTOR, 12);

struct D3DCOLORVALUE {
    float r;
    float g;
    float b;
    float a;
};
ASSERT_SIZE(D3DCOLORVALUE, 16);

// By rows, for row vectors: the translation is in m[3].
struct D3DMATRIX {
    // Indexed row first, so a point (x, y, z, 1) multiplied from the left picks up its x
    // translation from m[3][0]. Code that treats the first index as a column would apply the
    // transpose.
    float m[4][4];
};
ASSERT_SIZE(D3DMATRIX, 64);

// Four colours of 16 bytes and one float make the 68 bytes.
struct D3DMATERIAL7 {
    D3DCOLORVALUE diffuse;
    D3DCOLORVALUE ambient;
    D3DCOLORVALUE specular;
    D3DCOLORVALUE emissive;
    float power;
};
ASSERT_SIZE(D3DMATERIAL7, 68);

constexpr DWORD D3DLIGHT_POINT = 1;
constexpr DWORD D3DLIGHT_SPOT = 2;
constexpr DWORD D3DLIGHT_DIRECTIONAL = 3;

// dltType decides which of the later members count: a directional light has no use for position,
// range or attenuation, and falloff, theta and phi matter to a spot light alone.
struct D3DLIGHT7 {
    DWORD dltType;
    D3DCOLORVALUE dcvDiffuse;
    D3DCOLORVALUE dcvSpecular;
    D3DCOLORVALUE dcvAmbient;
    D3DVECTOR dvPosition;
    D3DVECTOR dvDirection;
    float dvRange;
    float dvFalloff;
    // The three attenuations are the constant, linear and quadratic terms of a divisor in the
    // distance d: 1 / (a0 + a1 * d + a2 * d * d). With 1, 0, 0 the light doesn't fade within its
    // range.
    float dvAttenuation0;
    float dvAttenuation1;
    float dvAttenuation2;
    float dvTheta;
    float dvPhi;
};
ASSERT_SIZE(D3DLIGHT7, 104);

constexpr DWORD D3DTRANSFORMSTATE_WORLD = 1;
constexpr DWORD D3DTRANSFORMSTATE_VIEW = 2;
constexpr DWORD D3DTRANSFORMSTATE_PROJECTION = 3;
constexpr DWORD D3DTRANSFORMSTATE_WORLD1 = 4;
constexpr DWORD D3DTRANSFORMSTATE_WORLD2 = 5;
constexpr DWORD D3DTRANSFORMSTATE_WORLD3 = 6;
constexpr DWORD D3DTRANSFORMSTATE_TEXTURE0 = 16;
constexpr DWORD D3DTRANSFORMSTATE_TEXTURE7 = 23;

// Blending matrices are numbered from 256, clear of the states above: matrix 0 is state 256 and
// matrix 3 is state 259.
constexpr DWORD D3DTS_WORLDMATRIX(DWORD iMatrix) {
    return 256 + iMatrix;
}

constexpr DWORD D3DPT_POINTLIST = 1;
constexpr DWORD D3DPT_LINELIST = 2;
constexpr DWORD D3DPT_LINESTRIP = 3;
constexpr DWORD D3DPT_TRIANGLELIST = 4;
constexpr DWORD D3DPT_TRIANGLESTRIP = 5;
constexpr DWORD D3DPT_TRIANGLEFAN = 6;

// The position is a number within these bits, not a set of flags. D3DFVF_XYZB1 (0x6) contains the
// bits of both XYZ (0x2) and XYZRHW (0x4), so mask first and then compare for equality.
constexpr DWORD D3DFVF_POSITION_MASK = 0xE;
constexpr DWORD D3DFVF_XYZ = 0x2;
constexpr DWORD D3DFVF_XYZRHW = 0x4;
constexpr DWORD D3DFVF_XYZB1 = 0x6;
constexpr DWORD D3DFVF_XYZB2 = 0x8;
constexpr DWORD D3DFVF_XYZB3 = 0xA;
constexpr DWORD D3DFVF_XYZB4 = 0xC;
constexpr DWORD D3DFVF_XYZB5 = 0xE;
constexpr DWORD D3DFVF_NORMAL = 0x10;
constexpr DWORD D3DFVF_PSIZE = 0x20;
constexpr DWORD D3DFVF_DIFFUSE = 0x40;
constexpr DWORD D3DFVF_SPECULAR = 0x80;
// The count of coordinate sets is also a number: 0x300 masked and shifted right by 8 gives 3.
constexpr DWORD D3DFVF_TEXCOUNT_MASK = 0xF00;
constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8;
constexpr DWORD D3DFVF_TEX1 = 0x100;
constexpr DWORD D3DFVF_TEX2 = 0x200;
constexpr DWORD D3DFVF_TEX3 = 0x300;
constexpr DWORD D3DFVF_LASTBETA_UBYTE4 = 0x1000;
constexpr DWORD D3DFVF_TLVERTEX = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
constexpr DWORD D3DDP_MAXTEXCOORD = 8;

// Two bits for each coordinate set give its number of components.
constexpr DWORD D3DFVF_TEXTUREFORMAT2 = 0;
constexpr DWORD D3DFVF_TEXTUREFORMAT3 = 1;
constexpr DWORD D3DFVF_TEXTUREFORMAT4 = 2;
constexpr DWORD D3DFVF_TEXTUREFORMAT1 = 3;

// Set 0 has bits 16 and 17, and set 7 has bits 30 and 31, the last of the DWORD, so iSet must stay
// below D3DFVF's limit of 8 sets.
constexpr DWORD FvfTextureFormatShift(DWORD iSet) {
    return 16 + 2 * iSet;
}

// The codes don't equal the component counts: one component is code 3, so set 0 gives 0x30000. Two
// components are code 0 and need no bits.
constexpr DWORD D3DFVF_TEXCOORDSIZE1(DWORD iSet) {
    return D3DFVF_TEXTUREFORMAT1 << FvfTextureFormatShift(iSet);
}

constexpr DWORD D3DFVF_TEXCOORDSIZE3(DWORD iSet) {
    return D3DFVF_TEXTUREFORMAT3 << FvfTextureFormatShift(iSet);
}

constexpr DWORD D3DFVF_TEXCOORDSIZE4(DWORD iSet) {
    return D3DFVF_TEXTUREFORMAT4 << FvfTextureFormatShift(iSet);
}

// These two are positive as an HRESULT, unlike the errors below, so a test for a negative result
// doesn't catch them.
constexpr HRESULT D3DHAL_CONTEXT_BAD = 0x200;
constexpr HRESULT D3DHAL_OUTOFCONTEXTS = 0x201;
constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = 0x88760819;
constexpr HRESULT D3DERR_UNSUPPORTEDCOLORARG = 0x8876081A;
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAOPERATION = 0x8876081B;
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAARG = 0x8876081C;
constexpr HRESULT D3DERR_CONFLICTINGTEXTUREFILTER = 0x8876081E;
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = 0x88760827;
constexpr HRESULT D3DERR_COMMAND_UNPARSED = 0x88760BB8;
