#include "d3d/render_target.h"

#include "d3d/context.h"

// TODO: the checks of both surfaces, their description and their register images.

HRESULT Dp2SetRenderTarget(D3DContext& ctx, const D3DHAL_DP2SETRENDERTARGET& handles) {
    D3DSurfaceRecord* const pTarget = ctx.FindSurface(handles.hRenderTarget);
    if (!pTarget || !pTarget->pDdSurface) return E_INVALIDARG;
    ctx.target.dwRTHandle = handles.hRenderTarget;
    ctx.target.dwZHandle = handles.hZBuffer;
    ctx.target.pRTRecord = pTarget;
    ctx.target.pZRecord = ctx.FindSurface(handles.hZBuffer);
    return DD_OK;
}
