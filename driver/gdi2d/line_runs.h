// Draws part of a line as runs of pixels that are horizontal, vertical or diagonal. The line unit has no
// rounding to do for those, so this serves for any line, however long, clipped or styled.
#pragma once

#include "gdi2d/diamond_rule.h"
#include "gdi2d/line_style.h"

class ChannelWriter;

// The line is framed rightwards, and the engine is set up for lines from points. The style, null for a
// solid line, stands at the line's start.
void DrawLineAsRuns(ChannelWriter& out, const FramedLine& line, PixelRange range, const LineStyle* pStyle);
