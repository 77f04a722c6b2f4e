#include "directdraw/live_window.h"

// TODO: place the buffer at the end of the video heap. Until then a head has none.
bool AllocLiveWindowBuffer(PDEV&, ULONG) {
    return false;
}

void FreeLiveWindowBuffer(PDEV&, ULONG) {}
