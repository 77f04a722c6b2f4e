#include "d3d/render_target.h"

// TODO: binding the target and the z buffer.

HRESULT Dp2SetRenderTarget(D3DContext&, const D3DHAL_DP2SETRENDERTARGET&) {
    return {};
}
