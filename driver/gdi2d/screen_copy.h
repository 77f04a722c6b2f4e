// Transfers between two surfaces that the chip can reach, or within one.
#pragma once

#include "gdi2d/transfer.h"

// By their blocks, since a derived surface has a description of its own.
inline bool IsWithinOneSurface(const Transfer& transfer) {
    return transfer.target.Surface().pBlock == transfer.source.Surface().pBlock;
}

// Source and destination may overlap.
void CopyScreenToScreen(const Transfer& transfer, const RECTL& rclDst, POINTL ptlSrc);

// Leaves out the transparent colour. Source and destination must not overlap.
void TransparentCopyScreen(const Transfer& transfer, const RECTL& rclDst, POINTL ptlSrc);
