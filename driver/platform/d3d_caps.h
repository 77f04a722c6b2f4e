// The records in which a driver tells the Direct3D runtime what it can do, and their flags.
#pragma once

#include "platform/d3d_types.h"

// Each D3DDD_ bit goes into D3DDEVICEDESC_V1::dwFlags and marks the matching field as valid; a
// field without its bit is not to be relied on.
constexpr DWORD D3DDD_COLORMODEL = 0x1;
constexpr DWORD D3DDD_DEVCAPS = 0x2;
constexpr DWORD D3DDD_TRANSFORMCAPS = 0x4;
constexpr DWORD D3DDD_LIGHTINGCAPS = 0x8;
constexpr DWORD D3DDD_BCLIPPING = 0x10;
constexpr DWORD D3DDD_LINECAPS = 0x20;
constexpr DWORD D3DDD_TRICAPS = 0x40;
constexpr DWORD D3DDD_DEVICERENDERBITDEPTH = 0x80;
constexpr DWORD D3DDD_DEVICEZBUFFERBITDEPTH = 0x100;

constexpr DWORD D3DCOLOR_RGB = 2;

// These bits serve both dwDevCaps in the older description and DevCaps in D3DCAPS8.
constexpr DWORD D3DDEVCAPS_FLOATTLVERTEX = 0x1;
constexpr DWORD D3DDEVCAPS_EXECUTEVIDEOMEMORY = 0x20;
constexpr DWORD D3DDEVCAPS_TLVERTEXVIDEOMEMORY = 0x80;
constexpr DWORD D3DDEVCAPS_TEXTUREVIDEOMEMORY = 0x200;
constexpr DWORD D3DDEVCAPS_DRAWPRIMTLVERTEX = 0x400;
constexpr DWORD D3DDEVCAPS_CANRENDERAFTERFLIP = 0x800;
constexpr DWORD D3DDEVCAPS_TEXTURENONLOCALVIDMEM = 0x1000;
constexpr DWORD D3DDEVCAPS_DRAWPRIMITIVES2 = 0x2000;
constexpr DWORD D3DDEVCAPS_DRAWPRIMITIVES2EX = 0x8000;
constexpr DWORD D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;
constexpr DWORD D3DDEVCAPS_CANBLTSYSTONONLOCAL = 0x20000;
constexpr DWORD D3DDEVCAPS_HWRASTERIZATION = 0x80000;
constexpr DWORD D3DDEVCAPS_HWVERTEXBUFFER = 0x2000000;

constexpr DWORD D3DPMISCCAPS_MASKPLANES = 0x1;
constexpr DWORD D3DPMISCCAPS_MASKZ = 0x2;
constexpr DWORD D3DPMISCCAPS_CULLNONE = 0x10;
constexpr DWORD D3DPMISCCAPS_CULLCW = 0x20;
constexpr DWORD D3DPMISCCAPS_CULLCCW = 0x40;
constexpr DWORD D3DPMISCCAPS_COLORWRITEENABLE = 0x80;

constexpr DWORD D3DPRASTERCAPS_DITHER = 0x1;
constexpr DWORD D3DPRASTERCAPS_ROP2 = 0x2;
constexpr DWORD D3DPRASTERCAPS_XOR = 0x4;
constexpr DWORD D3DPRASTERCAPS_SUBPIXEL = 0x20;
constexpr DWORD D3DPRASTERCAPS_FOGVERTEX = 0x80;
constexpr DWORD D3DPRASTERCAPS_ANTIALIASSORTINDEPENDENT = 0x800;
constexpr DWORD D3DPRASTERCAPS_FOGRANGE = 0x10000;
constexpr DWORD D3DPRASTERCAPS_ANISOTROPY = 0x20000;

// Flat and Gouraud shading have separate bits for colour, specular, alpha and fog, so supporting
// both takes both bits of a pair.
constexpr DWORD D3DPSHADECAPS_COLORFLATRGB = 0x2;
constexpr DWORD D3DPSHADECAPS_COLORGOURAUDRGB = 0x8;
constexpr DWORD D3DPSHADECAPS_SPECULARFLATRGB = 0x80;
constexpr DWORD D3DPSHADECAPS_SPECULARGOURAUDRGB = 0x200;
constexpr DWORD D3DPSHADECAPS_ALPHAFLATBLEND = 0x1000;
constexpr DWORD D3DPSHADECAPS_ALPHAGOURAUDBLEND = 0x4000;
constexpr DWORD D3DPSHADECAPS_FOGFLAT = 0x40000;
constexpr DWORD D3DPSHADECAPS_FOGGOURAUD = 0x80000;

constexpr DWORD D3DPTEXTURECAPS_PERSPECTIVE = 0x1;
// Alone it demands power-of-two sizes. Together with D3DPTEXTURECAPS_NONPOW2CONDITIONAL it allows
// other sizes under restrictions, such as clamped addressing and no mipmaps.
constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x2;
constexpr DWORD D3DPTEXTURECAPS_ALPHA = 0x4;
constexpr DWORD D3DPTEXTURECAPS_TRANSPARENCY = 0x8;
constexpr DWORD D3DPTEXTURECAPS_TEXREPEATNOTSCALEDBYSIZE = 0x40;
constexpr DWORD D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x100;
constexpr DWORD D3DPTEXTURECAPS_PROJECTED = 0x400;
constexpr DWORD D3DPTEXTURECAPS_MIPMAP = 0x4000;

// Minification, mipmap and magnification filters have bit groups starting at bits 8, 16 and 24.
// Within a group point is the first bit, linear the second and anisotropic the third, so 0x400 is
// 1 << (8 + 2).
constexpr DWORD D3DPTFILTERCAPS_MINFPOINT = 0x100;
constexpr DWORD D3DPTFILTERCAPS_MINFLINEAR = 0x200;
constexpr DWORD D3DPTFILTERCAPS_MINFANISOTROPIC = 0x400;
constexpr DWORD D3DPTFILTERCAPS_MIPFPOINT = 0x10000;
constexpr DWORD D3DPTFILTERCAPS_MIPFLINEAR = 0x20000;
constexpr DWORD D3DPTFILTERCAPS_MAGFPOINT = 0x1000000;
constexpr DWORD D3DPTFILTERCAPS_MAGFLINEAR = 0x2000000;

constexpr DWORD D3DPTADDRESSCAPS_WRAP = 0x1;
constexpr DWORD D3DPTADDRESSCAPS_CLAMP = 0x4;
constexpr DWORD D3DPTADDRESSCAPS_INDEPENDENTUV = 0x10;

constexpr DWORD D3DLINECAPS_ZTEST = 0x2;
constexpr DWORD D3DLINECAPS_BLEND = 0x4;
constexpr DWORD D3DLINECAPS_ALPHACMP = 0x8;
constexpr DWORD D3DLINECAPS_FOG = 0x10;

// The low 16 bits of the same field hold the number of texture coordinate sets, so these flags are
// added to a count.
constexpr DWORD D3DFVFCAPS_DONOTSTRIPELEMENTS = 0x80000;
constexpr DWORD D3DFVFCAPS_PSIZE = 0x100000;

// Agrees with CapOfValue: the bump mapping operation is number 22, and 1 << 21 is 0x200000.
constexpr DWORD D3DTEXOPCAPS_BUMPENVMAP = 0x200000;
constexpr DWORD D3DTEXOPCAPS_BUMPENVMAPLUMINANCE = 0x400000;

constexpr DWORD D3DVTXPCAPS_TEXGEN = 0x1;
constexpr DWORD D3DVTXPCAPS_MATERIALSOURCE7 = 0x2;
constexpr DWORD D3DVTXPCAPS_VERTEXFOG = 0x4;
constexpr DWORD D3DVTXPCAPS_DIRECTIONALLIGHTS = 0x8;
constexpr DWORD D3DVTXPCAPS_POSITIONALLIGHTS = 0x10;
constexpr DWORD D3DVTXPCAPS_LOCALVIEWER = 0x20;

// The flags for compare functions, blend factors, legacy filters and texture blends, stencil operations
// and texture operations are numbered after the state's values.
constexpr DWORD CapOfValue(DWORD dwValue) {
    // Values start at 1: the first gives 0x1 and the eighth 0x80. Zero would wrap the shift count
    // to 0xFFFFFFFF, which is undefined, so the valid range is 1 to 32.
    return 1u << (dwValue - 1);
}

struct D3DTRANSFORMCAPS {
    DWORD dwSize;
    DWORD dwCaps;
};
ASSERT_SIZE(D3DTRANSFORMCAPS, 8);

struct D3DLIGHTINGCAPS {
    DWORD dwSize;
    DWORD dwCaps;
    DWORD dwLightingModel;
    DWORD dwNumLights;
};
ASSERT_SIZE(D3DLIGHTINGCAPS, 16);

// Used twice in D3DDEVICEDESC_V1, for lines and for triangles, and each copy carries its own
// dwSize.
struct D3DPRIMCAPS {
    DWORD dwSize;
    DWORD dwMiscCaps;
    DWORD dwRasterCaps;
    DWORD dwZCmpCaps;
    DWORD dwSrcBlendCaps;
    DWORD dwDestBlendCaps;
    DWORD dwAlphaCmpCaps;
    DWORD dwShadeCaps;
    DWORD dwTextureCaps;
    DWORD dwTextureFilterCaps;
    DWORD dwTextureBlendCaps;
    DWORD dwTextureAddressCaps;
    DWORD dwStippleWidth;
    DWORD dwStippleHeight;
};
ASSERT_SIZE(D3DPRIMCAPS, 56);

struct D3DDEVICEDESC_V1 {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dcmColorModel;
    DWORD dwDevCaps;
    D3DTRANSFORMCAPS dtcTransformCaps;
    BOOL bClipping;
    D3DLIGHTINGCAPS dlcLightingCaps;
    D3DPRIMCAPS dpcLineCaps;
    D3DPRIMCAPS dpcTriCaps;
    DWORD dwDeviceRenderBitDepth;
    DWORD dwDeviceZBufferBitDepth;
    DWORD dwMaxBufferSize;
    DWORD dwMaxVertexCount;
};
// 16 bytes of leading fields, 8 for transform, 4 for clipping, 16 for lighting, 2 * 56 for the
// primitives and 16 at the end make 172.
ASSERT_SIZE(D3DDEVICEDESC_V1, 172);

struct D3DHAL_GLOBALDRIVERDATA {
    DWORD dwSize;
    // Embedded rather than pointed to: 4 + 172 + 16 = 192.
    D3DDEVICEDESC_V1 hwCaps;
    DWORD dwNumVertices;
    DWORD dwNumClipVertices;
    // Must equal the number of entries at lpTextureFormats, since the runtime has no other end
    // mark for the array.
    DWORD dwNumTextureFormats;
    DDSURFACEDESC* lpTextureFormats;
};
ASSERT_SIZE(D3DHAL_GLOBALDRIVERDATA, 192);

struct D3DHAL_D3DEXTENDEDCAPS {
    DWORD dwSize;
    DWORD dwMinTextureWidth;
    DWORD dwMaxTextureWidth;
    DWORD dwMinTextureHeight;
    DWORD dwMaxTextureHeight;
    DWORD dwMinStippleWidth;
    DWORD dwMaxStippleWidth;
    DWORD dwMinStippleHeight;
    DWORD dwMaxStippleHeight;
    DWORD dwMaxTextureRepeat;
    DWORD dwMaxTextureAspectRatio;
    DWORD dwMaxAnisotropy;
    // Screen-space limits within which the device takes triangles reaching outside the viewport
    // without clipping by the runtime.
    float dvGuardBandLeft;
    float dvGuardBandTop;
    float dvGuardBandRight;
    float dvGuardBandBottom;
    float dvExtentsAdjust;
    DWORD dwStencilCaps;
    DWORD dwFVFCaps;
    DWORD dwTextureOpCaps;
    // Two WORDs share a dword here and again at the clip planes, so no padding arises. D3DCAPS8
    // widens all four to DWORD, which rules out a block copy between the two.
    WORD wMaxTextureBlendStages;
    WORD wMaxSimultaneousTextures;
    DWORD dwMaxActiveLights;
    float dvMaxVertexW;
    WORD wMaxUserClipPlanes;
    WORD wMaxVertexBlendMatrices;
    DWORD dwVertexProcessingCaps;
    DWORD dwReserved1;
    DWORD dwReserved2;
    DWORD dwReserved3;
    DWORD dwReserved4;
};
ASSERT_SIZE(D3DHAL_D3DEXTENDEDCAPS, 116);

constexpr DWORD D3DDEVTYPE_HAL = 1;

// Unlike the older records it has no dwSize; its 53 four-byte fields make 212 bytes.
struct D3DCAPS8 {
    DWORD DeviceType;
    DWORD AdapterOrdinal;
    DWORD Caps;
    DWORD Caps2;
    DWORD Caps3;
    DWORD PresentationIntervals;
    DWORD CursorCaps;
    DWORD DevCaps;
    DWORD PrimitiveMiscCaps;
    DWORD RasterCaps;
    DWORD ZCmpCaps;
    DWORD SrcBlendCaps;
    DWORD DestBlendCaps;
    DWORD AlphaCmpCaps;
    DWORD ShadeCaps;
    DWORD TextureCaps;
    DWORD TextureFilterCaps;
    DWORD CubeTextureFilterCaps;
    DWORD VolumeTextureFilterCaps;
    DWORD TextureAddressCaps;
    DWORD VolumeTextureAddressCaps;
    DWORD LineCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxVolumeExtent;
    DWORD MaxTextureRepeat;
    DWORD MaxTextureAspectRatio;
    DWORD MaxAnisotropy;
    float MaxVertexW;
    float GuardBandLeft;
    float GuardBandTop;
    float GuardBandRight;
    float GuardBandBottom;
    float ExtentsAdjust;
    DWORD StencilCaps;
    DWORD FVFCaps;
    DWORD TextureOpCaps;
    DWORD MaxTextureBlendStages;
    DWORD MaxSimultaneousTextures;
    DWORD VertexProcessingCaps;
    DWORD MaxActiveLights;
    DWORD MaxUserClipPlanes;
    DWORD MaxVertexBlendMatrices;
    DWORD MaxVertexBlendMatrixIndex;
    float MaxPointSize;
    DWORD MaxPrimitiveCount;
    DWORD MaxVertexIndex;
    DWORD MaxStreams;
    DWORD MaxStreamStride;
    // Holds a complete version token, such as 0xFFFE0101 for 1.1, not a bare number.
    DWORD VertexShaderVersion;
    DWORD MaxVertexShaderConst;
    DWORD PixelShaderVersion;
    float MaxPixelShaderValue;
};
ASSERT_SIZE(D3DCAPS8, 212);

// A DirectX 8 format is a DDPIXELFORMAT with this flag, a D3DFMT_ value in dwFourCC and the operations in
// the place of the red mask.
constexpr DWORD DDPF_D3DFORMAT = 0x200000;

// Names list the channels from the highest bits down: A8R8G8B8 keeps alpha in bits 24 to 31 and
// blue in 0 to 7, and X marks ignored bits.
constexpr DWORD D3DFMT_A8R8G8B8 = 21;
constexpr DWORD D3DFMT_X8R8G8B8 = 22;
constexpr DWORD D3DFMT_R5G6B5 = 23;
constexpr DWORD D3DFMT_X1R5G5B5 = 24;
constexpr DWORD D3DFMT_A1R5G5B5 = 25;
constexpr DWORD D3DFMT_A4R4G4B4 = 26;
constexpr DWORD D3DFMT_P8 = 41;
constexpr DWORD D3DFMT_A8L8 = 51;
constexpr DWORD D3DFMT_V8U8 = 60;
constexpr DWORD D3DFMT_L6V5U5 = 61;
// Distinct from D3DFMT_D16 in that this one promises applications a layout they can lock; both
// have 16 bits of depth.
constexpr DWORD D3DFMT_D16_LOCKABLE = 70;
constexpr DWORD D3DFMT_D32 = 71;
constexpr DWORD D3DFMT_D15S1 = 73;
constexpr DWORD D3DFMT_D24S8 = 75;
constexpr DWORD D3DFMT_D16 = 80;

// These bits are combined for one format and tell the runtime which uses it may offer for it.
constexpr DWORD D3DFORMAT_OP_TEXTURE = 0x1;
constexpr DWORD D3DFORMAT_OP_OFFSCREEN_RENDERTARGET = 0x8;
constexpr DWORD D3DFORMAT_OP_SAME_FORMAT_RENDERTARGET = 0x10;
constexpr DWORD D3DFORMAT_OP_ZSTENCIL = 0x40;
// Without it a depth format is paired only with render targets of matching bit depth.
constexpr DWORD D3DFORMAT_OP_ZSTENCIL_WITH_ARBITRARY_COLOR_DEPTH = 0x80;
constexpr DWORD D3DFORMAT_OP_SAME_FORMAT_UP_TO_ALPHA_RENDERTARGET = 0x100;
// A display mode usable for 3D carries this bit together with D3DFORMAT_OP_3DACCELERATION.
constexpr DWORD D3DFORMAT_OP_DISPLAYMODE = 0x400;
constexpr DWORD D3DFORMAT_OP_3DACCELERATION = 0x800;
