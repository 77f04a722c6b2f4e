#include "d3d/clear.h"

// TODO: clearing.

HRESULT Dp2Clear(D3DContext&, const D3DHAL_DP2CLEAR&, std::span<const RECTL>) {
    return {};
}
