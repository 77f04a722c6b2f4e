// Transfers out of video memory into the graphics engine's bitmaps, always plain copies. The processor reads
// video memory slowly, so where it pays the chip first blits the pixels into a staging ring.
#pragma once

#include "gdi2d/transfer.h"

// The processor's copy into a bitmap of the screen's format. It waits for the chip where it must.
void CopyBitmapBits(SURFOBJ& soDst, const DeviceBitmapRecord& source, const RECTL& rclDst, POINTL ptlSrc);

// The same through the ring, if it can be.
void ReadNativeImage(const Transfer& transfer, const RECTL& rclDst, POINTL ptlSrc);

// Into 1 bpp, where the translation's background colour gives 1 and every other pixel 0: by the processor,
// and through the ring where it pays.
void ReadMonoImage(const Transfer& transfer, const RECTL& rclDst, POINTL ptlSrc);
void ReadMonoImageStaged(const Transfer& transfer, const RECTL& rclDst, POINTL ptlSrc);
