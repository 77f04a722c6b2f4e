// The small routines that both the drawing calls and DirectDraw use to keep a mirrored view: copy into a
// ring buffer, clear one, point the second CRTC at one, and tell the miniport about the record.
#pragma once

#include "core/pdev.h"

// The engine blit's flags and filter, as each of the view's copies asks for them.
struct MirrorOperation {
    FLONG fl;
    ULONG ulFilter;  // taken only with mirror_blit::kGivenFilter
};

// MirrorOperation::fl.
namespace mirror_blit {
constexpr FLONG kGivenFilter = 0x1;
constexpr FLONG kFence = 0x2;
constexpr FLONG kLoadPalette = 0x10;
constexpr FLONG kHalfStepRight = 0x20;
}  // namespace mirror_blit

// MirrorOperation::ulFilter.
namespace mirror_filter {
constexpr ULONG kNearest = 0;
constexpr ULONG kAutomatic = 1;
constexpr ULONG kBilinear = 2;
constexpr ULONG kAveraging = 3;
}  // namespace mirror_filter

// The refresh after drawing calls, and the one after a DirectDraw update, which fences its source.
constexpr MirrorOperation RefreshCopy(BOOL bSynchronized) {
    return {mirror_blit::kGivenFilter, bSynchronized ? mirror_filter::kAutomatic : mirror_filter::kNearest};
}
constexpr MirrorOperation UpdateCopy(BOOL bSynchronized) {
    const MirrorOperation copy = RefreshCopy(bSynchronized);
    return {copy.fl | mirror_blit::kFence, copy.ulFilter};
}
// Table indices into 16 bits a pixel through the head's palette.
constexpr MirrorOperation kMirrorConversion{mirror_blit::kGivenFilter | mirror_blit::kLoadPalette,
                                            mirror_filter::kNearest};
// A buffer onto itself, band by band, to average neighbouring columns.
constexpr MirrorOperation kMirrorBandPass{mirror_blit::kGivenFilter | mirror_blit::kHalfStepRight,
                                          mirror_filter::kAveraging};
constexpr MirrorOperation kMirrorUpdateBandPass{kMirrorBandPass.fl | mirror_blit::kFence,
                                                kMirrorBandPass.ulFilter};

// The engine blit from the source's copied rectangle onto the target's.
bool MirrorBlitRect(MirrorRecord& record, const MirrorEntry& source, const MirrorEntry& target,
                    const MirrorOperation& operation);

// The buffer onto itself, over the columns of each band in turn.
void MirrorBlitBands(MirrorRecord& record, MirrorEntry& entry, const MirrorOperation& operation);

// The plain copy of the source's rectangle to the same place in the target, at the source's scale.
bool MirrorBlitDma(MirrorRecord& record, const MirrorEntry& source, const MirrorEntry& target);

// Fills the whole buffer, pitch by height, with 0. False, with nothing written, for an empty one.
bool ClearMirrorBuffer(MirrorRecord* pRecord, const MirrorEntry* pEntry);

// Points the second CRTC at the buffer, behind the commands that draw it where there is a channel.
void ShowMirrorBuffer(MirrorRecord& record, const MirrorEntry& entry);

// The same for the head's current ring buffer, from the DirectDraw side. False while the second CRTC has
// yet to take up the last start.
bool MirrorPresentBuffer(PDEV& pdev);

// The mirror copies run as the 2-D owner, and leave the 2-D state to be loaded again.
void MirrorAcquireEngine(MirrorRecord& record);
void MirrorReleaseEngine(MirrorRecord& record);

// Hands the record to the miniport's vertical interrupt, or takes it back. False without that interrupt.
bool MirrorNotifyMiniport(bool bEnable, MirrorRecord& record);

// On enable a null record leaves the PDEV's as it is.
void SetPdevMirrorState(PDEV& pdev, bool bEnable, MirrorRecord* pRecord);
void StoreMirrorStartPairs(PDEV& pdev);
MirrorStartPair MirrorStartPairOf(const MirrorRecord& record, const MirrorEntry& entry);

// Until the engine has finished all that it was given and fetched all of its list.
void MirrorWaitIdle(MirrorRecord& record);
// False when the entries did not come free in time.
bool MirrorWaitFifo(MirrorRecord& record, ULONG cEntries);

bool IsBusMasterChannel(const PDEV& pdev);
bool MpSetMirrorRecord(PDEV& pdev, MirrorRecord* pRecord);

// Returns the bytes zeroed: 0 for a null pointer.
ULONG ZeroBytes(void* pv, ULONG cj);
