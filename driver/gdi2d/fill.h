// Fills of one rectangle on the drawing engine: solid, or with an 8 x 8 pattern of two or of many colours.
// The rectangle is not empty and lies on the target, which is a device surface.
#pragma once

#include "gdi2d/drawing_surface.h"
#include "gdi2d/raster_op.h"

struct RealizedBrush;

// A copy asks for linear writes, which the target's mask may take out again.
constexpr ULONG FillRopControl(Rop3 rop3) {
    return RopControl(PatternTruthTable(rop3)) | (rop3 == kRop3Pattern ? draw::kLinearWrite : 0);
}

constexpr ULONG SolidFillControl(Rop3 rop3) {
    return draw::kSolidRectangle | draw::kNoClip | FillRopControl(rop3);
}

// These two are a whole drawing call, with a bracket of their own.
void FastFillSolid(const DrawingSurface& target, const RECTL& rcl, ULONG ulControl, ULONG ulColor);
void FastFillNoBrush(const DrawingSurface& target, const RECTL& rcl, ULONG ulControl);

// These run inside their caller's bracket. A null brush origin is (0, 0).
void FillRectSolid(const DrawingSurface& target, const RECTL& rcl, Rop3 rop3, ULONG ulColor);
void FillRectMonoPattern(const DrawingSurface& target, const RECTL& rcl, Rop3 rop3, RealizedBrush& brush,
                         const POINTL* pptlBrush);
void FillRectColorPattern(const DrawingSurface& target, const RECTL& rcl, Rop3 rop3, RealizedBrush& brush,
                          const POINTL* pptlBrush);
