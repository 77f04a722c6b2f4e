// The steps that several private requests share: reporting what a change needs, handing the miniport a
// routing to come, pointer panning, and the modes listed for a routing record.
#pragma once

#include "platform/miniport_heads.h"

struct PDEV;

// EscNotice::flPending, and what the requests report of a change.
namespace esc_change {
constexpr FLONG kSettingChanged = 0x1;
constexpr FLONG kRoutingPending = 0x2;  // a new head routing is pending with the miniport
constexpr FLONG kRestart = 0x4;         // it takes effect when the driver starts again
constexpr FLONG kModeChange = 0x8;      // the desktop mode must be changed through the graphics engine
constexpr FLONG kUsageRequest = 0x10;   // in every reply to a request that names a usage mode
}  // namespace esc_change

// What a head can do with a second desktop, as request 8 reports it and request 0x40001 asks of it.
namespace dual_view {
constexpr FLONG kFirstHead = 0x1;
constexpr FLONG kFirstHeadWithOption = 0x400;
constexpr FLONG kAlways = 0x40;
constexpr FLONG kOptionEnabled = 0x80;
constexpr FLONG kPossible = 0x800;
constexpr FLONG kPlainMonitor = 0x1000;  // no TV or panel on the second output
}  // namespace dual_view

// Without a state of the second output neither kPossible nor kPlainMonitor is tested.
FLONG DualViewFlags(const PDEV& pdev);

// The change flags of a configuration as the tools are told of them.
FLONG MapChangeFlags(FLONG flChanges);

// With esc_change::kRoutingPending, gives the miniport the configuration's pending routing record. True
// when it took it; false without that bit.
bool SendPendingRecord(const PDEV& pdev, FLONG flMask);

// Sets the zoom divisor of pointer panning, keeping its type, switches panning on and draws the pointer
// again where the graphics engine last put it. A divisor of 0 is refused.
bool SetPointerPanning(PDEV& pdev, ULONG ulDivisor);

// Draws the pointer again at its last position, as after a pan.
void RedrawPointer(PDEV& pdev);

// Entry `iEntry` of the modes that the miniport lists for `record`. The list is read again only when the
// record differs from the one it was read for.
Validated<HeadLayout> ModeListEntry(PDEV& pdev, ULONG iEntry, const HeadModeRecord& record);

// Gives back what the private requests have kept for the PDEV.
void FreePrivateRequestState(PDEV& pdev);
