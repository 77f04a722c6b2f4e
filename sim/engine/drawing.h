// Drawing as a program asks for it. A call is clipped to its target and goes to the driver when one of
// its surfaces hooks it; otherwise it is drawn in software. So the same call on a plain Bitmap gives the
// reference, and counts as no hand-back. Coordinates are the surface's own.
#pragma once

#include "sim/engine/brush.h"
#include "sim/engine/calls.h"
#include "sim/engine/clip.h"
#include "sim/engine/path.h"
#include "sim/engine/surface.h"
#include "sim/engine/text.h"
#include "sim/engine/translation.h"

namespace sim {

// The rectangle is also cut to what the source covers.
bool BitBlt(SURFOBJ& target, Blit call);
bool CopyBits(SURFOBJ& target, Copy call);

// These fail when the source rectangle is empty or leaves the source.
bool TransparentBlt(SURFOBJ& target, const KeyedCopy& call);
bool AlphaBlend(SURFOBJ& target, const Blend& call);

bool GradientFill(SURFOBJ& target, const Gradient& call);

// A line that the driver refuses comes to it again as a path.
bool LineTo(SURFOBJ& target, Line call);

bool StrokePath(SURFOBJ& target, Stroke call);
bool TextOut(SURFOBJ& target, Writing call);

// BitBlt with a solid brush.
bool FillRect(SURFOBJ& target, const RECTL& rect, Pixel color, const CLIPOBJ* clip = nullptr);

// CopyBits of a whole surface, translated as the two palettes need.
bool DrawImage(SURFOBJ& target, POINTL at, SURFOBJ& image, const CLIPOBJ* clip = nullptr);

// The pixels of any surface, or of a part of it, read by CopyBits.
Bitmap Snapshot(SURFOBJ& surface);
Bitmap Snapshot(SURFOBJ& surface, const RECTL& rect);

}  // namespace sim
