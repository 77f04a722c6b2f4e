// The live-window buffers: surfaces of a video frame's size that are kept at the end of video memory,
// for a capture tool to get as device bitmaps.
#pragma once

#include "platform/types.h"

struct OffscreenSurface;
struct PDEV;

struct LiveWindowBuffer {
    OffscreenSurface* pSurface;
    SIZEL sizlRequested;  // the next device bitmap of this size gets the buffer
    bool bInUse;
};

struct LiveWindows {
    LiveWindowBuffer aBuffers[2];
};

bool AllocLiveWindowBuffer(PDEV& pdev, ULONG iBuffer);
void FreeLiveWindowBuffer(PDEV& pdev, ULONG iBuffer);
