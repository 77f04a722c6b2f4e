/*
 * Holds the capability records for both generations of the interface and hands them out together
 * with the entry points. The legacy records start from one constant description, which
 * BuildGlobalData copies, completes with the texture formats and adjusts to the settings.
 * GetD3DHalInfo keeps its copy in the device block, while GetD3DCaps returns one by value. The
 * DirectX 8 record is derived from the same constants at compile time, so it knows nothing of the
 * settings.
 */
#include "d3d/caps.h"

#include "chip/texture.h"
#include "d3d/buffers.h"
#include "d3d/combiner.h"
#include "d3d/context.h"
#include "d3d/dp2.h"
#include "d3d/surfaces.h"
#include "directdraw/callback_scope.h"
#include "platform/d3d_shaders.h"

namespace {

// The caps of all values from the first to the last.
constexpr DWORD CapsOfValues(DWORD dwFirst, DWORD dwLast) {
    // Each cap is a single bit, so twice the last minus the first fills the run between them:
    // D3DCMP_LESS to D3DCMP_ALWAYS is 2 * 0x80 - 0x02 = 0xFE.
    return 2 * CapOfValue(dwLast) - CapOfValue(dwFirst);
}

constexpr DWORD kPlainRaster = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_FOGVERTEX;
constexpr DWORD kRasterOperations = D3DPRASTERCAPS_ROP2 | D3DPRASTERCAPS_XOR;
constexpr DWORD kCulling = D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW;
constexpr DWORD kStageFilters = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                                D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR |
                                D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
constexpr DWORD kGouraudShading = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                                  D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD;
constexpr DWORD kFlatShading = D3DPSHADECAPS_COLORFLATRGB | D3DPSHADECAPS_SPECULARFLATRGB |
                               D3DPSHADECAPS_ALPHAFLATBLEND | D3DPSHADECAPS_FOGFLAT;
// Not part of kDeviceDescription: GetD3DHalInfo and the DirectX 8 caps add these, while GetD3DCaps
// answers without them.
constexpr DWORD kHalInfoDevCaps = D3DDEVCAPS_CANBLTSYSTONONLOCAL | D3DDEVCAPS_HWRASTERIZATION;

// Lines claim no texture caps: those fields stay zero.
constexpr D3DPRIMCAPS kLineCaps = [] {
    D3DPRIMCAPS caps{};
    caps.dwSize = sizeof caps;
    caps.dwMiscCaps = D3DPMISCCAPS_MASKPLANES | D3DPMISCCAPS_MASKZ;
    caps.dwRasterCaps = kPlainRaster | kRasterOperations;
    caps.dwZCmpCaps = CapsOfValues(D3DCMP_NEVER, D3DCMP_ALWAYS);
    caps.dwSrcBlendCaps = CapsOfValues(D3DBLEND_ZERO, D3DBLEND_BOTHINVSRCALPHA);
    // Stops at D3DBLEND_SRCALPHASAT, because the two BOTH factors after it are meant for the
    // source only.
    caps.dwDestBlendCaps = CapsOfValues(D3DBLEND_ZERO, D3DBLEND_SRCALPHASAT);
    // D3DCMP_NEVER is left out here, which gives 0xFE where the z comparison has 0xFF.
    caps.dwAlphaCmpCaps = CapsOfValues(D3DCMP_LESS, D3DCMP_ALWAYS);
    caps.dwShadeCaps = D3DPSHADECAPS_COLORFLATRGB | D3DPSHADECAPS_COLORGOURAUDRGB |
                       D3DPSHADECAPS_ALPHAFLATBLEND | D3DPSHADECAPS_ALPHAGOURAUDBLEND;
    return caps;
}();

constexpr D3DPRIMCAPS kTriangleCaps = [] {
    // A flag added to the line caps reaches the triangles too, except in dwShadeCaps, which is set
    // afresh below.
    D3DPRIMCAPS caps = kLineCaps;
    caps.dwMiscCaps |= kCulling;
    caps.dwRasterCaps |= D3DPRASTERCAPS_SUBPIXEL | D3DPRASTERCAPS_FOGRANGE;
    caps.dwShadeCaps = kFlatShading | kGouraudShading;
    caps.dwTextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_ALPHA |
                         D3DPTEXTURECAPS_TRANSPARENCY | D3DPTEXTURECAPS_TEXREPEATNOTSCALEDBYSIZE |
                         D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
    caps.dwTextureFilterCaps = CapsOfValues(D3DFILTER_NEAREST, D3DFILTER_LINEARMIPLINEAR) | kStageFilters;
    // Two runs, because the mask blends, values 5 and 6, are not offered: 0x0F | 0xC0 = 0xCF.
    caps.dwTextureBlendCaps =
        CapsOfValues(D3DTBLEND_DECAL, D3DTBLEND_MODULATEALPHA) | CapsOfValues(D3DTBLEND_COPY, D3DTBLEND_ADD);
    caps.dwTextureAddressCaps =
        D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_INDEPENDENTUV;
    return caps;
}();

// AddOptionalCaps changes only copies of this. TranslatePrimitiveCaps reads the constant itself,
// so a flag changed here shows up in the DirectX 8 caps as well.
constexpr D3DDEVICEDESC_V1 kDeviceDescription = {
    .dwSize = sizeof(D3DDEVICEDESC_V1),
    .dwFlags = D3DDD_COLORMODEL | D3DDD_DEVCAPS | D3DDD_TRANSFORMCAPS | D3DDD_LIGHTINGCAPS | D3DDD_BCLIPPING |
               D3DDD_LINECAPS | D3DDD_TRICAPS | D3DDD_DEVICERENDERBITDEPTH | D3DDD_DEVICEZBUFFERBITDEPTH,
    .dcmColorModel = D3DCOLOR_RGB,
    .dwDevCaps = D3DDEVCAPS_FLOATTLVERTEX | D3DDEVCAPS_EXECUTEVIDEOMEMORY | D3DDEVCAPS_TLVERTEXVIDEOMEMORY |
                 D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP |
                 D3DDEVCAPS_TEXTURENONLOCALVIDMEM | D3DDEVCAPS_DRAWPRIMITIVES2 |
                 D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWVERTEXBUFFER,
    .dtcTransformCaps = {sizeof(D3DTRANSFORMCAPS), 0},
    .bClipping = TRUE,
    .dlcLightingCaps = {sizeof(D3DLIGHTINGCAPS), 0, 0, 0},
    .dpcLineCaps = kLineCaps,
    .dpcTriCaps = kTriangleCaps,
    .dwDeviceRenderBitDepth = DDBD_16 | DDBD_32,
    .dwDeviceZBufferBitDepth = DDBD_16,
    .dwMaxBufferSize = 0,
    .dwMaxVertexCount = 0,
};

constexpr DWORD kMaxTextureRepeat = 255;
constexpr DWORD kMaxAnisotropy = 4;

constexpr D3DHAL_D3DEXTENDEDCAPS kExtendedCaps = [] {
    D3DHAL_D3DEXTENDEDCAPS caps{};
    caps.dwSize = sizeof caps;
    caps.dwMinTextureWidth = caps.dwMinTextureHeight = 1;
    caps.dwMaxTextureWidth = caps.dwMaxTextureHeight = caps.dwMaxTextureAspectRatio = kMaxTextureSize;
    caps.dwMaxTextureRepeat = kMaxTextureRepeat;
    caps.dwMaxAnisotropy = kMaxAnisotropy;
    caps.dwStencilCaps = CapsOfValues(D3DSTENCILOP_KEEP, D3DSTENCILOP_DECR);
    // The low word of the FVF caps is a count and not a set of flags, so the 8 coordinate sets go
    // in as a number.
    caps.dwFVFCaps = kTexCoordSets | D3DFVFCAPS_DONOTSTRIPELEMENTS;
    // Operations 1 to 23 without 17: 0x7FFFFF & ~0x10000 = 0x7EFFFF. OrDisabled in the combiner
    // code switches off whatever lies beyond this range, so the two limits must move together.
    caps.dwTextureOpCaps =
        CapsOfValues(D3DTOP_DISABLE, D3DTOP_BUMPENVMAPLUMINANCE) & ~CapOfValue(D3DTOP_PREMODULATE);
    // Three stages are offered on two texture units; when all three are in use, PassMode in the
    // combiner code chooses a second pass or a replay.
    caps.wMaxTextureBlendStages = caps.wMaxSimultaneousTextures = kTextureStages;
    caps.dwMaxActiveLights = kMaxDrawnLights;
    caps.wMaxVertexBlendMatrices = kMaxMatricesPerVertex;
    caps.dwVertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_VERTEXFOG |
                                  D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_POSITIONALLIGHTS |
                                  D3DVTXPCAPS_LOCALVIEWER;
    caps.dwReserved1 = kBlendMatrices - 1;  // where DirectX 8 has the highest matrix index
    return caps;
}();

constexpr DWORD kVertexShaderVersion = D3DVS_VERSION(1, 1);
constexpr DWORD kMaxStreamStride = 255;
constexpr DWORD kMaxBatchCount = 0xFFFF;  // of primitives and of vertices

// DirectX 8 has dropped the flags for flat shading, colour keys, raster operations and the legacy filters.
constexpr void TranslatePrimitiveCaps(D3DCAPS8& caps) {
    caps.DevCaps = (kDeviceDescription.dwDevCaps & ~D3DDEVCAPS_FLOATTLVERTEX) | kHalInfoDevCaps |
                   D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | kCulling | D3DPMISCCAPS_COLORWRITEENABLE;
    // Built afresh and not from kTriangleCaps, whose raster word also holds the ROP2, XOR and
    // SUBPIXEL flags. Anisotropy is claimed here regardless of the setting.
    caps.RasterCaps = kPlainRaster | D3DPRASTERCAPS_FOGRANGE | D3DPRASTERCAPS_ANISOTROPY;
    caps.ZCmpCaps = kTriangleCaps.dwZCmpCaps;
    caps.SrcBlendCaps = kTriangleCaps.dwSrcBlendCaps;
    caps.DestBlendCaps = kTriangleCaps.dwDestBlendCaps;
    caps.AlphaCmpCaps = kTriangleCaps.dwAlphaCmpCaps;
    caps.ShadeCaps = kGouraudShading;
    caps.TextureCaps = (kTriangleCaps.dwTextureCaps & ~D3DPTEXTURECAPS_TRANSPARENCY) |
                       D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_PROJECTED;
    caps.TextureFilterCaps = kStageFilters | D3DPTFILTERCAPS_MINFANISOTROPIC;
    caps.TextureAddressCaps = kTriangleCaps.dwTextureAddressCaps;
    // D3DLINECAPS_TEXTURE is absent, in keeping with the empty texture caps of kLineCaps.
    caps.LineCaps = D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND | D3DLINECAPS_ALPHACMP | D3DLINECAPS_FOG;
}

constexpr D3DCAPS8 kCaps8 = [] {
    D3DCAPS8 caps{};
    caps.DeviceType = D3DDEVTYPE_HAL;
    TranslatePrimitiveCaps(caps);
    caps.MaxTextureWidth = caps.MaxTextureHeight = caps.MaxTextureAspectRatio = kMaxTextureSize;
    caps.MaxTextureRepeat = kMaxTextureRepeat;
    caps.MaxAnisotropy = kMaxAnisotropy;
    // Taking such values from kExtendedCaps keeps both generations in step; a change belongs
    // there.
    caps.StencilCaps = kExtendedCaps.dwStencilCaps;
    caps.FVFCaps = kExtendedCaps.dwFVFCaps | D3DFVFCAPS_PSIZE;
    caps.TextureOpCaps = kExtendedCaps.dwTextureOpCaps;
    caps.MaxTextureBlendStages = caps.MaxSimultaneousTextures = kTextureStages;
    // DirectX 8 has no such vertex-processing flag; vertex fog is still claimed in RasterCaps
    // through kPlainRaster.
    caps.VertexProcessingCaps = kExtendedCaps.dwVertexProcessingCaps & ~D3DVTXPCAPS_VERTEXFOG;
    caps.MaxActiveLights = kMaxDrawnLights;
    caps.MaxVertexBlendMatrices = kMaxMatricesPerVertex;
    // An index, not a count: 32 matrices make 31 the highest.
    caps.MaxVertexBlendMatrixIndex = kBlendMatrices - 1;
    caps.MaxPointSize = kMaxPointSize;
    caps.MaxPrimitiveCount = caps.MaxVertexIndex = kMaxBatchCount;
    caps.MaxStreams = 1;
    caps.MaxStreamStride = kMaxStreamStride;
    caps.VertexShaderVersion = kVertexShaderVersion;
    caps.MaxVertexShaderConst = kShaderConstants;
    return caps;
}();

// The remaining entries stay null. Drawing has its entry in the record that GetD3DCallbacks3
// fills.
constexpr D3DHAL_CALLBACKS kCallbacks = {sizeof(D3DHAL_CALLBACKS), ContextCreate, ContextDestroy, {}};

// One flag for each of the five.
constexpr DWORD kAllD3DBufferCallbacks = 0x1F;
constexpr DD_D3DBUFCALLBACKS kBufferCallbacks = {
    sizeof(DD_D3DBUFCALLBACKS), kAllD3DBufferCallbacks, CanCreateD3DBuffer, CreateD3DBuffer,
    DestroyD3DBuffer,           LockD3DBuffer,          UnlockD3DBuffer,
};

// The only one whose surfaces Direct3D can name by handles.
constexpr ULONG kGenerationWithHandles = 13;

// The target changes by a command; the runtime only wants to see an entry here.
DWORD APIENTRY ReturnNotHandled(void*) {
    return DDHAL_DRIVER_NOTHANDLED;
}

DWORD APIENTRY GetDriverState(DD_GETDRIVERSTATEDATA* pData) {
    // Each query gets E_NOTIMPL, whatever state it asks for.
    return Handled(*pData, E_NOTIMPL);
}

void AddOptionalCaps(const PDEV& pdev, D3DDEVICEDESC_V1& caps) {
    const Settings3D& settings = pdev.d3d.pBlock->settings;
    // The flag survives only on head 0, and there only with the setting on.
    if (!settings.bAgpTextures || pdev.identity.ulHead != 0)
        caps.dwDevCaps &= ~D3DDEVCAPS_TEXTURENONLOCALVIDMEM;
    // The raster flag and the filter flag announce the same feature, so they are set together.
    if (settings.bAnisotropic) {
        caps.dpcTriCaps.dwRasterCaps |= D3DPRASTERCAPS_ANISOTROPY;
        caps.dpcTriCaps.dwTextureFilterCaps |= D3DPTFILTERCAPS_MINFANISOTROPIC;
    }
    if (settings.bAntiAlias) {
        caps.dpcLineCaps.dwRasterCaps |= D3DPRASTERCAPS_ANTIALIASSORTINDEPENDENT;
        caps.dpcTriCaps.dwRasterCaps |= D3DPRASTERCAPS_ANTIALIASSORTINDEPENDENT;
    }
}

D3DHAL_GLOBALDRIVERDATA BuildGlobalData(PDEV& pdev) {
    D3DDeviceBlock& block = *pdev.d3d.pBlock;
    // The list is written into the device block and the returned record points to it. Copies of
    // the record therefore share one list, which the next call fills again.
    const ULONG cFormats =
        ListTextureFormats(*pdev.pInfo, block.settings.bPalettizedTextures, block.aTextureFormats);
    D3DHAL_GLOBALDRIVERDATA data{sizeof data, kDeviceDescription, 0, 0, cFormats, block.aTextureFormats};
    AddOptionalCaps(pdev, data.hwCaps);
    return data;
}

bool CanDrawPrimitives(const PDEV& pdev) {
    const D3DDeviceBlock& block = *pdev.d3d.pBlock;
    // The chip's feature bit, the setting and bus mastering must all be there; if one fails,
    // GetD3DCallbacks3 leaves DrawPrimitives2 null.
    return pdev.pInfo->fj3DCaps & kDrawPrimitivesUsable && block.settings.bBusMasterChannel &&
           block.options.bBusMastering;
}

}  // namespace

D3DHalInfo GetD3DHalInfo(PDEV& pdev) {
    // The runtime is given a pointer, so the record must lie in the device block and not on the
    // stack.
    D3DHAL_GLOBALDRIVERDATA& data = pdev.d3d.pBlock->globalData;
    data = BuildGlobalData(pdev);
    // With bTnLCapsDefault set, the transform-and-light flag is withheld here.
    data.hwCaps.dwDevCaps |=
        kHalInfoDevCaps | (pdev.d3d.bTnLCapsDefault ? 0 : D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    return {&data, &kCallbacks, &kBufferCallbacks};
}

D3DHAL_GLOBALDRIVERDATA GetD3DCaps(PDEV& pdev) {
    D3DHAL_GLOBALDRIVERDATA data = BuildGlobalData(pdev);
    // This answer lacks the flag that GetD3DHalInfo reports, and it leaves the stored globalData
    // alone.
    data.hwCaps.dwDevCaps &= ~D3DDEVCAPS_DRAWPRIMITIVES2;
    return data;
}

D3DHAL_D3DEXTENDEDCAPS GetD3DExtendedCaps() {
    return kExtendedCaps;
}

D3DCAPS8 GetD3DCaps8() {
    return kCaps8;
}

D3DHAL_CALLBACKS GetD3DCallbacks() {
    return kCallbacks;
}

void GetD3DCallbacks2(D3DHAL_CALLBACKS2& callbacks) {
    callbacks.dwFlags |= D3DHAL2_CB32_SETRENDERTARGET;
    callbacks.SetRenderTarget = ReturnNotHandled;
}

void GetD3DCallbacks3(const PDEV& pdev, D3DHAL_CALLBACKS3& callbacks) {
    callbacks.dwFlags |= D3DHAL3_CB32_VALIDATETEXTURESTAGESTATE | D3DHAL3_CB32_DRAWPRIMITIVES2;
    // Clears come as a command instead, which Dp2Clear carries out.
    callbacks.Clear2 = nullptr;
    callbacks.ValidateTextureStageState = ValidateTextureStageState;
    // The flag above is set in either case; the entry alone tells whether the driver can draw.
    callbacks.DrawPrimitives2 = CanDrawPrimitives(pdev) ? DrawPrimitives2 : nullptr;
}

HRESULT GetMiscellaneous2Callbacks(const PDEV& pdev, DD_MISCELLANEOUS2CALLBACKS& callbacks,
                                   ULONG cjExpected) {
    if (pdev.pInfo->ulChipGeneration != kGenerationWithHandles) return DDERR_CURRENTLYNOTAVAIL;
    // The whole record is replaced, and dwSize takes the size that the caller expects.
    callbacks = {
        .dwSize = cjExpected,
        .dwFlags =
            DDHAL_MISC2CB32_CREATESURFACEEX | DDHAL_MISC2CB32_GETDRIVERSTATE | DDHAL_MISC2CB32_DESTROYDDLOCAL,
        .AlphaBlt = nullptr,
        .CreateSurfaceEx = CreateSurfaceEx,
        .GetDriverState = GetDriverState,
        .DestroyDDLocal = DestroyDDLocal,
    };
    return DD_OK;
}
