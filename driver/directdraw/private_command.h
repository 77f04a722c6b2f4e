// ZLM0 surfaces: blocks of a client's memory through which the driver's own components send it commands.
// A block opens one of a few private interfaces; afterwards the surface serves that interface: a colour table
// for blits, overlay tracking, blit requests and a reply from the board's shared information.
#pragma once

#include "platform/ddraw_callbacks.h"

struct ToolEventRecord;

// What the client that tracks the overlay has given, and what the overlay last showed it.
struct OverlayTracker {
    const ToolEventRecord* pEvent;  // the client's, on the PDEV's list of tool events; null for none
    ULONG ulTimeStamp;              // of the last notification: the low half of the performance counter

    RECTL rclTrack;  // the client's window, which the overlay may be scaled to fill
    bool bTrackValid;

    // The rectangles of the last overlay update, in desktop coordinates, as DirectDraw gave them.
    RECTL rclDest;
    RECTL rclBounds;
    RECTL rclClipped;
    RECTL rclSource;
};

// The runtime is left to supply the block.
bool CreatePrivateCommandSurface(PDEV& pdev, DD_SURFACE_LOCAL& surface);

// Lets go of the client that tracks the overlay through this surface, if there is one.
void ForgetTrackerOnDestroy(PDEV& pdev, const DD_SURFACE_LOCAL& surface);

// What the Lock, Unlock and Blt callbacks do for such a surface. Each gives the callback's result.
DWORD LockPrivateCommandSurface(DD_LOCKDATA& data);
DWORD ProcessPrivateCommand(PDEV& pdev, DD_UNLOCKDATA& data);
DWORD PrivateBltHook(PDEV& pdev, DD_BLTDATA& data);

// For the overlay update. When the clipped destination lies inside the tracking client's window and the
// source is the crop that it implies, the overlay is scaled as if it filled that window: the destination
// becomes the window and the source the whole surface. True when the rectangles were replaced.
bool AdjustTrackedRect(PDEV& pdev, RECTL& rclDest, const RECTL& rclBounds, const RECTL& rclClipped,
                       RECTL& rclSource);

// Stamps the time and wakes the tracking client, if there is one.
void NotifyOverlayTracker(PDEV& pdev);

// A tool takes its event back: the tracker must not signal it any more.
void ForgetTrackedEvent(PDEV& pdev, const ToolEventRecord& record);
