// Transfers out of video memory into the graphics engine's bitmaps.
#pragma once

#include "platform/gdi.h"

// The processor's copy into a bitmap of the screen's format. It waits for the chip where it must.
void CopyBitmapBits(SURFOBJ& soDst, const DeviceBitmapRecord& source, const RECTL& rclDst, POINTL ptlSrc);
