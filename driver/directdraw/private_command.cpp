#include "directdraw/private_command.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "core/pdev.h"
#include "core/pool.h"
#include "core/user_memory.h"
#include "directdraw/blt_request.h"
#include "directdraw/callback_scope.h"
#include "directdraw/surface_memory.h"
#include "display_config/tool_events.h"
#include "platform/gdi_services.h"
#include "platform/video.h"

namespace {

// What the runtime gives the surface instead of video memory, and the client fills in.
struct PrivateCommandBlock {
    GUID guidInterface;
    DWORD dwCommand;  // private_command::, and kExchange again once the command is done
    DWORD cbBuffer;
    void* pBuffer;  // in the client's memory
    DWORD dwStatus;
    DWORD dwType;  // PrivateInterfaceType
};
ASSERT_SIZE(PrivateCommandBlock, 36);
ASSERT_OFFSET(PrivateCommandBlock, dwCommand, 16);
ASSERT_OFFSET(PrivateCommandBlock, pBuffer, 24);
ASSERT_OFFSET(PrivateCommandBlock, dwType, 32);

namespace private_command {
constexpr DWORD kExchange = 0;  // runs the interface's buffer
constexpr DWORD kOpen = 1;
constexpr DWORD kNothing = 2;
constexpr DWORD kQuery = 3;
}  // namespace private_command

namespace private_status {
constexpr DWORD kSuccess = 0;
constexpr DWORD kBufferInaccessible = 1;
constexpr DWORD kInterfaceNotFound = 2;
constexpr DWORD kCommandUndefined = 3;
constexpr DWORD kTrackingUnavailable = 0x80000001;
}  // namespace private_status

enum PrivateInterfaceType : DWORD {
    kNoInterface = 0,
    kColorTable = 2,
    kOverlayTracking = 3,
    kBltRequests = 4,
    kSharedInfo = 5,
};

// The buffers of the interfaces that the driver reads and writes on an exchange.
struct TrackingBuffer {
    ULONG ulEventHandle;  // what the private request handed the tool for its event
    ULONG ulTimeStamp;
    RECTL rclOverlay;
    ULONG ulRectRequest;  // tracking_rect::
    RECTL rclTrack;
};
ASSERT_SIZE(TrackingBuffer, 44);

namespace tracking_rect {
constexpr ULONG kGiven = 1;
constexpr ULONG kAccepted = 2;
constexpr ULONG kRejected = 3;
}  // namespace tracking_rect

struct SharedInfoReply {
    ULONG ulDeviceId;
    ULONG ulSubsystemId;
    ULONG ulReserved;
};
ASSERT_SIZE(SharedInfoReply, 12);

struct PrivateInterface {
    PrivateInterfaceType type;
    GUID guid;
    ULONG cbBuffer;
};

constexpr PrivateInterface kInterfaces[] = {
    {kColorTable,
     {0x74457E4B, 0x7AD0, 0x4F06, {0xBC, 0x45, 0x31, 0x4D, 0x96, 0x8B, 0x4C, 0x0C}},
     kClutEntries * sizeof(ULONG)},
    {kOverlayTracking,
     {0xAE577872, 0x04D7, 0x41A6, {0xB7, 0x70, 0x0C, 0x85, 0x90, 0x6F, 0x77, 0x67}},
     sizeof(TrackingBuffer)},
    {kBltRequests,
     {0x968B2400, 0x608E, 0x11D3, {0x88, 0xAE, 0x00, 0x60, 0x08, 0x28, 0x64, 0xD1}},
     sizeof(BltRequest)},
    {kSharedInfo,
     {0x2088856A, 0x2ED3, 0x4D7D, {0xAF, 0x90, 0x40, 0x83, 0x02, 0x1A, 0xD2, 0xF7}},
     sizeof(SharedInfoReply)},
};

const PrivateInterface* FindInterface(DWORD dwType) {
    const PrivateInterface* const pFound = std::ranges::find(kInterfaces, dwType, &PrivateInterface::type);
    return pFound == std::end(kInterfaces) ? nullptr : pFound;
}

// A type without an interface has no buffer to speak of, but the client must still be able to name one.
ULONG LeastBufferBytes(DWORD dwType) {
    const PrivateInterface* const pInterface = FindInterface(dwType);
    return pInterface ? pInterface->cbBuffer : sizeof(ULONG);
}

PrivateInterfaceType LookupPrivateInterface(const GUID& guid) {
    const PrivateInterface* const pFound = std::ranges::find(kInterfaces, guid, &PrivateInterface::guid);
    return pFound == std::end(kInterfaces) ? kNoInterface : pFound->type;
}

// Whether the client's buffer is its own memory and as long as its interface needs.
bool ProbeClientBuffer(const PrivateCommandBlock& block) {
    const ULONG cbLeast = LeastBufferBytes(block.dwType);
    return block.cbBuffer >= cbLeast && SecuredUserRange{block.pBuffer, cbLeast};
}

// The client's memory is read once into a copy, the copy is checked and used, and what changes goes back
// in one piece. A buffer shorter than its interface's is refused.
template <typename Buffer>
bool ReadClientBuffer(const PrivateCommandBlock& block, Buffer& copy) {
    return block.cbBuffer >= LeastBufferBytes(block.dwType) &&
           CopyFromUser(block.pBuffer, &copy, sizeof copy);
}

template <typename Buffer>
void WriteClientBuffer(const PrivateCommandBlock& block, const Buffer& copy) {
    CopyToUser(block.pBuffer, &copy, sizeof copy);
}

bool ReadBlock(const DD_SURFACE_LOCAL& surface, PrivateCommandBlock& block) {
    return CopyFromUser(reinterpret_cast<const void*>(surface.lpGbl->fpVidMem), &block, sizeof block);
}

void WriteBlock(const DD_SURFACE_LOCAL& surface, const PrivateCommandBlock& block) {
    CopyToUser(reinterpret_cast<void*>(surface.lpGbl->fpVidMem), &block, sizeof block);
}

OverlayTracker& TrackerOf(PDEV& pdev) {
    return pdev.directDraw.tracker;
}

// Fractions of the window's extent, in 16.16.
constexpr ULONG kEdgeFraction = 16;

LONGLONG FractionOf(LONG lInside, LONG lWindowStart, LONG lWindowExtent) {
    return (LONGLONG{lInside - lWindowStart} << kEdgeFraction) / lWindowExtent;
}

LONG EdgeAt(LONGLONG llFraction, LONG lStart, LONG lExtent) {
    return static_cast<LONG>(lStart + ((llFraction * lExtent) >> kEdgeFraction));
}

bool IsNear(LONG lImplied, LONG lGiven) {
    return std::abs(LONGLONG{lImplied} - lGiven) <= 1;
}

// Whether the source is the crop of the surface that the clipped destination implies within the window.
bool IsTrackedCrop(const RECTL& rclTrack, const RECTL& rclBounds, const RECTL& rclClipped,
                   const RECTL& rclSource) {
    if (IsRectEmpty(rclTrack) || IsRectEmpty(rclBounds) || IsRectEmpty(rclClipped) ||
        !RectContainsRect(rclTrack, rclClipped)) {
        return false;
    }
    const LONG cxTrack = Width(rclTrack), cyTrack = Height(rclTrack);
    const LONG cxBounds = Width(rclBounds), cyBounds = Height(rclBounds);
    const RECTL rclImplied{
        EdgeAt(FractionOf(rclClipped.left, rclTrack.left, cxTrack), rclBounds.left, cxBounds),
        EdgeAt(FractionOf(rclClipped.top, rclTrack.top, cyTrack), rclBounds.top, cyBounds),
        EdgeAt(FractionOf(rclClipped.right, rclTrack.left, cxTrack), rclBounds.left, cxBounds),
        EdgeAt(FractionOf(rclClipped.bottom, rclTrack.top, cyTrack), rclBounds.top, cyBounds),
    };
    return IsNear(rclImplied.left, rclSource.left) && IsNear(rclImplied.top, rclSource.top) &&
           IsNear(rclImplied.right, rclSource.right) && IsNear(rclImplied.bottom, rclSource.bottom);
}

bool ReplaceByTrackedRect(const OverlayTracker& tracker, RECTL& rclDest, const RECTL& rclBounds,
                          const RECTL& rclClipped, RECTL& rclSource) {
    if (!tracker.bTrackValid || !IsTrackedCrop(tracker.rclTrack, rclBounds, rclClipped, rclSource))
        return false;
    rclDest = tracker.rclTrack;
    rclSource = rclBounds;
    return true;
}

void DetachOverlayTracker(PDEV& pdev) {
    TrackerOf(pdev).pEvent = nullptr;
}

void TrackingExchange(PDEV& pdev, TrackingBuffer& buffer) {
    OverlayTracker& tracker = TrackerOf(pdev);
    const bool bHadEvent = tracker.pEvent != nullptr;
    tracker.pEvent = FindToolEvent(pdev, buffer.ulEventHandle);
    const OverlayState& overlay = pdev.directDraw.overlay;
    if (!bHadEvent && overlay.bTrackerNotificationPending && overlay.bBesShown) NotifyOverlayTracker(pdev);

    // The overlay's own memory of the update is forgotten after a move, so the tracker keeps its copy.
    buffer.ulTimeStamp = tracker.ulTimeStamp;
    buffer.rclOverlay = tracker.rclDest;
    if (buffer.ulRectRequest != tracking_rect::kGiven) return;

    tracker.rclTrack = buffer.rclTrack;
    tracker.bTrackValid = true;
    RECTL rclDest = tracker.rclDest, rclSource = tracker.rclSource;
    const RECTL rclBounds = tracker.rclBounds, rclClipped = tracker.rclClipped;
    const bool bAccepted = AdjustTrackedRect(pdev, rclDest, rclBounds, rclClipped, rclSource);
    buffer.ulRectRequest = bAccepted ? tracking_rect::kAccepted : tracking_rect::kRejected;
    tracker.bTrackValid = bAccepted;
}

void ReplySharedInfo(const PDEV& pdev, SharedInfoReply& reply) {
    reply = {pdev.pInfo->ulDeviceId, pdev.pInfo->ulSubsystemId, 0};
}

// Only the tracking and the shared information have an exchange; the other interfaces serve Blt.
DWORD ExchangePrivateInterface(PDEV& pdev, const PrivateCommandBlock& block) {
    switch (block.dwType) {
        case kOverlayTracking: {
            TrackingBuffer buffer;
            if (!ReadClientBuffer(block, buffer)) return private_status::kBufferInaccessible;
            TrackingExchange(pdev, buffer);
            WriteClientBuffer(block, buffer);
            return private_status::kSuccess;
        }
        case kSharedInfo: {
            SharedInfoReply reply;
            if (!ReadClientBuffer(block, reply)) return private_status::kBufferInaccessible;
            ReplySharedInfo(pdev, reply);
            WriteClientBuffer(block, reply);
            return private_status::kSuccess;
        }
        default:
            return ProbeClientBuffer(block) ? private_status::kSuccess : private_status::kBufferInaccessible;
    }
}

void OpenPrivateInterface(PDEV& pdev, PrivateCommandBlock& block, const DD_SURFACE_LOCAL& surface) {
    block.dwType = LookupPrivateInterface(block.guidInterface);
    const PrivateInterface* const pInterface = FindInterface(block.dwType);
    if (!pInterface) {
        block.dwStatus = private_status::kInterfaceNotFound;
        return;
    }
    *RecordOf(&surface)->pInterfaceCell = block.dwType;
    block.pBuffer = nullptr;
    block.cbBuffer = pInterface->cbBuffer;
    block.dwStatus = private_status::kSuccess;
    if (block.dwType == kOverlayTracking && !pdev.options.ulOverlayTrack) {
        block.cbBuffer = 0;
        block.dwStatus = private_status::kTrackingUnavailable;
    }
}

void RunCommand(PDEV& pdev, PrivateCommandBlock& block, const DD_SURFACE_LOCAL& surface) {
    switch (block.dwCommand) {
        case private_command::kExchange: block.dwStatus = ExchangePrivateInterface(pdev, block); break;
        case private_command::kOpen: OpenPrivateInterface(pdev, block, surface); break;
        case private_command::kNothing: break;
        case private_command::kQuery:
            block.dwType = LookupPrivateInterface(block.guidInterface);
            block.dwStatus = block.dwType ? private_status::kSuccess : private_status::kInterfaceNotFound;
            break;
        default: block.dwStatus = private_status::kCommandUndefined; break;
    }
    block.dwCommand = private_command::kExchange;
}

// The block of a ZLM0 surface at one end of the blit, when it serves that interface.
bool ReadServingBlock(const DD_SURFACE_LOCAL* pSurface, DWORD dwType, PrivateCommandBlock& block) {
    return pSurface && FourCCOf(*pSurface) == four_cc::kZlm0 && ReadBlock(*pSurface, block) &&
           block.dwType == dwType;
}

void CopyPrivateTable(const DD_BLTDATA& data, const ULONG (&aulTable)[kClutEntries]) {
    DdSurfaceRecord* const pDst = RecordOf(data.lpDDDestSurface);
    if (!pDst) return;
    if (!pDst->pPrivateBlock) pDst->pPrivateBlock = PoolAlloc<ULONG>(kClutEntries);
    if (pDst->pPrivateBlock) std::ranges::copy(aulTable, pDst->pPrivateBlock);
}

}  // namespace

bool CreatePrivateCommandSurface(PDEV& pdev, DD_SURFACE_LOCAL& surface) {
    DdSurfaceRecord* const pRecord = AttachRecord(surface);
    if (!pRecord) return false;
    pRecord->pInterfaceCell = PoolAlloc<ULONG>();
    if (!pRecord->pInterfaceCell) {
        ReleaseSurfaceRecord(pdev, surface);
        return false;
    }
    StampSurface(*pRecord, pdev.pAdapterShared->ulFenceCounter);

    DD_SURFACE_GLOBAL& global = *surface.lpGbl;
    PublishSurface(pdev, surface, false, DDHAL_PLEASEALLOC_USERMEM, global.wWidth);
    global.dwUserMemSize = sizeof(PrivateCommandBlock);
    return true;
}

void ForgetTrackerOnDestroy(PDEV& pdev, const DD_SURFACE_LOCAL& surface) {
    const DdSurfaceRecord* const pRecord = RecordOf(&surface);
    if (pRecord && pRecord->pInterfaceCell && *pRecord->pInterfaceCell == kOverlayTracking) {
        DetachOverlayTracker(pdev);
    }
}

DWORD LockPrivateCommandSurface(DD_LOCKDATA& data) {
    void* const pvBlock = reinterpret_cast<void*>(data.lpDDSurface->lpGbl->fpVidMem);
    const SecuredUserRange block{pvBlock, sizeof(PrivateCommandBlock)};
    const DWORD dwStatus = private_status::kSuccess;
    block.Write(offsetof(PrivateCommandBlock, dwStatus), &dwStatus, sizeof dwStatus);
    data.lpSurfData = pvBlock;
    return Handled(data);
}

DWORD ProcessPrivateCommand(PDEV& pdev, DD_UNLOCKDATA& data) {
    const DD_SURFACE_LOCAL& surface = *data.lpDDSurface;
    PrivateCommandBlock block;
    if (!ReadBlock(surface, block)) return DDHAL_DRIVER_NOTHANDLED;
    RunCommand(pdev, block, surface);
    WriteBlock(surface, block);
    return DDHAL_DRIVER_NOTHANDLED;
}

DWORD PrivateBltHook(PDEV& pdev, DD_BLTDATA& data) {
    PrivateCommandBlock block;
    data.ddRVal = DD_OK;
    ULONG aulTable[kClutEntries];
    if (ReadServingBlock(data.lpDDSrcSurface, kColorTable, block) && ReadClientBuffer(block, aulTable)) {
        CopyPrivateTable(data, aulTable);
        return DDHAL_DRIVER_HANDLED;
    }
    BltRequest request;
    if (ReadServingBlock(data.lpDDDestSurface, kBltRequests, block) && ReadClientBuffer(block, request)) {
        return RunBltRequest(pdev, data, request);
    }
    return DDHAL_DRIVER_HANDLED;
}

bool AdjustTrackedRect(PDEV& pdev, RECTL& rclDest, const RECTL& rclBounds, const RECTL& rclClipped,
                       RECTL& rclSource) {
    OverlayTracker& tracker = TrackerOf(pdev);
    tracker.rclDest = rclDest;
    tracker.rclBounds = rclBounds;
    tracker.rclClipped = rclClipped;
    tracker.rclSource = rclSource;
    return ReplaceByTrackedRect(tracker, rclDest, rclBounds, rclClipped, rclSource);
}

void NotifyOverlayTracker(PDEV& pdev) {
    OverlayTracker& tracker = TrackerOf(pdev);
    LONGLONG llCount;
    EngQueryPerformanceCounter(&llCount);
    tracker.ulTimeStamp = static_cast<ULONG>(llCount);
    if (!tracker.pEvent) return;
    EngSetEvent(tracker.pEvent->pEvent);
    pdev.directDraw.overlay.bTrackerNotificationPending = false;
}

void ForgetTrackedEvent(PDEV& pdev, const ToolEventRecord& record) {
    if (TrackerOf(pdev).pEvent == &record) DetachOverlayTracker(pdev);
}
