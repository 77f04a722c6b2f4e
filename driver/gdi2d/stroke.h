// Strokes a path segment by segment, for what the line unit cannot do from whole points alone: fractional
// ends and styles. Such a path is clipped by the processor. For the newer chips only.
#pragma once

#include "gdi2d/drawing_surface.h"
#include "gdi2d/line_unit.h"

// Moves the style state on. False, with nothing drawn, for a style that cannot be followed.
bool StrokePathStrips(const DrawingSurface& target, PATHOBJ* ppo, CLIPOBJ* pco, LINEATTRS& la, LinePen pen);
