#include "d3d/surfaces.h"

#include <cstring>

#include "core/scope_exit.h"
#include "d3d/anti_alias.h"
#include "d3d/bindings.h"
#include "d3d/buffers.h"
#include "directdraw/callback_scope.h"
#include "directdraw/surface_record.h"

namespace {

constexpr ULONG kInitialSurfaceSlots = 1024;
constexpr DWORD kDirect3DCaps = DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE | DDSCAPS_ZBUFFER | DDSCAPS_EXECUTEBUFFER;

// The map goes when its last table goes.
void DropEmptySurfaceMap(PDEV& pdev) {
    if (PointerMapIsEmpty(pdev.d3d.pSurfaceMap)) PointerMapDestroy(pdev.d3d.pSurfaceMap);
}

SurfaceTable* EnsureSurfaceTable(PDEV& pdev, const DD_DIRECTDRAW_LOCAL* pDDLcl) {
    SurfaceTable* pTable = FindSurfaceTable(pdev, pDDLcl);
    if (pTable) return pTable;
    if (!pdev.d3d.pSurfaceMap && !(pdev.d3d.pSurfaceMap = PointerMapCreate())) return nullptr;
    const ScopeExit dropEmptyMap{[&] { DropEmptySurfaceMap(pdev); }};
    if (!HandleTableCreate(pTable, kInitialSurfaceSlots)) return nullptr;
    if (!PointerMapInsert(*pdev.d3d.pSurfaceMap, pDDLcl, pTable)) HandleTableDestroy(pTable);
    return pTable;
}

bool IsChain(const DD_SURFACE_LOCAL& surface) {
    return HasCaps(surface, DDSCAPS_MIPMAP) || surface.lpSurfMore->ddsCapsEx.dwCaps2 & DDSCAPS2_CUBEMAP;
}

// After a flip, the DirectDraw record may already belong to another handle.
void UnlinkSurfaceRecord(D3DSurfaceRecord& record) {
    if (record.pDdSurface && record.pDdSurface->pD3DSurface == &record)
        record.pDdSurface->pD3DSurface = nullptr;
}

// This is how the runtime tells that a surface in system memory is gone, with all its levels.
void ForgetMemory(D3DSurfaceRecord* pRecord) {
    for (; pRecord && pRecord->dwMemoryKind != MemoryKind::Destroyed; pRecord = LevelBelow(*pRecord)) {
        UnlinkSurfaceRecord(*pRecord);
        pRecord->pCpuAddress = pRecord->fpBuffer = nullptr;
        pRecord->pBufferPrivate = nullptr;
        pRecord->dwChipAddress = pRecord->dwTargetAddr = pRecord->cjBuffer = 0;
        ForgetSurfaceRecord(*pRecord);
    }
}

// Null when memory is short.
D3DSurfaceRecord* BlankRecord(SurfaceTable& table, DWORD dwHandle) {
    D3DSurfaceRecord* const pRecord = HandleTableAllocAt(&table, dwHandle);
    if (!pRecord) return nullptr;
    UnlinkSurfaceRecord(*pRecord);
    *pRecord = {};
    pRecord->pSurfaceTable = &table;
    pRecord->dwHandle = dwHandle;
    return pRecord;
}

void DescribeBuffer(const DD_SURFACE_LOCAL& surface, D3DSurfaceRecord& record) {
    record.fpBuffer = reinterpret_cast<BYTE*>(surface.lpGbl->fpVidMem);
    record.cjBuffer = surface.lpGbl->dwLinearSize;
    record.bBufferInVideo = HasCaps(surface, DDSCAPS_VIDEOMEMORY);
    record.pBufferPrivate = OwnBufferOf(surface);
}

// Points the DirectDraw record back at the record, and the record at the level that its handle names.
void RelinkSurfaceRecord(D3DSurfaceRecord& record) {
    if (record.pDdSurface) record.pDdSurface->pD3DSurface = &record;
    if (record.dwNextHandle) record.pNext = HandleTableLookup(record.pSurfaceTable, record.dwNextHandle);
}

constexpr bool IsNextMipSize(DWORD cLarger, DWORD cSmaller) {
    return cSmaller == cLarger / 2 || (cLarger == 1 && cSmaller == 1);
}

// `above` is the last level so far, and so links to the top.
bool AppendLevel(D3DSurfaceRecord& above, D3DSurfaceRecord& level) {
    if (!IsNextMipSize(above.dwWidth, level.dwWidth) || !IsNextMipSize(above.dwHeight, level.dwHeight) ||
        above.dwFormat != level.dwFormat) {
        return false;
    }
    level.dwNextHandle = above.pNext ? above.pNext->dwHandle : above.dwHandle;
    above.dwNextHandle = level.dwHandle;
    RelinkSurfaceRecord(level);
    RelinkSurfaceRecord(above);
    return true;
}

// Such a chain is laid out in the screen's pixels, and the chip's filter reaches into the gaps.
void ClearYuvChain(PDEV& pdev, const D3DSurfaceRecord& top) {
    if (!IsYuv(top) || top.dwMemoryKind != MemoryKind::Local) return;
    const DdSurfaceRecord& first = *top.pDdSurface;
    if (!first.pChainInfo || !first.pAllocation) return;
    WaitForSurfaceIdle(pdev, first);
    std::memset(top.pCpuAddress, 0,
                std::min(pdev.mode.cjPixel * first.pChainInfo->dwTotalPixels, first.pAllocation->cjSize));
}

// The surface, and the levels below it if it is one of a chain.
HRESULT BuildSurfaceChain(PDEV& pdev, SurfaceTable& table, const DD_SURFACE_LOCAL& surface,
                          D3DSurfaceRecord* pAbove = nullptr) {
    const DWORD dwHandle = HandleOf(&surface);
    D3DSurfaceRecord* const pOld = HandleTableLookup(&table, dwHandle);
    if (!surface.lpGbl->fpVidMem && HasCaps(surface, DDSCAPS_SYSTEMMEMORY)) {
        ForgetMemory(pOld);
        return DD_OK;
    }
    D3DSurfaceRecord* const pRecord = BlankRecord(table, dwHandle);
    if (!pRecord) return E_OUTOFMEMORY;

    // Last of all, since a stage may be bound to one of the lower levels.
    const ScopeExit rebind{[&] {
        if (pOld) RebindSurfaceHandle(table, dwHandle);
    }};
    if (HasCaps(surface, DDSCAPS_EXECUTEBUFFER)) {
        DescribeBuffer(surface, *pRecord);
        return DD_OK;
    }

    pRecord->dwLevel = pAbove ? pAbove->dwLevel + 1 : 0;
    if (!BuildSurfaceRecord(pdev, surface, *pRecord)) return E_INVALIDARG;
    if (HasCaps(surface, DDSCAPS_ZBUFFER | DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP))
        SetupAntiAliasBuffer(pdev, nullptr, pRecord);
    if (!IsChain(surface)) return DD_OK;

    if (pAbove && !AppendLevel(*pAbove, *pRecord)) return E_INVALIDARG;
    if (!pAbove) ClearYuvChain(pdev, *pRecord);
    const DD_SURFACE_LOCAL* const pBelow = FirstAttached(surface);
    return HandleOf(pBelow) ? BuildSurfaceChain(pdev, table, *pBelow, pRecord) : DD_OK;
}

bool AwaitsVideoMemory(const DD_SURFACE_LOCAL& surface) {
    return HasCaps(surface, DDSCAPS_VIDEOMEMORY) && !HasCaps(surface, DDSCAPS_EXECUTEBUFFER) &&
           !RecordOf(&surface);
}

// A flipping chain leads back to its root.
HRESULT WalkAttachedSurfaces(PDEV& pdev, SurfaceTable& table, const DD_SURFACE_LOCAL& root,
                             const DD_SURFACE_LOCAL& surface) {
    if (!HandleOf(&surface) || AwaitsVideoMemory(surface)) return DD_OK;
    if (const HRESULT hr = BuildSurfaceChain(pdev, table, surface); hr != DD_OK) return hr;
    if (IsChain(surface) || !surface.lpAttachList) return DD_OK;

    for (const DD_ATTACHLIST* const pEntry : {surface.lpAttachList->lpLink, surface.lpAttachList}) {
        if (!pEntry || !pEntry->lpAttached || pEntry->lpAttached == &root) continue;
        const HRESULT hr = WalkAttachedSurfaces(pdev, table, root, *pEntry->lpAttached);
        if (hr != DD_OK) return hr;
    }
    return DD_OK;
}

}  // namespace

DWORD APIENTRY CreateSurfaceEx(DD_CREATESURFACEEXDATA* pData) {
    if (!pData->lpDDSLcl || !pData->lpDDLcl) return Handled(*pData, E_INVALIDARG);
    const DD_SURFACE_LOCAL& surface = *pData->lpDDSLcl;
    PDEV& pdev = *pData->lpDDLcl->lpGbl->dhpdev;
    const MirrorDrawingScope mirror{pdev};
    if (!HasCaps(surface, kDirect3DCaps)) return Handled(*pData);

    SurfaceTable* const pTable = EnsureSurfaceTable(pdev, pData->lpDDLcl);
    if (!pTable) return Handled(*pData, E_OUTOFMEMORY);
    const HRESULT hr = WalkAttachedSurfaces(pdev, *pTable, surface, surface);
    RebindContextSurfaces(*pTable);
    return Handled(*pData, hr);
}

DWORD APIENTRY DestroyDDLocal(DD_DESTROYDDLOCALDATA* pData) {
    PDEV& pdev = *pData->pDDLcl->lpGbl->dhpdev;
    auto* pTable = static_cast<SurfaceTable*>(PointerMapRemove(pdev.d3d.pSurfaceMap, pData->pDDLcl));
    DropEmptySurfaceMap(pdev);
    HandleTableForEach(pTable, UnlinkSurfaceRecord);
    if (pTable) ForgetDDLocalSurfaces(*pTable);
    HandleTableDestroy(pTable);
    return Handled(*pData);
}
