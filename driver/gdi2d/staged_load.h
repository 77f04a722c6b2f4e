// Transfers into video memory of images that the processor has to convert. It writes them into the staging
// ring, from where the chip blits them, or, when there is very little, straight into the surface.
#pragma once

#include "gdi2d/transfer.h"

bool HasLoadRing(const PDEV& pdev);

// For sources of 4 and 8 bpp with a colour vector and, when there is a ring and a converter, of 24 bpp.
void LoadTranslatedImage(const Transfer& transfer, const RECTL& rclDst, POINTL ptlSrc);

// A plain copy of one line, from a source of 8 bpp with a colour vector.
void UploadScanLine8bpp(const Transfer& transfer, const RECTL& rclDst, POINTL ptlSrc);
