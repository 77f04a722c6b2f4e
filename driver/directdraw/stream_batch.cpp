#include "directdraw/stream_batch.h"

ULONG StreamBatch::NextFence(std::initializer_list<DdSurfaceRecord*> surfaces) {
    // A fence of the old count must not reach the chip after the restart: every stamp would seem passed.
    if (CurrentFence() + kFenceStep == 0) Submit();

    const ULONG ulFence = AdvanceFence(pdev_);
    for (DdSurfaceRecord* const pRecord : surfaces) {
        if (pRecord) StampSurface(*pRecord, ulFence);
    }
    return ulFence;
}

void StreamBatch::EmptyFill() {
    Packet<Reg::TargetOrigin, Reg::XBounds, Reg::YAndHeight, Start(Reg::DrawControl)>(0, 0, 0, kFillControl);
}

void StreamBatch::NoOps(ULONG cPackets) {
    while (cPackets-- > 0) Packet<>();
}
