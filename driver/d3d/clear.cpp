#include "d3d/clear.h"

#include "core/rect.h"
#include "d3d/ample_room.h"
#include "d3d/context.h"
#include "d3d/surface_format.h"
#include "directdraw/stream_batch.h"
#include "platform/x87.h"

namespace {

// Where the fills go: into the bound surfaces, or scaled up into the anti-aliasing buffer.
struct ClearPlace {
    DWORD dwColorOrigin;
    DWORD dwDepthOrigin;
    DWORD dwPitch;  // of both
    DWORD flAntiAlias;
};

// The value and the mask are those of one pixel.
struct SurfaceFill {
    const D3DSurfaceRecord& surface;
    DWORD dwOrigin;
    DWORD dwValue;
    DWORD dwMask;
};

ClearPlace PlaceOfClear(D3DContext& ctx) {
    auto [dwColor, dwDepth, dwPitch] = ctx.hw.adwTargetImage;
    const RenderTarget& target = ctx.target;
    if (!target.pRTRecord && target.pZRecord) dwPitch = target.pZRecord->dwPitchTexels;

    const DWORD flMode = RemapToAntiAliasBuffer(*ctx.pPDev, dwColor, dwDepth, dwPitch);
    if (flMode == 0 && GetAntiAliasMode(*ctx.pPDev) != 0)
        SetRenderState(ctx, D3DRENDERSTATE_ANTIALIAS, D3DANTIALIAS_NONE);
    return {dwColor, dwDepth, dwPitch, flMode};
}

DWORD PixelOf(const RenderTarget& target, D3DCOLOR color) {
    constexpr DWORD kFullLevel = 0xFF;
    DWORD dwPixel = 0;
    for (const ChannelMask& channel : {target.blue, target.green, target.red, target.alpha}) {
        dwPixel |= (channel.dwMask >> channel.dwShift) * (color & kFullLevel) / kFullLevel << channel.dwShift;
        color >>= 8;
    }
    return dwPixel;
}

// The fill repeats a pixel of two bytes or takes one of four. Nothing is queued for a target of another
// size, so it is not stamped either: no fence would come for it.
bool HasFillablePixels(const D3DSurfaceRecord& target) {
    return target.dwBytesPerPixel == 2 || target.dwBytesPerPixel == 4;
}

// The chip's depths run to 65535, which is the top half of this word.
[[gnu::noinline]] DWORD FixedDepth(const float& fDepth) {
    constexpr x87::Extended kScale = 65535.0L * 32768.0L;
    return static_cast<DWORD>(x87::RoundToLongLong(fDepth * kScale)) << 1;
}

SurfaceFill DepthFill(const D3DSurfaceRecord& surface, DWORD dwOrigin, const D3DHAL_DP2CLEAR& clear) {
    const DWORD dwDepth = FixedDepth(clear.dvFillDepth) >> (32 - surface.depth.dwBits);
    return {surface, dwOrigin,
            dwDepth << surface.depth.dwShift | (clear.dwFillStencil & surface.stencil.dwMask),
            (clear.dwFlags & D3DCLEAR_ZBUFFER ? surface.depth.dwMask : 0) |
                (clear.dwFlags & D3DCLEAR_STENCIL ? surface.stencil.dwMask : 0)};
}

// A z buffer is addressed by the target's pitch; where that is more than its own, it holds fewer rows.
RECTL FillableBounds(const D3DSurfaceRecord& surface, const ClearPlace& place) {
    RECTL rcl = BoundsOf(surface);
    if (!place.flAntiAlias && place.dwPitch > surface.dwPitchTexels)
        rcl.bottom = std::min<LONG>(rcl.bottom, surface.dwPitchTexels * surface.dwRows / place.dwPitch);
    return rcl;
}

RECTL ScaledForAntiAlias(const RECTL& rcl, DWORD flMode) {
    const auto scaled = [&](LONG l, DWORD flDoubling) {
        if (flMode & flDoubling) return 2 * l;
        return flMode & aa_mode::kOneAndAHalf ? l + l / 2 : l;
    };
    constexpr DWORD kDoublesX = aa_mode::kTwoByTwo | aa_mode::kTwoByOne;
    constexpr DWORD kDoublesY = aa_mode::kTwoByTwo;
    return {scaled(rcl.left, kDoublesX), scaled(rcl.top, kDoublesY), scaled(rcl.right, kDoublesX),
            scaled(rcl.bottom, kDoublesY)};
}

// The fills are not clipped by the chip: the rectangles are all that keeps them inside the surface.
void WriteFills(StreamWriter& stream, const SurfaceFill& fill, const ClearPlace& place,
                std::span<const RECTL> rects, ULONG ulFence) {
    const D3DSurfaceRecord& surface = fill.surface;
    const auto repeated = [&](DWORD dw) { return surface.dwBytesPerPixel == 2 ? PackHalves(dw, dw) : dw; };
    StampSurface(*surface.pDdSurface, ulFence);

    PacketCursor out = ReservePacketsAmply(stream, 2);
    out.Packet<Reg::TargetOrigin, Reg::PixelFormat, Reg::TargetPitch, Reg::PlaneMask>(
        fill.dwOrigin, EnginePixelFormat(surface), place.dwPitch, repeated(fill.dwMask));
    out.Packet<Reg::DrawControl, Reg::Foreground>(kFillControl | surface.dwTargetAlign,
                                                  repeated(fill.dwValue));

    const RECTL rclBounds = FillableBounds(surface, place);
    for (const RECTL& rclAsked : rects) {
        RECTL rcl;
        if (!IntersectRect(rclAsked, rclBounds, rcl)) continue;
        rcl = ScaledForAntiAlias(rcl, place.flAntiAlias);
        ReservePacketsAmply(stream, 1).Packet<Reg::Y, Reg::XLeft, Reg::XRight, Start(Reg::Length)>(
            rcl.top, rcl.left, rcl.right, Height(rcl));
    }
}

}  // namespace

HRESULT Dp2Clear(D3DContext& ctx, const D3DHAL_DP2CLEAR& clear, std::span<const RECTL> rects) {
    const x87::ControlWordGuard guard{x87::Rounding::TowardZero};
    const ULONG ulFence = AdvanceFence(*ctx.pPDev);
    const ClearPlace place = PlaceOfClear(ctx);
    const RenderTarget& target = ctx.target;
    StreamWriter out{*ctx.pCmdStream};

    if (target.pRTRecord && clear.dwFlags & D3DCLEAR_TARGET) {
        if (!HasFillablePixels(*target.pRTRecord)) return E_INVALIDARG;
        const DWORD dwPixel = PixelOf(target, clear.dwFillColor);
        WriteFills(out, {*target.pRTRecord, place.dwColorOrigin, dwPixel, kAllPlanes}, place, rects, ulFence);
    }
    const bool bDepth = target.pZRecord && clear.dwFlags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
    const bool bRefused = bDepth && !target.pZRecord->depth.dwMask;
    if (bDepth && !bRefused)
        WriteFills(out, DepthFill(*target.pZRecord, place.dwDepthOrigin, clear), place, rects, ulFence);

    WriteFencePacket(ReservePacketsAmply(out, 1), ulFence);
    out.Submit();
    ctx.hw.dwHwDirty |= HWDIRTY_TARGET | HWDIRTY_PIXEL;
    return bRefused ? E_INVALIDARG : DD_OK;
}
