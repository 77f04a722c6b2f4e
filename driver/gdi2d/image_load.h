// Transfers from the graphics engine's bitmaps into video memory whose pixels travel in the channel itself.
#pragma once

#include "gdi2d/transfer.h"

// The chip expands the bits to the two colours of the vector.
void LoadMonoImage(const Transfer& transfer, const RECTL& rclDst, POINTL ptlSrc);

void LoadNativeImage(const Transfer& transfer, const RECTL& rclDst, POINTL ptlSrc);

// The processor converts these through the vector. They serve a board that has no staging ring.
void LoadImage4bpp(const Transfer& transfer, const RECTL& rclDst, POINTL ptlSrc);
void LoadImage8bpp(const Transfer& transfer, const RECTL& rclDst, POINTL ptlSrc);

// These leave out the transparent colour. The chip sees converted pixels only, so an index that has the same
// colour as the transparent one is left out too.
void TransparentLoadNative(const Transfer& transfer, const RECTL& rclDst, POINTL ptlSrc);
void TransparentLoad4bpp(const Transfer& transfer, const RECTL& rclDst, POINTL ptlSrc);
void TransparentLoad8bpp(const Transfer& transfer, const RECTL& rclDst, POINTL ptlSrc);
