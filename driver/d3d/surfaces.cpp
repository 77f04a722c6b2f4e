#include "d3d/surfaces.h"

#include "d3d/bindings.h"
#include "d3d/buffers.h"
#include "directdraw/callback_scope.h"
#include "directdraw/surface_record.h"

// TODO: attached surfaces, pixel formats, register words and colour keys. So far a record only says which
// surface it stands for.

namespace {

SurfaceTable* EnsureSurfaceTable(PDEV& pdev, const DD_DIRECTDRAW_LOCAL* pDDLcl) {
    constexpr ULONG kInitialSurfaceSlots = 1024;
    SurfaceTable* pTable = FindSurfaceTable(pdev, pDDLcl);
    if (pTable || !HandleTableCreate(pTable, kInitialSurfaceSlots)) return pTable;
    if (!PointerMapInsert(pdev.d3d.surfaceMap, pDDLcl, pTable)) HandleTableDestroy(pTable);
    return pTable;
}

}  // namespace

DWORD APIENTRY CreateSurfaceEx(DD_CREATESURFACEEXDATA* pData) {
    const DD_SURFACE_LOCAL& surface = *pData->lpDDSLcl;
    if (!HasCaps(surface, DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE | DDSCAPS_ZBUFFER | DDSCAPS_EXECUTEBUFFER)) {
        return Handled(*pData);
    }
    SurfaceTable* const pTable = EnsureSurfaceTable(*pData->lpDDLcl->lpGbl->dhpdev, pData->lpDDLcl);
    const DWORD dwHandle = surface.lpSurfMore->dwSurfaceHandle;
    D3DSurfaceRecord* const pRecord = HandleTableAllocAt(pTable, dwHandle);
    if (!pRecord) return Handled(*pData, E_OUTOFMEMORY);

    *pRecord = {};
    pRecord->pSurfaceTable = pTable;
    pRecord->dwHandle = dwHandle;
    if (HasCaps(surface, DDSCAPS_EXECUTEBUFFER)) {
        pRecord->fpBuffer = reinterpret_cast<BYTE*>(surface.lpGbl->fpVidMem);
        pRecord->cjBuffer = surface.lpGbl->dwLinearSize;
        pRecord->pBufferPrivate = OwnBufferOf(surface);
    } else if ((pRecord->pDdSurface = RecordOf(&surface))) {
        pRecord->pDdSurface->pD3DSurface = pRecord;
    }
    return Handled(*pData);
}

DWORD APIENTRY DestroyDDLocal(DD_DESTROYDDLOCALDATA* pData) {
    PDEV& pdev = *pData->pDDLcl->lpGbl->dhpdev;
    auto* pTable = static_cast<SurfaceTable*>(PointerMapRemove(pdev.d3d.surfaceMap, pData->pDDLcl));
    HandleTableForEach(pTable, [](D3DSurfaceRecord& record) {
        if (record.pDdSurface) record.pDdSurface->pD3DSurface = nullptr;
    });
    if (pTable) ForgetDDLocalSurfaces(*pTable);
    HandleTableDestroy(pTable);
    return Handled(*pData);
}

void SetTextureColorKey(D3DSurfaceRecord&, DWORD, bool, bool) {}
