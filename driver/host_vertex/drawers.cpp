#include "host_vertex/drawers.h"

// TODO: the drawers.

void SwTnLDrawPrimitives(D3DContext&, PrimitiveKind, const SwTnLInput&) {}

void SwTnLDrawPoints(D3DContext&, std::span<const D3DHAL_DP2POINTS>, const BYTE*, ULONG) {}
