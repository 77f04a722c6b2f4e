// The drawing engine's fills and same-size copies between DirectDraw surfaces. Each stamps the surfaces that
// it uses, and is false, with nothing written, when the engine cannot do it.
#pragma once

#include <optional>

#include "directdraw/surface_record.h"

bool FillSurfaceRect(DdSurfaceRecord& record, const RECTL& rcl, ULONG ulColor, ULONG ulPlaneMask);

// The two may be one surface, and the rectangles may overlap. Source pixels that equal the key are left out.
bool CopySurfaceRect(DdSurfaceRecord& src, const RECTL& rclSrc, DdSurfaceRecord& dst, POINTL ptlDst,
                     std::optional<ULONG> key, ULONG ulPlaneMask);

// All three planes, between surfaces of one size.
bool CopyYv12Surface(DdSurfaceRecord& src, DdSurfaceRecord& dst);
