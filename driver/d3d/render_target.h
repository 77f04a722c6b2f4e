// The surfaces that a context draws into.
#pragma once

#include "d3d/surface_record.h"
#include "platform/d3d_commands.h"

struct D3DContext;

struct RenderTarget {
    DWORD dwRTHandle;
    DWORD dwZHandle;
    D3DSurfaceRecord* pRTRecord;  // null once the surface is destroyed; nothing is drawn then
    D3DSurfaceRecord* pZRecord;

    // Of the target as it was bound.
    DWORD dwRTWidth;
    DWORD dwRTRows;
    D3DSurfaceFormat dwRTFormat;
    DWORD dwRTBytesPerPixel;
    DWORD dwRTPitchTexels;
    ChannelMask red;
    ChannelMask green;
    ChannelMask blue;
    ChannelMask alpha;
};

HRESULT Dp2SetRenderTarget(D3DContext& ctx, const D3DHAL_DP2SETRENDERTARGET& handles);

// Null unless the handle names a surface that the chip can use in that role.
D3DSurfaceRecord* FindColorTarget(const D3DContext& ctx, DWORD dwHandle);
D3DSurfaceRecord* FindDepthTarget(const D3DContext& ctx, DWORD dwHandle);

// The viewport stays if the size does. Either record may be null.
void SetColorTarget(D3DContext& ctx, D3DSurfaceRecord* pRecord);
void SetDepthTarget(D3DContext& ctx, D3DSurfaceRecord* pRecord);
