#include "display_config/mirror_copy.h"

#include <algorithm>

#include "core/channel.h"
#include "core/engine_owner.h"
#include "core/mp_call.h"
#include "core/mp_services.h"
#include "core/rect.h"
#include "directdraw/engine_blit.h"
#include "directdraw/second_start_queue.h"
#include "directdraw/stream_batch.h"
#include "platform/miniport_heads.h"

namespace {

constexpr ULONG kBlitDmaRoom = 240;

// The direct writes of a clear, less the one that starts it.
constexpr ULONG kClearWrites = 7;
constexpr ULONG kFifoPolls = 1'000'000;

// Reg::Status: the engine has fetched its whole list and carries out nothing from it.
constexpr ULONG kBusyMask = status::kFetchAtEnd | status::kTrapPending;
constexpr ULONG kIdleStatus = status::kFetchAtEnd;

BlitFilter FilterOf(const MirrorOperation& operation) {
    if (!(operation.fl & mirror_blit::kGivenFilter)) return BlitFilter::Automatic;
    switch (operation.ulFilter) {
        case mirror_filter::kAutomatic: return BlitFilter::Automatic;
        case mirror_filter::kBilinear: return BlitFilter::Bilinear;
        case mirror_filter::kAveraging: return BlitFilter::Averaging;
        default: return BlitFilter::Nearest;
    }
}

BlitParams ParamsOf(const MirrorOperation& operation) {
    BlitParams params{.filter = FilterOf(operation)};
    if (operation.fl & mirror_blit::kFence) params.fl |= blit::kFence;
    if (operation.fl & mirror_blit::kLoadPalette) params.fl |= blit::kLoadPalette;
    if (operation.fl & mirror_blit::kHalfStepRight) params.fl |= blit::kHalfStepRight;
    return params;
}

SecondCrtcStart StartOf(const MirrorStartPair& pair) {
    return {second_start::kBothFields, {pair.ulFirst, pair.ulOther}};
}

bool IsEngineAtEnd(const PDEV& pdev) {
    return (ReadReg(pdev.pRegisters, Reg::Status) & kBusyMask) == kIdleStatus;
}

}  // namespace

bool MirrorBlitRect(MirrorRecord& record, const MirrorEntry& source, const MirrorEntry& target,
                    const MirrorOperation& operation) {
    const BlitSource src{source.ulChipAddress, static_cast<LONG>(source.ulPitch), source.ulBitsPerPixel,
                         TextureFormat{source.ulFormat}, source.rclCopied};
    const BlitTarget dst{target.ulChipAddress, static_cast<LONG>(target.ulPitch), target.ulBitsPerPixel,
                         target.rclCopied, target.rclCopied};
    return DdEngineBlit(*record.ppdev, src, dst, ParamsOf(operation));
}

// A band keeps its last column, except that the last band of an uneven division ends at the rectangle's
// right edge, which lies beyond it. The blit takes an edge, so each band reaches one column past its last
// one, and no further than the rectangle that the bands were cut from.
void MirrorBlitBands(MirrorRecord& record, MirrorEntry& entry, const MirrorOperation& operation) {
    const RECTL rclWhole = entry.rclCopied;
    const LONG xEdge = record.aRing[0].rclCopied.right;
    for (ULONG i = 0; i < record.cBands && i < kMirrorBandLimit; ++i) {
        entry.rclCopied.left = record.aBands[i].xFirst;
        entry.rclCopied.right = std::min(record.aBands[i].xLast + 1, xEdge);
        MirrorBlitRect(record, entry, entry, operation);
    }
    entry.rclCopied = rclWhole;
}

// The copy's bounds are inclusive, so its last column is the width's last.
bool MirrorBlitDma(MirrorRecord& record, const MirrorEntry& source, const MirrorEntry& target) {
    PDEV& pdev = *record.ppdev;
    const RECTL& rclTarget = target.rclCopied;
    const LONG cx = Width(rclTarget);
    const LONG cy = Height(rclTarget);
    const std::optional<ULONG> ulFormat = TargetPixelFormat(target.ulBitsPerPixel);
    if (!HasDirectDrawStream(pdev) || cx <= 0 || cy <= 0 || !ulFormat) return false;

    const ULONG ulStart = source.rclCopied.top * source.ulPitch + source.rclCopied.left;
    StreamBatch out{pdev, kBlitDmaRoom};
    out.Packet<Reg::SourceOrigin, Reg::TargetOrigin, Reg::TargetPitch, Reg::PixelFormat>(
        source.ulChipAddress, target.ulChipAddress, target.ulPitch, *ulFormat);
    out.Packet<Reg::SourcePitch, Reg::Direction, Reg::XBounds, Reg::DrawControl>(
        source.ulPitch, 0, PackHalves(rclTarget.left + cx - 1, rclTarget.left), kCopyControl);
    out.Packet<Reg::YAndHeight, Reg::SourceStart, Start(Reg::SourceEnd)>(PackHalves(rclTarget.top, cy),
                                                                         ulStart, ulStart + cx - 1);
    return true;
}

// Written straight to the registers, since the buffer may be cleared before any stream exists.
bool ClearMirrorBuffer(MirrorRecord* pRecord, const MirrorEntry* pEntry) {
    if (!pRecord || !pRecord->ppdev || !pEntry || pEntry->ulPitch == 0 || pEntry->ulHeight == 0) return false;
    const std::optional<ULONG> ulFormat = TargetPixelFormat(pEntry->ulBitsPerPixel);
    if (!ulFormat) return false;

    MirrorRecord& record = *pRecord;
    RegisterWindow* const pRegisters = record.ppdev->pRegisters;
    MirrorReleaseEngine(record);
    MirrorWaitIdle(record);
    MirrorWaitFifo(record, kClearWrites);  // the writes wait in the bus when the FIFO is stuck
    WriteReg(pRegisters, Reg::TargetPitch, pEntry->ulPitch);
    WriteReg(pRegisters, Reg::TargetOrigin, pEntry->ulChipAddress);
    WriteReg(pRegisters, Reg::PixelFormat, *ulFormat);
    WriteReg(pRegisters, Reg::DrawControl, kFillControl);
    WriteReg(pRegisters, Reg::Foreground, 0);
    WriteReg(pRegisters, Reg::XBounds, PackHalves(pEntry->ulPitch, 0));
    WriteReg(pRegisters, Start(Reg::YAndHeight), PackHalves(0, pEntry->ulHeight));
    return true;
}

void ShowMirrorBuffer(MirrorRecord& record, const MirrorEntry& entry) {
    PDEV& pdev = *record.ppdev;
    const SecondCrtcStart start = StartOf(MirrorStartPairOf(record, entry));
    if (IsBusMasterChannel(pdev)) return QueueSecondCrtcStart(pdev, start);
    SettleEngine(pdev);
    WriteSecondCrtcStartSynced(pdev, start);
}

// While the engine still draws, the start waits behind the drawing in the channel.
bool MirrorPresentBuffer(PDEV& pdev) {
    const MirrorRecord* const pRecord = pdev.pMirrorState;
    if (!pRecord) return true;
    if (pdev.pAdapterShared->flip.dwFlipPending2 & flip_pending::kAny) return false;

    const SecondCrtcStart start = StartOf(pdev.aMirrorStarts[pRecord->iRing]);
    if (pdev.d3d.pBlock->settings.bBusMasterChannel && !IsEngineAtEnd(pdev)) {
        QueueSecondCrtcStart(pdev, start);
    } else {
        WriteSecondCrtcStartSynced(pdev, start);
    }
    return true;
}

void MirrorAcquireEngine(MirrorRecord& record) {
    PDEV& pdev = *record.ppdev;
    if (pdev.pAdapterShared->engineOwner != EngineOwner::Gdi) SwitchEngineOwner(pdev, EngineOwner::Gdi);
}

void MirrorReleaseEngine(MirrorRecord& record) {
    SetEngineOwner(*record.ppdev, EngineOwner::None);
}

bool MirrorNotifyMiniport(bool bEnable, MirrorRecord& record) {
    PDEV& pdev = *record.ppdev;
    if (!pdev.options.bVsyncIrq) return false;
    if (!bEnable) return MpSetMirrorRecord(pdev, nullptr);
    EnableVsyncInterrupt(pdev);
    return MpSetMirrorRecord(pdev, &record);
}

void SetPdevMirrorState(PDEV& pdev, bool bEnable, MirrorRecord* pRecord) {
    if (!bEnable) {
        pdev.pMirrorState = nullptr;
    } else if (pRecord) {
        pdev.pMirrorState = pRecord;
    }
}

void StoreMirrorStartPairs(PDEV& pdev) {
    const MirrorRecord& record = *pdev.pMirrorState;
    for (ULONG i = 0; i < record.cRing && i < kMirrorRingSize; ++i) {
        const MirrorEntry& buffer = record.aRing[i];
        if (buffer.ulChipAddress != kNoMirrorAddress)
            pdev.aMirrorStarts[i] = MirrorStartPairOf(record, buffer);
    }
}

// A field starts one whole line further on, whatever the depth.
MirrorStartPair MirrorStartPairOf(const MirrorRecord& record, const MirrorEntry& entry) {
    const ULONG ulFirstLine = entry.ulChipAddress;
    const ULONG ulSecondLine = ulFirstLine + BytesPerPixel(entry.ulBitsPerPixel) * entry.ulPitch;
    if (record.bSwapFields) return {ulSecondLine, ulFirstLine};
    return {ulFirstLine, ulSecondLine};
}

void MirrorWaitIdle(MirrorRecord& record) {
    PDEV& pdev = *record.ppdev;
    SpinUntil([&] { return IsEngineAtEnd(pdev); });
    SettleEngine(pdev);
}

// The count is read twice, since the first read may still see the entries of a write in flight.
bool MirrorWaitFifo(MirrorRecord& record, ULONG cEntries) {
    RegisterWindow* const pRegisters = record.ppdev->pRegisters;
    for (ULONG i = 0; i < kFifoPolls; ++i) {
        ReadReg(pRegisters, Reg::FifoStatus);
        if ((ReadReg(pRegisters, Reg::FifoStatus) & fifo::kFreeEntries) >= cEntries) return true;
        SpinPause();
    }
    return false;
}

bool IsBusMasterChannel(const PDEV& pdev) {
    return HasBusMasterChannel(*pdev.pAdapterShared);
}

bool MpSetMirrorRecord(PDEV& pdev, MirrorRecord* pRecord) {
    return MpCall<ioctl::SetMirrorRecord>(pdev.hDriver, pRecord);
}

ULONG ZeroBytes(void* pv, ULONG cj) {
    if (!pv || cj == 0) return 0;
    ULONG* pul = static_cast<ULONG*>(pv);
    for (ULONG i = 0; i < cj / sizeof(ULONG); ++i) *pul++ = 0;
    BYTE* pj = reinterpret_cast<BYTE*>(pul);
    for (ULONG i = 0; i < cj % sizeof(ULONG); ++i) *pj++ = 0;
    return cj;
}
