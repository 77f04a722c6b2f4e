// The mirrored view: the second CRTC shows a scaled copy of a region of the desktop, from a ring of buffers
// that the engine copies into in turn, so that it never shows a half-drawn picture. Here a MirrorRecord is
// set up, attached to its head and refreshed after drawing calls.
#pragma once

#include "platform/mirror_record.h"

struct PDEV;

// MirrorRecord::flOutput: the usage mode that the view serves.
namespace mirror_output {
constexpr FLONG kStandard = 0x1;
constexpr FLONG kZoom = 0x2;
constexpr FLONG kClone = 0x4;
constexpr FLONG kMergedDesktop = 0x8;
constexpr FLONG kOther = 0xFFFF0000;
constexpr FLONG kAny = kStandard | kZoom | kClone | kMergedDesktop | kOther;
}  // namespace mirror_output

// How a refresh copies: without synchronisation, filtered, or filtered with banded passes over the
// interlaced picture. AsProposed keeps the timing that the miniport proposed.
enum class RefreshTiming : ULONG { Free = 0, Synchronized = 1, Banded = 2, AsProposed = 32767 };

// A source this large is first copied into an intermediate buffer that the engine blit can read.
constexpr ULONG kMirrorLargestSource = 2048;

// Zeroes the record and marks every buffer as missing. False for none.
bool ResetMirrorRecord(MirrorRecord* pRecord);

// Completes the record that the miniport proposed. `flLayout` says whether the source is half of a merged
// desktop. False for an output or a head that the record cannot serve.
bool ConfigureMirror(PDEV& pdev, FLONG flOutput, ULONG iHead, FLONG flLayout, MirrorRecord& record,
                     RefreshTiming timing);
void SetRefreshTiming(MirrorRecord& record, RefreshTiming timing, bool bSwapFields);
void ComputeBands(MirrorRecord& record);

// Attaches an active record and detaches any other. A record without an owner is left alone.
void ApplyMirrorState(MirrorRecord& record);

// Off detaches the record and resets it.
void SetMirrorState(bool bOn, MirrorRecord& record);

bool AttachMirror(MirrorRecord* pRecord);
bool DetachMirror(MirrorRecord* pRecord);
void StartMirror(bool bEnable, MirrorRecord& record);

// Copies the source into the next ring buffer and shows that, unless the last copy is still under way
// or the throttle skips this one.
void SecondViewRefresh(MirrorRecord* pRecord);
bool MirrorReadyToRefresh(MirrorRecord& record);
void BandedCopy(MirrorRecord& record, MirrorEntry& entry);

// Whether a refresh that took `llElapsed` of a frame of `llFrame` leaves too little of it: then only one in
// `cLimit` + 1 refreshes is made. A frame of 0 is one that could not be measured, and throttles nothing.
bool CheckThrottle(LONGLONG llFrame, LONGLONG llElapsed, ULONG& cLimit);
