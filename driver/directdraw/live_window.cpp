#include "directdraw/live_window.h"

#include <utility>

#include "core/pdev.h"

namespace {

// A whole frame of the larger video standard, and a pixel and a line to spare.
constexpr SIZEL kLiveWindowSize = {721, 577};

}  // namespace

// At the heap's end the buffer leaves the rest in one piece.
bool AllocLiveWindowBuffer(PDEV& pdev, ULONG iBuffer) {
    OffscreenSurface* const pSurface =
        AllocOffscreenSurface(pdev.offscreen.videoHeap, kLiveWindowSize, kDefaultAlignment,
                              placement::kPermanent | placement::kTopDown);
    if (pSurface) pdev.liveWindows.aBuffers[iBuffer].pSurface = pSurface;
    return pSurface != nullptr;
}

void FreeLiveWindowBuffer(PDEV& pdev, ULONG iBuffer) {
    FreeOffscreenSurface(std::exchange(pdev.liveWindows.aBuffers[iBuffer].pSurface, nullptr));
}
