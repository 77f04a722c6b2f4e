// The primary surface of a head as the graphics engine knows it, and what is made and released with it.
#pragma once

#include "platform/gdi.h"

struct DeviceBitmapRecord;

constexpr ULONG kScratchBytes = 16 * 1024;

struct PrimarySurface {
    HSURF hsurfScreen;    // the device surface
    HBITMAP hsurfBitmap;  // all of video memory, from the primary on, as a bitmap of the graphics engine
    DeviceBitmapRecord* pScreenRecord;
    CLIPOBJ* pClip;  // the whole screen
    BYTE* pScratch;  // kScratchBytes that any drawing call may use while it runs
};

// Records whether the head is showing its surface, and tells the miniport.
void SetSurfaceEnabled(PDEV& pdev, bool bEnabled);
