/*
 * Answers the DirectDraw runtime's queries for callbacks and capabilities, each named by a GUID.
 * DdGetDriverInfo looks the GUID up in the DirectDraw table, then in the Direct3D table if the
 * head offers Direct3D, and calls the row's handler. Most handlers build a record and hand it to
 * one of the copy helpers, which cut it to the caller's buffer and report its full size; a few
 * take something from the runtime instead and keep it in the PDEV. DirectX 8 queries arrive under
 * a single GUID and are sorted once more by the type in their header, and their capabilities come
 * from one record shared by all heads.
 */
#include "directdraw/driver_info.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

#include "d3d/caps.h"
#include "directdraw/callback_scope.h"
#include "directdraw/video_port.h"
#include "display_config/mirror_hooks.h"

namespace {

// Taken out of the texture operations in both the extended and the DirectX 8 capabilities when the
// alternative texture formats are in use, so the two answers agree.
constexpr DWORD kBumpOperations = D3DTEXOPCAPS_BUMPENVMAP | D3DTEXOPCAPS_BUMPENVMAPLUMINANCE;

using Query = DD_GETDRIVERINFODATA;

template <typename Request>
Request& RequestOf(const Query& query) {
    // The cast cannot check the type: the caller must name the record that belongs to the query's
    // GUID. The reference points into the runtime's buffer, so writing through it is the answer
    // itself.
    return *static_cast<Request*>(query.lpvData);
}

// The runtime may know an older and shorter form of the record, and learns how long ours is.
HRESULT Copy(Query& query, const auto& answer) {
    // With a record of 56 bytes and an expected size of 40, the runtime gets the first 40 bytes
    // and reads 56 here.
    query.dwActualSize = sizeof answer;
    std::memcpy(query.lpvData, &answer, std::min<DWORD>(query.dwExpectedSize, sizeof answer));
    return DD_OK;
}

// For a record that says how much of it is there.
HRESULT CopySized(Query& query, auto answer) {
    // The answer is taken by value because its size field is changed: it tells how many bytes were
    // really delivered, while dwActualSize still tells the full size.
    answer.dwSize = std::min<DWORD>(query.dwExpectedSize, sizeof answer);
    return Copy(query, answer);
}

// Direct3D

HRESULT AnswerD3DCallbacks(PDEV&, Query& query) {
    return CopySized(query, GetD3DCallbacks());
}

// For a record that the runtime has filled in part: what it holds beyond the driver's entries stays.
template <typename Record>
HRESULT Amend(Query& query, auto&& amend) {
    Record record{};
    // The runtime's part must be read before anything is written, because the answer goes back
    // into the same buffer. Whatever lies beyond the expected size stays zero in the local record.
    std::memcpy(&record, query.lpvData, std::min<DWORD>(query.dwExpectedSize, sizeof record));
    amend(record);
    return CopySized(query, record);
}

HRESULT AnswerD3DCallbacks2(PDEV&, Query& query) {
    return Amend<D3DHAL_CALLBACKS2>(query, GetD3DCallbacks2);
}

HRESULT AnswerD3DCallbacks3(PDEV& pdev, Query& query) {
    return Amend<D3DHAL_CALLBACKS3>(query,
                                    [&](D3DHAL_CALLBACKS3& callbacks) { GetD3DCallbacks3(pdev, callbacks); });
}

HRESULT AnswerD3DCaps(PDEV& pdev, Query& query) {
    return CopySized(query, GetD3DCaps(pdev));
}

HRESULT AnswerD3DExtendedCaps(PDEV& pdev, Query& query) {
    D3DHAL_D3DEXTENDEDCAPS caps = GetD3DExtendedCaps();
    pdev.d3d.bExtendedCapsQueried = true;
    if (UseAltTextureFormats(*pdev.pInfo)) caps.dwTextureOpCaps &= ~kBumpOperations;
    return CopySized(query, caps);
}

HRESULT TakeCommandParser(PDEV& pdev, Query& query) {
    // Here the data pointer is itself the runtime's function, not the address of a record, so
    // nothing is read through it or copied back.
    pdev.d3d.pfnParseUnknownCommand = reinterpret_cast<PFND3DPARSEUNKNOWNCOMMAND>(query.lpvData);
    return DD_OK;
}

constexpr DDPIXELFORMAT DepthFormat(DWORD cBits, DWORD cStencilBits) {
    // The stencil takes the lowest bits and the depth the rest. For 32 bits with 8 of stencil the
    // masks are 0x000000FF and 0xFFFFFF00; for 16 with 1 they are 0x0001 and 0xFFFE. cBits must
    // lie between 1 and 32, since a shift by the full width of the type is undefined.
    const DWORD flStencil = (1u << cStencilBits) - 1;
    const DWORD flDepth = ~0u >> (32 - cBits) & ~flStencil;
    const DWORD flFormat = DDPF_ZBUFFER | (cStencilBits ? DDPF_STENCILBUFFER : 0);
    return {sizeof(DDPIXELFORMAT), flFormat, 0, {cBits}, {cStencilBits}, {flDepth}, {flStencil}, 0};
}

HRESULT AnswerZPixelFormats(PDEV&, Query& query) {
    // The count comes first and must match the number of formats listed after it, as the runtime
    // reads the array by it.
    static constexpr struct {
        DWORD cFormats;
        DDPIXELFORMAT aFormats[4];
    } kFormats{4, {DepthFormat(16, 0), DepthFormat(32, 0), DepthFormat(16, 1), DepthFormat(32, 8)}};
    return Copy(query, kFormats);
}

HRESULT AnswerMiscellaneous2Callbacks(PDEV& pdev, Query& query) {
    DD_MISCELLANEOUS2CALLBACKS callbacks{};
    const DWORD cjExpected = std::min<DWORD>(query.dwExpectedSize, sizeof callbacks);
    const HRESULT hr = GetMiscellaneous2Callbacks(pdev, callbacks, cjExpected);
    // The record is copied back whatever the getter returned, and it is the getter's result, not
    // that of the copy, that reaches the runtime.
    Copy(query, callbacks);
    return hr;
}

// DirectDraw

DWORD APIENTRY DdGetAvailDriverMemory(DD_GETAVAILDRIVERMEMORYDATA* pData) {
    constexpr DWORD kOurs =
        DDSCAPS_LOCALVIDMEM | DDSCAPS_VIDEOMEMORY | DDSCAPS_TEXTURE | DDSCAPS_PRIMARYSURFACE;
    if (!(pData->DDSCaps.dwCaps & kOurs)) return DDHAL_DRIVER_HANDLED;

    const PDEV& pdev = *pData->lpDD->dhpdev;
    // The total was measured when DirectDraw was enabled, so it leaves out what the heap had
    // already given away by then. The free amount is measured now.
    pData->dwTotal = pdev.directDraw.cjVideoMemoryTotal;
    pData->dwFree = HeapGetFreeSpace(pdev.offscreen.videoHeap);
    return Handled(*pData);
}

DWORD APIENTRY DdSetExclusiveMode(DD_SETEXCLUSIVEMODEDATA* pData) {
    PDEV& pdev = *pData->lpDD->dhpdev;
    // The surface allocators read this flag: while it is set, a framed primary gets a flip block
    // of its own and depth buffers go to the top of the heap. A change affects only surfaces
    // allocated afterwards.
    pdev.directDraw.bExclusive = pData->dwEnterExcl;
    MirrorSetExclusive(pdev, pdev.directDraw.bExclusive);
    return Handled(*pData);
}

HRESULT AnswerPrivateCaps(PDEV&, Query& query) {
    constexpr DWORD kCaps = DDHAL_PRIVATECAP_ATOMICSURFACECREATION | DDHAL_PRIVATECAP_NOTIFYPRIMARYCREATION;
    return Copy(query, DD_NTPRIVATEDRIVERCAPS{sizeof(DD_NTPRIVATEDRIVERCAPS), kCaps});
}

// This answer alone does not tell its full size.
HRESULT AnswerMiscellaneousCallbacks(PDEV&, Query& query) {
    // The copy of the query takes the size that Copy writes, so the caller's dwActualSize stays
    // untouched. Its data pointer is still the caller's, so the record itself arrives where it
    // should.
    Query scratch = query;
    return CopySized(
        scratch, DD_MISCELLANEOUSCALLBACKS{0, DDHAL_MISCCB32_GETAVAILDRIVERMEMORY, DdGetAvailDriverMemory});
}

HRESULT TakeNonLocalHeap(PDEV& pdev, Query& query) {
    const auto& update = RequestOf<DD_UPDATENONLOCALHEAPDATA>(query);
    NonLocalHeap& agp = pdev.directDraw.agp;
    // The runtime may report on any heap; only the AGP heap's addresses are kept. NoteAgpOffset
    // later subtracts fpGARTDev from a chip address to get an offset in that heap.
    if (update.dwHeap == agp.iHeap) {
        agp.fpGARTLin = update.fpGARTLin;
        agp.fpGARTDev = update.fpGARTDev;
    }
    return DD_OK;
}

HRESULT AnswerHeapAlignment(PDEV& pdev, Query& query) {
    auto& request = RequestOf<DD_GETHEAPALIGNMENTDATA>(query);
    if (request.dwHeap != pdev.directDraw.agp.iHeap) return DD_OK;

    HEAPALIGNMENT& alignment = request.Alignment;
    alignment.ddsCaps = {DDSCAPS_ALPHA | DDSCAPS_OFFSCREENPLAIN | DDSCAPS_OVERLAY | DDSCAPS_TEXTURE};
    // The surface kinds listed here are the same four that ddsCaps announces above, so a kind
    // added to one must be added to the other.
    for (auto* pKind :
         {&alignment.AlphaBuffer, &alignment.Offscreen, &alignment.Overlay, &alignment.Texture}) {
        pKind->Linear.dwStartAlignment = kRuntimeAlignment;
        pKind->Linear.dwPitchAlignment = 0;
    }
    return DD_OK;
}

HRESULT AnswerNtCallbacks(PDEV&, Query& query) {
    // The flag names the single entry that is filled; the null entries have no flag.
    return Copy(query, DD_NTCALLBACKS{sizeof(DD_NTCALLBACKS), DDHAL_NTCB32_SETEXCLUSIVEMODE, nullptr,
                                      DdSetExclusiveMode, nullptr});
}

HRESULT AnswerColorControlCallbacks(PDEV&, Query& query) {
    return Copy(query, DD_COLORCONTROLCALLBACKS{sizeof(DD_COLORCONTROLCALLBACKS), DDHAL_COLOR_COLORCONTROL,
                                                DdControlColor});
}

// The video port and the kernel interface

// Each copies that many bytes of its record and sets the record's first dword, its size, to that count.
// The count goes into the record before the copy, so that a buffer shorter than a dword is not overrun.
template <typename Record>
HRESULT CopyRecord(const Record& record, void* pvBuffer, DWORD cjBuffer) {
    // The record passed in is often a constexpr constant, so its size is set in a copy. This is
    // why those constants carry a dwSize of 0.
    Record copy = record;
    copy.dwSize = cjBuffer;
    std::memcpy(pvBuffer, &copy, std::min<DWORD>(cjBuffer, sizeof copy));
    return DD_OK;
}

HRESULT GetVideoPortCaps(PDEV&, void* pvBuffer, DWORD cjBuffer) {
    constexpr DWORD kMaxWidth = 2048;
    constexpr DWORD kMaxHeight = 1023;
    constexpr DWORD kAutoFlipSurfaces = 4;
    constexpr DWORD kVbiAutoFlipSurfaces = 2;
    constexpr DWORD kAlignment = 8;
    constexpr DWORD kPreshrinkStep = 16;
    constexpr DDVIDEOPORTCAPS kCaps{
        .dwSize = 0,
        .dwFlags =
            DDVPD_WIDTH | DDVPD_HEIGHT | DDVPD_ID | DDVPD_CAPS | DDVPD_FX | DDVPD_AUTOFLIP | DDVPD_ALIGN,
        .dwMaxWidth = kMaxWidth,
        .dwMaxVBIWidth = kMaxWidth,
        .dwMaxHeight = kMaxHeight,
        .dwVideoPortID = 0,
        .dwCaps = DDVPCAPS_AUTOFLIP | DDVPCAPS_INTERLACED | DDVPCAPS_NONINTERLACED | DDVPCAPS_SKIPEVENFIELDS |
                  DDVPCAPS_SKIPODDFIELDS | DDVPCAPS_VBISURFACE | DDVPCAPS_OVERSAMPLEDVBI |
                  DDVPCAPS_VBIANDVIDEOINDEPENDENT,
        .dwFX = DDVPFX_CROPTOPDATA | DDVPFX_CROPX | DDVPFX_CROPY | DDVPFX_INTERLEAVE | DDVPFX_PRESHRINKXB |
                DDVPFX_PRESHRINKYB | DDVPFX_VBICONVERT | DDVPFX_VBINOSCALE | DDVPFX_IGNOREVBIXCROP |
                DDVPFX_VBINOINTERLEAVE,
        .dwNumAutoFlipSurfaces = kAutoFlipSurfaces,
        .dwAlignVideoPortBoundary = kAlignment,
        .dwAlignVideoPortPrescaleWidth = kAlignment,
        .dwAlignVideoPortCropBoundary = kAlignment,
        .dwAlignVideoPortCropWidth = 1,
        .dwPreshrinkXStep = kPreshrinkStep,
        .dwPreshrinkYStep = kPreshrinkStep,
        .dwNumVBIAutoFlipSurfaces = kVbiAutoFlipSurfaces,
        .dwNumPreferredAutoflip = 0,
        .wNumFilterTapsX = 0,
        .wNumFilterTapsY = 0,
    };
    return CopyRecord(kCaps, pvBuffer, cjBuffer);
}

HRESULT GetVideoPortCallbacks(PDEV&, void* pvBuffer, DWORD cjBuffer) {
    // Each flag stands for one non-null entry below. The line query and the colour control have
    // neither, and an entry added later needs its flag here too.
    constexpr DWORD kSlots = DDHAL_VPORT32_CANCREATEVIDEOPORT | DDHAL_VPORT32_CREATEVIDEOPORT |
                             DDHAL_VPORT32_FLIP | DDHAL_VPORT32_GETBANDWIDTH | DDHAL_VPORT32_GETINPUTFORMATS |
                             DDHAL_VPORT32_GETOUTPUTFORMATS | DDHAL_VPORT32_GETFIELD |
                             DDHAL_VPORT32_GETCONNECT | DDHAL_VPORT32_DESTROY | DDHAL_VPORT32_GETFLIPSTATUS |
                             DDHAL_VPORT32_UPDATE | DDHAL_VPORT32_WAITFORSYNC | DDHAL_VPORT32_GETSIGNALSTATUS;
    constexpr DD_VIDEOPORTCALLBACKS kCallbacks{
        .dwSize = 0,
        .dwFlags = kSlots,
        .CanCreateVideoPort = DdVideoPortCanCreate,
        .CreateVideoPort = DdVideoPortCreate,
        .FlipVideoPort = DdVideoPortFlip,
        .GetVideoPortBandwidth = DdVideoPortGetBandwidth,
        .GetVideoPortInputFormats = DdVideoPortGetInputFormats,
        .GetVideoPortOutputFormats = DdVideoPortGetOutputFormats,
        .lpReserved1 = nullptr,
        .GetVideoPortField = DdVideoPortGetField,
        .GetVideoPortLine = nullptr,
        .GetVideoPortConnectInfo = DdVideoPortGetConnectInfo,
        .DestroyVideoPort = DdVideoPortDestroy,
        .GetVideoPortFlipStatus = DdVideoPortGetFlipStatus,
        .UpdateVideoPort = DdVideoPortUpdate,
        .WaitForVideoPortSync = DdVideoPortWaitForSync,
        .GetVideoSignalStatus = DdVideoPortGetSignalStatus,
        .ColorControl = nullptr,
    };
    return CopyRecord(kCallbacks, pvBuffer, cjBuffer);
}

DWORD APIENTRY DdSyncSurfaceData(DD_SYNCSURFACEDATA* pData) {
    const PDEV& pdev = *pData->lpDD->lpGbl->dhpdev;
    // Hands the interleaving state of the video port to the kernel side through a field reserved
    // for the driver.
    pData->dwDriverReserved1 = pdev.directDraw.videoPort.bInterleaved;
    return Handled(*pData);
}

DWORD APIENTRY DdSyncVideoPortData(DD_SYNCVIDEOPORTDATA* pData) {
    return Handled(*pData);
}

HRESULT GetKernelCallbacks(PDEV&, void* pvBuffer, DWORD cjBuffer) {
    return CopyRecord(DD_KERNELCALLBACKS{0, DDHAL_KERNEL_SYNCSURFACEDATA | DDHAL_KERNEL_SYNCVIDEOPORTDATA,
                                         DdSyncSurfaceData, DdSyncVideoPortData},
                      pvBuffer, cjBuffer);
}

HRESULT GetKernelCaps(PDEV&, void* pvBuffer, DWORD cjBuffer) {
    constexpr DWORD kCaps = DDKERNELCAPS_SKIPFIELDS | DDKERNELCAPS_AUTOFLIP | DDKERNELCAPS_SETSTATE |
                            DDKERNELCAPS_LOCK | DDKERNELCAPS_FLIPVIDEOPORT | DDKERNELCAPS_FLIPOVERLAY |
                            DDKERNELCAPS_CAPTURE_SYSMEM | DDKERNELCAPS_CAPTURE_NONLOCALVIDMEM |
                            DDKERNELCAPS_FIELDPOLARITY;
    constexpr DWORD kInterrupts = DDIRQ_DISPLAY_VSYNC | DDIRQ_RESERVED1 | DDIRQ_VPORT0_VSYNC;
    return CopyRecord(DDKERNELCAPS{0, kCaps, kInterrupts}, pvBuffer, cjBuffer);
}

// A query answered by one of those: the runtime learns the full size, and gets what fits.
template <typename Record, HRESULT (*pfnGet)(PDEV&, void*, DWORD)>
HRESULT AnswerThrough(PDEV& pdev, Query& query) {
    query.dwActualSize = sizeof(Record);
    // The count is capped at the record's size before the call, so the dwSize that CopyRecord
    // stores never exceeds what is there. A buffer of 20 bytes for a larger record gives a dwSize
    // of 20 and a dwActualSize of the whole.
    return pfnGet(pdev, query.lpvData, std::min<DWORD>(query.dwExpectedSize, sizeof(Record)));
}

// DirectX 8

// One record serves all heads: each that asks patches it, so what one head has added to Caps stays.
D3DCAPS8 g_caps8;
// Set once the record has been built. Building it again would drop the bits that other heads have
// added.
bool g_bCaps8Made;

void SetBits(DWORD& fl, DWORD flBits, bool bSet) {
    fl = bSet ? fl | flBits : fl & ~flBits;
}

void PatchCaps8(const PDEV& pdev, D3DCAPS8& caps) {
    constexpr DWORD kBlendMatrices = 4;
    constexpr DWORD kLastBlendMatrixIndex = 31;

    const D3DDeviceBlock& block = *pdev.d3d.pBlock;
    if (block.settings.bAgpTextures) {
        // These two only add bits. The non-local bit in Caps2 is settled after them, so a head
        // that is not on the first CRTC loses it even if ddCaps brought it in.
        caps.Caps |= block.halInfo.ddCaps.dwCaps;
        caps.Caps2 |= block.halInfo.ddCaps.dwCaps2;
    }
    const bool bNonLocal = block.settings.bAgpTextures && pdev.identity.bFirstCrtc;
    SetBits(caps.Caps2, DDCAPS2_NONLOCALVIDMEM, bNonLocal);
    SetBits(caps.DevCaps, D3DDEVCAPS_TEXTURENONLOCALVIDMEM, bNonLocal);

    // Transform and lighting is withheld only when both flags are set. The blend matrix limits
    // follow it: 4 matrices with a highest index of 31, or 0 for both.
    const bool bTnL = !(pdev.d3d.bTnLCapsDefault && pdev.d3d.bTnLCapsHidden);
    SetBits(caps.DevCaps, D3DDEVCAPS_HWTRANSFORMANDLIGHT, bTnL);
    SetBits(caps.TextureCaps, D3DPTEXTURECAPS_PROJECTED, bTnL);
    caps.MaxVertexBlendMatrices = bTnL ? kBlendMatrices : 0;
    caps.MaxVertexBlendMatrixIndex = bTnL ? kLastBlendMatrixIndex : 0;

    SetBits(caps.RasterCaps, D3DPRASTERCAPS_ANISOTROPY, block.settings.bAnisotropic);
    SetBits(caps.TextureFilterCaps, D3DPTFILTERCAPS_MINFANISOTROPIC, block.settings.bAnisotropic);
    if (UseAltTextureFormats(*pdev.pInfo)) caps.TextureOpCaps &= ~kBumpOperations;
}

// The answer overwrites the request.
HRESULT AnswerCaps8(const PDEV& pdev, Query& query) {
    // The flag is exchanged and tested in one step, so only the first query builds the record; the
    // patching below runs for every query, as the settings may differ from head to head.
    if (!std::exchange(g_bCaps8Made, true)) g_caps8 = GetD3DCaps8();
    PatchCaps8(pdev, g_caps8);
    // The size must be read out of the request before the copy, which writes over the request from
    // its first byte. Unlike in Copy, the size reported is what was delivered, not the full size.
    query.dwActualSize =
        std::min<DWORD>(RequestOf<DD_GETDRIVERINFO2DATA>(query).dwExpectedSize, sizeof g_caps8);
    std::memcpy(query.lpvData, &g_caps8, query.dwActualSize);
    return DD_OK;
}

HRESULT AnswerFormatCount(const PDEV& pdev, Query& query) {
    auto& request = RequestOf<DD_GETFORMATCOUNTDATA>(query);
    // Must come from the same list that AnswerFormat indexes, since the count tells the runtime
    // which indices it may ask for.
    request.dwFormatCount = GetD3DFormats8(*pdev.pInfo).size();
    request.dwReserved = 0;
    query.dwActualSize = sizeof request;
    return DD_OK;
}

HRESULT AnswerFormat(const PDEV& pdev, Query& query) {
    auto& request = RequestOf<DD_GETFORMATDATA>(query);
    const std::span<const DDPIXELFORMAT> formats = GetD3DFormats8(*pdev.pInfo);
    const DWORD iFormat = request.dwFormatIndex;
    // Indices start at 0, so with 10 formats index 9 is the last one answered and 10 is refused.
    if (iFormat >= formats.size()) return DDERR_CURRENTLYNOTAVAIL;
    request.format = formats[iFormat];
    query.dwActualSize = sizeof request;
    return DD_OK;
}

HRESULT AnswerDirectX8(PDEV& pdev, Query& query) {
    const auto& header = RequestOf<DD_GETDRIVERINFO2DATA>(query);
    // The type means something only in a record that carries the magic number, so anything else is
    // refused before the type is read.
    if (header.dwMagic != D3DGDI2_MAGIC) return DDERR_CURRENTLYNOTAVAIL;
    switch (header.dwType) {
        case D3DGDI2_TYPE_GETD3DCAPS8: return AnswerCaps8(pdev, query);
        case D3DGDI2_TYPE_GETFORMATCOUNT: return AnswerFormatCount(pdev, query);
        case D3DGDI2_TYPE_GETFORMAT: return AnswerFormat(pdev, query);
        // Nothing is written to the buffer here: the runtime's version is accepted without being
        // kept, and only the size is reported.
        case D3DGDI2_TYPE_DXVERSION: query.dwActualSize = sizeof(DD_DXVERSION); return DD_OK;
        default: return DDERR_CURRENTLYNOTAVAIL;
    }
}

struct QueryRow {
    GUID guid;
    HRESULT (*pfnAnswer)(PDEV&, Query&);
};

constexpr QueryRow kDirect3DRows[] = {
    {GUID_D3DCallbacks2, AnswerD3DCallbacks2},
    {GUID_D3DParseUnknownCommandCallback, TakeCommandParser},
    {GUID_D3DCallbacks3, AnswerD3DCallbacks3},
    {GUID_D3DExtendedCaps, AnswerD3DExtendedCaps},
    {GUID_D3DCaps, AnswerD3DCaps},
    {GUID_D3DCallbacks, AnswerD3DCallbacks},
    {GUID_ZPixelFormats, AnswerZPixelFormats},
    {GUID_Miscellaneous2Callbacks, AnswerMiscellaneous2Callbacks},
};

constexpr QueryRow kDirectDrawRows[] = {
    {GUID_NTPrivateDriverCaps, AnswerPrivateCaps},
    {GUID_MiscellaneousCallbacks, AnswerMiscellaneousCallbacks},
    {GUID_UpdateNonLocalHeap, TakeNonLocalHeap},
    {GUID_GetHeapAlignment, AnswerHeapAlignment},
    {GUID_NTCallbacks, AnswerNtCallbacks},
    {GUID_ColorControlCallbacks, AnswerColorControlCallbacks},
    {GUID_VideoPortCallbacks, AnswerThrough<DD_VIDEOPORTCALLBACKS, GetVideoPortCallbacks>},
    {GUID_VideoPortCaps, AnswerThrough<DDVIDEOPORTCAPS, GetVideoPortCaps>},
    {GUID_KernelCallbacks, AnswerThrough<DD_KERNELCALLBACKS, GetKernelCallbacks>},
    {GUID_KernelCaps, AnswerThrough<DDKERNELCAPS, GetKernelCaps>},
    {GUID_GetDriverInfo2, AnswerDirectX8},
};

// The pointer leads into the table that was passed in, so it stays valid only because both tables
// are static. Null means that the GUID is not listed.
const QueryRow* FindRow(std::span<const QueryRow> rows, const GUID& guid) {
    const auto row = std::ranges::find(rows, guid, &QueryRow::guid);
    return row == rows.end() ? nullptr : &*row;
}

}  // namespace

DWORD APIENTRY DdGetDriverInfo(DD_GETDRIVERINFODATA* pData) {
    PDEV& pdev = *pData->dhpdev;
    const QueryRow* pRow = FindRow(kDirectDrawRows, pData->guidInfo);
    // A head that does not offer Direct3D answers these GUIDs just as it does an unknown one. The
    // DirectX 8 row is in the first table and so is reached without this test.
    if (!pRow && IsDirect3DOffered(pdev)) pRow = FindRow(kDirect3DRows, pData->guidInfo);
    return Handled(*pData, pRow ? pRow->pfnAnswer(pdev, *pData) : DDERR_CURRENTLYNOTAVAIL);
}
