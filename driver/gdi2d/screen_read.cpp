#include "gdi2d/screen_read.h"

#include <cstring>

#include "core/pdev.h"
#include "core/rect.h"

void CopyBitmapBits(SURFOBJ& soDst, const DeviceBitmapRecord& source, const RECTL& rclDst, POINTL ptlSrc) {
    if (IsRectEmpty(rclDst)) return;
    PDEV& pdev = *source.ppdev;
    const OffscreenSurface& surface = *source.pSurface;
    const LONG cjPixel = pdev.mode.cjPixel;

    const BYTE* pjSrc = BitsForReading(pdev, surface) + ptlSrc.y * surface.lStride + ptlSrc.x * cjPixel;
    BYTE* pjDst = static_cast<BYTE*>(soDst.pvScan0) + rclDst.top * soDst.lDelta + rclDst.left * cjPixel;
    for (LONG y = 0; y < Height(rclDst); ++y) {
        std::memcpy(pjDst + y * soDst.lDelta, pjSrc + y * surface.lStride, Width(rclDst) * cjPixel);
    }
}
