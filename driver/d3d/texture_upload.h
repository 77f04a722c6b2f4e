// Moves a rectangle between two surfaces: by the processor when either lies in system memory, else by the
// drawing engine.
#pragma once

#include "d3d/surface_record.h"

struct D3DContext;

// The rectangle is not empty and lies within both surfaces, whose pixels are of one size. Nothing happens if
// either has no memory.
void UploadRect(D3DContext& ctx, const D3DSurfaceRecord& src, POINTL ptlSrc, const D3DSurfaceRecord& dst,
                const RECTL& rclDst);
