#include "d3d/buffers.h"

#include <cstring>
#include <optional>

#include "d3d/context.h"
#include "d3d/device.h"
#include "d3d/fvf.h"
#include "directdraw/callback_scope.h"
#include "directdraw/stream_batch.h"
#include "directdraw/video_memory.h"
#include "platform/machine.h"

namespace {

constexpr ULONG kInitialBufferSlots = 256;

// The chip fetches whole lines, so a buffer gets one line more than it holds, on a line of its own.
constexpr ULONG kBufferLine = 32;

// What the no-op batch that goes before a look at a buffer's stamp has room for.
constexpr ULONG kLockRoom = 80;
constexpr ULONG kDestroyRoom = 400;

// A request that is not for a buffer of the driver's goes on to DirectDraw's own callbacks.
DWORD NotHandled(auto& data) {
    data.ddRVal = DD_OK;
    return DDHAL_DRIVER_NOTHANDLED;
}

PDEV& PdevOf(const DD_DIRECTDRAW_GLOBAL* pDD) {
    return *pDD->dhpdev;
}

// The buffers that are not worth the driver's memory: command buffers, buffers that are read back, point
// lists that the host clips, and buffers that change at every frame.
bool IsRefused(const DDSURFACEDESC2& description) {
    const DWORD dwCaps = description.ddsCaps.dwCaps;
    const DWORD dwCaps2 = description.ddsCaps.dwCaps2;
    return dwCaps2 & DDSCAPS2_COMMANDBUFFER || !(dwCaps2 & DDSCAPS2_VERTEXBUFFER) ||
           !(dwCaps & DDSCAPS_WRITEONLY) || dwCaps2 & (DDSCAPS2_POINTS | DDSCAPS2_HINTDYNAMIC);
}

const DDSURFACEDESC2* BufferDescription(const DDSURFACEDESC* pDescription) {
    const auto* const pBuffer = reinterpret_cast<const DDSURFACEDESC2*>(pDescription);
    return pBuffer && pBuffer->dwSize == sizeof(DDSURFACEDESC2) ? pBuffer : nullptr;
}

// Whichever of the two is given, or their product. Empty when that cannot be a buffer's size.
std::optional<ULONG> BufferBytes(const DDSURFACEDESC2& description) {
    const DWORD cWidth = description.dwWidth, cHeight = description.dwHeight;
    ULONG cj = cWidth && cHeight ? 0 : cWidth | cHeight;
    if (cWidth && cHeight && __builtin_mul_overflow(cWidth, cHeight, &cj)) return {};
    if (ULONG cjAllocated; __builtin_add_overflow(cj, kBufferLine, &cjAllocated)) return {};
    return cj;
}

// Everything that the chip was sent before goes ahead of the look at the stamp.
void PushDirectDrawStream(PDEV& pdev, ULONG cjRoom) {
    if (!HasDirectDrawStream(pdev)) return;
    StreamBatch batch{pdev, cjRoom};
    batch.NoOps(1);
}

bool IsBufferBusy(PDEV& pdev, const D3DBufferRecord& buffer) {
    CommandStream* const pStream = pdev.pAdapterShared->pDirectDrawStream;
    return pStream && IsStampBusy(*pStream, buffer.stamp);
}

// The records that describe the buffer, in the surface tables of every DirectDraw local, lose its memory.
void ForgetBufferRecords(PDEV& pdev, const D3DBufferRecord& buffer) {
    const auto forget = [&](D3DSurfaceRecord& record) {
        if (record.pBufferPrivate != &buffer) return;
        record.pBufferPrivate = nullptr;
        record.fpBuffer = nullptr;
        record.cjBuffer = 0;
        HandleTableForEach(ContextTable(),
                           [&](D3DContext& ctx) { ForgetStreamSurface(ctx.shaders, record); });
    };
    PointerMapForEach(pdev.d3d.pSurfaceMap, [&](void* pvTable) {
        HandleTableForEach(static_cast<const SurfaceTable*>(pvTable), forget);
    });
}

void PublishBuffer(PDEV& pdev, DD_SURFACE_LOCAL& surface, const D3DBufferRecord& buffer) {
    DD_SURFACE_GLOBAL& global = *surface.lpGbl;
    const NonLocalHeap& agp = pdev.directDraw.agp;
    global.dwReserved1 = reinterpret_cast<ULONG_PTR>(&buffer);
    surface.ddsCaps.dwCaps |= DDSCAPS_NONLOCALVIDMEM;
    global.lpVidMemHeap = agp.pHeapList ? &agp.pHeapList[agp.iHeap] : nullptr;
    global.fpVidMem = global.fpHeapOffset = buffer.dwChipAddr - agp.fpGARTDev + agp.fpGARTLin;
}

HRESULT CreateBuffer(PDEV& pdev, DD_SURFACE_LOCAL& surface, const DDSURFACEDESC2& description) {
    surface.lpGbl->dwReserved1 = 0;
    const std::optional<ULONG> cjSize = BufferBytes(description);
    if (!cjSize) return E_NOTIMPL;

    DWORD dwPoolHandle;
    D3DBufferRecord* const pBuffer = HandleTableAllocNext(pdev.d3d.pBufferPool, dwPoolHandle);
    if (!pBuffer) return E_NOTIMPL;
    VidMemAllocation* pAllocation =
        AllocateVideoMemory(pdev, *cjSize + kBufferLine, kBufferLine, vidmem::kNonLocal);
    if (!pAllocation || !pAllocation->pjCpu) {
        FreeVideoMemory(pdev, pAllocation);
        HandleTableFree(pdev.d3d.pBufferPool, dwPoolHandle);
        return E_NOTIMPL;
    }

    *pBuffer = {
        .dwMagic = kD3DBufferMagic,
        .dwChipAddr = pAllocation->ulChipAddr,
        .pData = pAllocation->pjCpu,
        .stamp = {},
        .dwFlags = 0,
        .dwFVF = description.dwFVF,
        .dwStrideDwords = FvfVertexSize(description.dwFVF) / sizeof(DWORD),
        .dwSize = *cjSize,
        .dwPoolHandle = dwPoolHandle,
        .pAllocation = pAllocation,
        .adwSpare = {},
    };
    PublishBuffer(pdev, surface, *pBuffer);
    std::memset(pBuffer->pData, 0, *cjSize);
    return DD_OK;
}

}  // namespace

DWORD APIENTRY CanCreateD3DBuffer(DD_CANCREATESURFACEDATA* pData) {
    const DDSURFACEDESC2* const pDescription = BufferDescription(pData->lpDDSurfaceDesc);
    if (!pDescription) return NotHandled(*pData);
    return Handled(*pData, IsRefused(*pDescription) ? E_NOTIMPL : DD_OK);
}

DWORD APIENTRY CreateD3DBuffer(DD_CREATESURFACEDATA* pData) {
    const DDSURFACEDESC2* const pDescription = BufferDescription(pData->lpDDSurfaceDesc);
    if (!pDescription) return NotHandled(*pData);
    const bool bTransformed = (pDescription->dwFVF & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    if (IsRefused(*pDescription) || pData->dwSCnt != 1 || !pData->lplpSList || bTransformed)
        return Handled(*pData, E_NOTIMPL);

    PDEV& pdev = PdevOf(pData->lpDD);
    const MirrorDrawingScope mirror{pdev};
    return Handled(*pData, CreateBuffer(pdev, *pData->lplpSList[0], *pDescription));
}

DWORD APIENTRY LockD3DBuffer(DD_LOCKDATA* pData) {
    D3DBufferRecord* const pBuffer = OwnBufferOf(*pData->lpDDSurface);
    if (!pBuffer) return NotHandled(*pData);
    PDEV& pdev = PdevOf(pData->lpDD);
    const DdCallbackScope scope{pdev};
    PushDirectDrawStream(pdev, kLockRoom);
    if (IsBufferBusy(pdev, *pBuffer)) return Handled(*pData, DDERR_WASSTILLDRAWING);
    pData->lpSurfData = reinterpret_cast<void*>(pData->lpDDSurface->lpGbl->fpVidMem);
    return Handled(*pData);
}

DWORD APIENTRY UnlockD3DBuffer(DD_UNLOCKDATA* pData) {
    return Handled(*pData);
}

DWORD APIENTRY DestroyD3DBuffer(DD_DESTROYSURFACEDATA* pData) {
    DD_SURFACE_LOCAL& surface = *pData->lpDDSurface;
    D3DBufferRecord* const pBuffer = OwnBufferOf(surface);
    if (!pBuffer) return NotHandled(*pData);
    PDEV& pdev = PdevOf(pData->lpDD);
    const DdCallbackScope scope{pdev};
    PushDirectDrawStream(pdev, kDestroyRoom);
    SpinUntil([&] { return !IsBufferBusy(pdev, *pBuffer); });

    ForgetBufferRecords(pdev, *pBuffer);
    FreeVideoMemory(pdev, pBuffer->pAllocation);
    surface.lpGbl->dwReserved1 = 0;
    HandleTableFree(pdev.d3d.pBufferPool, pBuffer->dwPoolHandle);
    return Handled(*pData);
}

bool CreateD3DBufferPool(PDEV& pdev) {
    return HandleTableCreate(pdev.d3d.pBufferPool, kInitialBufferSlots);
}

void DestroyD3DBufferPool(PDEV& pdev) {
    HandleTableDestroy(pdev.d3d.pBufferPool);
}
