// The mirrored view: the second CRTC shows a scaled copy of a region of the desktop, from a ring of buffers.
// Here a MirrorRecord is set up, attached to its head and refreshed.
#pragma once

#include "platform/mirror_record.h"

// MirrorRecord::flOutput: the usage mode that the view serves.
namespace mirror_output {
constexpr FLONG kStandard = 0x1;
constexpr FLONG kZoom = 0x2;
constexpr FLONG kClone = 0x4;
constexpr FLONG kMergedDesktop = 0x8;
constexpr FLONG kOther = 0xFFFF0000;
constexpr FLONG kAny = kStandard | kZoom | kClone | kMergedDesktop | kOther;
}  // namespace mirror_output

enum class RefreshTiming : ULONG { Free = 0, Synchronized = 1, Banded = 2, AsProposed = 32767 };

void ResetMirrorRecord(MirrorRecord& record);

// Completes the record that the miniport proposed. `flLayout` tells whether the desktop is merged.
bool ConfigureMirror(PDEV& pdev, FLONG flOutput, ULONG iHead, FLONG flLayout, MirrorRecord& record,
                     RefreshTiming timing);
void SetRefreshTiming(MirrorRecord& record, RefreshTiming timing, bool bSwapFields);

// Attaches an active record and detaches any other. A record without an owner is left alone.
void ApplyMirrorState(MirrorRecord& record);

// Detaches and resets the record.
void SwitchMirrorOff(MirrorRecord& record);

void SecondViewRefresh(MirrorRecord* pRecord);

// Fills one buffer with black.
void ClearMirrorBuffer(MirrorRecord& record, const MirrorEntry& entry);
