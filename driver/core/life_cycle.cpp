/*
 * Builds, completes, replaces and takes down the PDEVs that the graphics engine asks for. A new
 * PDEV learns its identity, joins the board, loads its settings and only then reports its device
 * information; a failure at any step goes through DrvDisablePDEV. The PDEVs of a board share a
 * counted board record, and each head's configuration names the PDEV that owns it at present,
 * which during a mode change may be either the old or the new one.
 */
#include "core/life_cycle.h"

#include "core/device_info.h"
#include "core/engine_owner.h"
#include "core/mp_call.h"
#include "core/mp_services.h"
#include "core/pool.h"
#include "d3d/device.h"
#include "directdraw/hardware.h"
#include "display_config/board.h"
#include "display_config/escape_operations.h"
#include "display_config/tool_events.h"
#include "gdi2d/raster_op.h"
#include "platform/ddi.h"

namespace {

AdapterShared* QueryAdapterShared(HANDLE hDriver) {
    SharedBlockQuery query{kAdapterSharedBlock, nullptr};
    return MpCall<ioctl::QuerySharedBlock>(hDriver, query, query) ? query.pAdapterShared : nullptr;
}

bool BindToOwnHead(PDEV& pdev, BoardRecord& board, AdapterShared& shared) {
    // Any head number but 0 binds as head 1.
    return BindPdevToHead(pdev, pdev.identity.ulHead == 0 ? 0 : 1, pdev.hDriver, board, shared);
}

bool JoinBoard(PDEV& pdev) {
    if (IsSecondHeadBound(pdev)) return false;
    AdapterShared* const pShared = QueryAdapterShared(pdev.hDriver);
    if (!pShared) return false;
    // The slot for the board record lies in the shared block, which therefore has to be found
    // first.
    BoardRecord* const pBoard = BoardAttach(pdev.hDriver, pShared->boardSlot);
    return pBoard && BindToOwnHead(pdev, *pBoard, *pShared);
}

void LeaveBoard(PDEV& pdev) {
    DisplayConfig& config = *pdev.pConfig;
    // The last PDEV takes its head back before the usage mode is applied, so that the
    // configuration names a live PDEV while that runs.
    if (pdev.pBoard->cReferences == 1) {
        ReclaimHead(pdev);
        ManagerOf(pdev).ApplyUsageMode(config, FALSE, UsageType::ModeSet);
    }
    // While others remain, the head may already belong to a successor, whose configuration must
    // not be reset. After the branch above, this test holds.
    if (config.ppdev == &pdev) DisplayConfigReset(config);
    // Comes last, since the steps before it still use the board record.
    BoardDetach(pdev.hDriver, pdev.pAdapterShared->boardSlot, *pdev.pBoard);
}

bool LoadSettings(PDEV& pdev) {
    pdev.d3d.pBlock = PoolAlloc<D3DDeviceBlock>();
    if (!pdev.d3d.pBlock) return false;
    pdev.d3d.pBlock->ppdev = &pdev;

    ReadRegistryOptions(pdev);
    pdev.d3d.bTnLCapsHidden = true;
    Derive3DSettings(pdev);
    InitTextureUploadTable(pdev);
    SelectSurfaceCopyRoutine(pdev);
    return true;
}

bool BuildPdev(PDEV& pdev, const DEVMODEW& dm, GDIINFO& gdiInfo, DEVINFO& devInfo) {
    // The order matters: JoinBoard binds by the head number that the identity query fills in. The
    // chain stops at the first failure and leaves the clean-up to DrvEnablePDEV.
    if (!QueryAdapterIdentity(pdev.identity, pdev.hDriver) || !JoinBoard(pdev) || !LoadSettings(pdev) ||
        !FillDeviceInfo(pdev, gdiInfo, devInfo, dm) || !InitPalette(pdev, devInfo)) {
        return false;
    }

    const AdapterShared& shared = *pdev.pAdapterShared;
    if (shared.bSignalOnEnable) EngSetEvent(static_cast<PEVENT>(shared.hEnableEvent));

    if (!MpQueryEngineLock(pdev)) return false;
    AdoptEngineLock(pdev);
    return true;
}

}  // namespace

void ReclaimHead(PDEV& pdev) {
    // A successor that failed has reset the configuration, and the head's index with it.
    if (!pdev.pConfig->bBound) BindToOwnHead(pdev, *pdev.pBoard, *pdev.pAdapterShared);
    // Set after any new binding, so that the configuration ends up naming this PDEV.
    pdev.pConfig->ppdev = &pdev;
    if (pdev.pHeadObject) pdev.pHeadObject->SetCurrentPdev(pdev);
}

// Only sets the flag; when no lock is in force, flState stays as it is.
void AdoptEngineLock(PDEV& pdev) {
    if (pdev.pAdapterShared->bEngineLockInForce) pdev.flState |= state::kEngineLock;
}

DHPDEV APIENTRY DrvEnablePDEV(const DEVMODEW* pdm, const WCHAR*, ULONG, HSURF*, ULONG cjGdiInfo,
                              GDIINFO* pGdiInfo, ULONG cjDevInfo, DEVINFO* pDevInfo, HDEV, const WCHAR*,
                              HANDLE hDriver) {
    // Tested before anything is allocated, because the structures are filled in as wholes.
    if (cjGdiInfo < sizeof(GDIINFO) || cjDevInfo < sizeof(DEVINFO)) return nullptr;

    PDEV* const ppdev = PoolAlloc<PDEV>();
    if (!ppdev) return nullptr;
    ppdev->hDriver = hDriver;
    ppdev->ulLastRop4 = kRop4SourceCopy;

    if (!BuildPdev(*ppdev, *pdm, *pGdiInfo, *pDevInfo)) {
        DrvDisablePDEV(ppdev);
        return nullptr;
    }
    ppdev->bPdevEnabled = true;
    return ppdev;
}

void APIENTRY DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
    // The engine's own handle is not known until DrvEnablePDEV has returned.
    dhpdev->hdev = hdev;
    dhpdev->ulInfoCaps = dhpdev->pInfo->flCaps;
}

BOOL APIENTRY DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew) {
    PDEV& pdevOld = *dhpdevOld;
    PDEV& pdevNew = *dhpdevNew;
    // The count runs on from one PDEV to the next, so it tells how many resets led to this one.
    pdevNew.ulResetCount = pdevOld.ulResetCount + 1;
    pdevNew.pointer.ptlPosition = pdevOld.pointer.ptlPosition;
    pdevNew.pointer.sizlShape = pdevOld.pointer.sizlShape;
    DdResetPdev(pdevOld, pdevNew);
    D3DResetPdev(pdevOld, pdevNew);
    SetEngineOwner(pdevNew, EngineOwner::None);
    return TRUE;
}

// Also unwinds a record that is only partly built.
void APIENTRY DrvDisablePDEV(DHPDEV dhpdev) {
    if (!dhpdev) return;
    PDEV& pdev = *dhpdev;
    pdev.bPdevEnabled = false;
    DeletePalette(pdev);
    PoolFree(pdev.d3d.pBlock);
    FreePrivateRequestState(pdev);
    FreeToolEvents(pdev);
    // A null board pointer means that the PDEV never joined a board. The record is freed only
    // afterwards, as LeaveBoard still reads it.
    if (pdev.pBoard) LeaveBoard(pdev);
    PoolFree(dhpdev);
}
