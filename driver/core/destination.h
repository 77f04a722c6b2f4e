// What precedes the packets of a drawing operation: the engine's destination, and its clip limits.
#pragma once

#include "core/channel_writer.h"
#include "core/fence.h"
#include "core/offscreen_surface.h"

// Costs a packet only when the destination or the source has changed. Both stay marked as in use by the
// engine until the next change.
inline void SetDestination(PDEV& pdev, OffscreenSurface& target, const OffscreenSurface* pSource = nullptr) {
    const AdapterShared& shared = *pdev.pAdapterShared;
    HeapBlock* pSourceBlock = pSource ? pSource->pBlock : nullptr;
    if (target.pBlock->ulGeneration != shared.ulDestinationId || pSourceBlock != shared.pLastSource) {
        EmitSurfacePacket(pdev, target, pSourceBlock);
    }
}

// For whoever loads the destination registers by other means.
inline void ForgetDestination(PDEV& pdev) {
    pdev.pAdapterShared->ulDestinationId = kNoDestination;
}

inline void WriteClipPacket(ChannelWriter& out, const OffscreenSurface& target, const RECTL& rcl) {
    out.Packet<Reg::ClipLeft, Reg::ClipRight, Reg::ClipTop, Reg::ClipBottom>(
        rcl.left, rcl.right - 1, rcl.top * target.cPitch, (rcl.bottom - 1) * target.cPitch);
}

// Opens the clip rectangle to all of video memory, for an operation that cannot turn clipping off.
inline void WriteLimitsPacket(PDEV& pdev) {
    ChannelWriter{pdev}.Packet<Reg::ClipX, Reg::ClipTop, Reg::ClipBottom>(
        PackHalves(pdev.mode.ulClipRightLimit, 0), 0, pdev.mode.ulClipBottomLimit);
}
