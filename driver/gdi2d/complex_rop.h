// Raster operations that read both a pattern and a source. The chip combines only two operands, so these
// are drawn in several passes through a temporary surface.
#pragma once

#include "gdi2d/generic_bitblt.h"

// Opens no drawing bracket: each pass has its own.
BOOL ComplexRopBlt(const BitBltCall& call);
