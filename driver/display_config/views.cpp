#include "display_config/views.h"

#include <bit>

#include "core/pdev.h"
#include "core/stream_writer.h"
#include "directdraw/dd_stream.h"
#include "directdraw/engine_access.h"
#include "directdraw/texture_axis.h"

namespace {

// An edge of a view as so many halves and wholes of the desktop's width and height, each half rounded down.
struct Edge {
    LONG cHalfWidths;
    LONG cWidths;
    LONG cHalfHeights;
    LONG cHeights;
};

struct ViewPlan {
    Edge aSource[4];  // left, top, right, bottom
    Edge aTarget[4];
};

struct LayoutPlan {
    FLONG flLayout;
    ULONG cViews;
    ViewPlan aViews[kViewCount];
};

constexpr Edge k0{0, 0, 0, 0};
constexpr Edge kHalfW{1, 0, 0, 0};
constexpr Edge kEvenW{2, 0, 0, 0};
constexpr Edge kW{0, 1, 0, 0};
constexpr Edge k2W{0, 2, 0, 0};
constexpr Edge kHalfH{0, 0, 1, 0};
constexpr Edge kH{0, 0, 0, 1};
constexpr Edge k2H{0, 0, 0, 2};

// By ViewLayout. A view turned by a quarter is as wide as it was high. Side by side, both views are as wide
// as the turned surface is high, so an odd desktop's last column is in neither.
constexpr LayoutPlan kLayoutPlans[] = {
    {view_layout::kSingle, 1, {{{k0, k0, kW, kH}, {k0, k0, kH, kW}}}},
    {view_layout::kSideBySide,
     2,
     {{{k0, k0, kHalfW, kH}, {k0, k0, kH, kHalfW}}, {{kHalfW, k0, kEvenW, kH}, {kH, k0, k2H, kHalfW}}}},
    {view_layout::kStacked,
     2,
     {{{k0, k0, kW, kHalfH}, {k0, k0, kHalfH, kW}}, {{k0, kHalfH, kW, kH}, {k0, kW, kHalfH, k2W}}}},
    {view_layout::kSideBySideToStacked,
     2,
     {{{k0, k0, kHalfW, kH}, {k0, k0, kH, kHalfW}}, {{kHalfW, k0, kW, kH}, {k0, kHalfW, kH, kW}}}},
};

constexpr ULONG kBandLines = 128;
constexpr ULONG kBandDwords = 35;
constexpr ULONG kBandRoom = 560;  // left in a chunk before a band, or the band goes into the next one

// The texture unit fetches from 32-byte lines, and the engine writes from 64-byte ones.
constexpr ULONG kSourceAlignment = 32;
constexpr ULONG kTargetAlignment = 64;

// PrimaryViews::ulFilter.
constexpr ULONG kByteFilter = 7;
constexpr ULONG kColorFilter = 6;
constexpr ULONG kOtherAlphaFilter = 1;

constexpr ULONG kViewCopyControl = draw::kTexturedFill | draw::kInterpolated | draw::kUprightEdges |
                                   draw::kIgnoreDirection | draw::kNoClip | draw::Rop(kRopCopy);

// The format code of a view's descriptor. There is none at 24 bits a pixel.
constexpr ULONG DescriptorFormat(ULONG cBitsPerPixel) {
    switch (cBitsPerPixel) {
        case 8: return static_cast<ULONG>(TextureFormat::TableIndex);
        case 15: return static_cast<ULONG>(TextureFormat::Rgb555);
        case 16: return static_cast<ULONG>(TextureFormat::Rgb565);
        case 32: return static_cast<ULONG>(TextureFormat::Argb8888);
        default: return 0;
    }
}

// The copy reads palette indices as plain bytes, whatever the descriptor says.
constexpr TextureFormat CopyFormat(ULONG cBitsPerPixel) {
    switch (cBitsPerPixel) {
        case 8: return TextureFormat::Byte;
        case 15: return TextureFormat::Rgb555;
        case 16: return TextureFormat::Rgb565;
        default: return TextureFormat::Argb8888;
    }
}

constexpr LONG Place(Edge edge, SIZEL sizl) {
    return edge.cHalfWidths * (sizl.cx / 2) + edge.cWidths * sizl.cx + edge.cHalfHeights * (sizl.cy / 2) +
           edge.cHeights * sizl.cy;
}

constexpr RECTL Place(const Edge (&aEdges)[4], SIZEL sizl) {
    return {Place(aEdges[0], sizl), Place(aEdges[1], sizl), Place(aEdges[2], sizl), Place(aEdges[3], sizl)};
}

ViewSurface DescribeView(const PDEV& pdev, const OffscreenSurface& surface, const RECTL& rcl) {
    const DisplayMode& mode = pdev.mode;
    const SIZEL sizl = SizeOf(rcl);
    return {.ulOrigin = surface.ulOrigin + (rcl.top * surface.cPitch + rcl.left) * mode.cjPixel,
            .cx = sizl.cx,
            .cy = sizl.cy,
            .cPitch = static_cast<LONG>(surface.cPitch),
            .cBitsPerPixel = mode.cBitsPerPixel,
            .ulFormat = DescriptorFormat(mode.cBitsPerPixel),
            .rclBounds = RectAt({}, sizl),
            .rclClip = RectAt({}, sizl)};
}

// False for what the copy cannot turn: a pitch or a view beyond the largest texture, or a turned
// desktop wider than the surface that holds it.
bool LayOutViews(PDEV& pdev) {
    PrimaryViews& views = pdev.views;
    const OffscreenSurface& primary = *pdev.offscreen.pScreen;
    const OffscreenSurface& second = *pdev.offscreen.pSecond;
    const LayoutPlan& plan = kLayoutPlans[static_cast<ULONG>(views.layout)];
    if (!FindTargetFormat(pdev.mode.cBitsPerPixel) || primary.cPitch > kMaxTextureSize) return false;

    views.flLayout = plan.flLayout;
    for (ULONG i = 0; i < kViewCount; ++i) {
        View& view = views.aViews[i];
        if (i >= plan.cViews) {
            view.source.ulOrigin = view.target.ulOrigin = kNoView;
            continue;
        }
        view.rclSource = Place(plan.aViews[i].aSource, pdev.mode.sizlScreen);
        view.rclTarget = Place(plan.aViews[i].aTarget, pdev.mode.sizlScreen);
        if (Height(view.rclSource) > static_cast<LONG>(kMaxTextureSize) ||
            view.rclTarget.right > static_cast<LONG>(second.cPitch)) {
            return false;
        }
        view.source = DescribeView(pdev, primary, view.rclSource);
        view.target = DescribeView(pdev, second, view.rclTarget);
        view.bPivoted = pdev.options.abClockwisePivot[i];
        views.flLayout |= view.bPivoted ? view_layout::kSomePivoted : view_layout::kSomeUnpivoted;
    }

    // A glyph keeps one turned copy for each way that a view turns, the pivoted one first.
    const bool bSomePivoted = views.flLayout & view_layout::kSomePivoted;
    views.cTurnedGlyphs = std::popcount(views.flLayout & view_layout::kTurns);
    views.abGlyphsPivoted[0] = bSomePivoted;
    views.abGlyphsPivoted[1] = false;
    for (View& view : views.aViews) view.iTurnedGlyphs = !view.bPivoted && bSomePivoted ? 1 : 0;

    views.ulFilter = pdev.mode.cBitsPerPixel == 8 ? kByteFilter : kColorFilter;
    views.flPending = 0;
    return true;
}

// By its block, since a surface derived from the primary has a description of its own.
bool IsPrimary(const PDEV& pdev, const OffscreenSurface& surface) {
    return surface.pBlock == pdev.offscreen.pScreen->pBlock;
}

bool IsPrimary(const PDEV& pdev, const SURFOBJ* pso) {
    const DeviceBitmapRecord* const pBitmap = pso ? pso->dhsurf : nullptr;
    return pBitmap && !IsEvicted(*pBitmap) && IsPrimary(pdev, *pBitmap->pSurface);
}

// Without a rectangle the call may have drawn anywhere in its clip, and the bounds of a trivial clip need
// not say where that is.
RECTL ChangedRect(const PDEV& pdev, const CLIPOBJ* pco, const RECTL* prcl) {
    if (!prcl)
        return pco && pco->iDComplexity != DC_TRIVIAL ? pco->rclBounds : RectAt({}, pdev.mode.sizlScreen);
    RECTL rcl = *prcl;
    if (pco && pco->iDComplexity != DC_TRIVIAL && !IntersectRect(*prcl, pco->rclBounds, rcl)) return {};
    return rcl;
}

// The engine reads and writes from aligned addresses; what the rounding takes off the address goes onto
// the rectangle.
ULONG AlignOrigin(ULONG ulOrigin, ULONG cjAlignment, ULONG cjPixel, RECTL& rcl) {
    const ULONG cjOver = ulOrigin % cjAlignment;
    rcl = OffsetRect(rcl, static_cast<LONG>(cjOver / cjPixel), 0);
    return ulOrigin - cjOver;
}

constexpr ULONG ViewCopyBlend(ULONG ulFilter) {
    const bool bAlpha = ulFilter == kOtherAlphaFilter || ulFilter == kColorFilter || ulFilter == kByteFilter;
    return blend::kReplace | (bAlpha ? blend::kAlphaChannel : 0);
}

void WriteBand(PacketCursor& out, const PDEV& pdev, ULONG ulSourceOrigin, const ViewSurface& source,
               const RECTL& rclSource, ULONG ulTargetOrigin, const ViewSurface& target,
               const RECTL& rclTarget, bool bPivoted) {
    const ULONG ulFilter = pdev.views.ulFilter;
    const ULONG ulTargetFormat = FindTargetFormat(target.cBitsPerPixel)->ulPixelFormat |
                                 (ulFilter == kByteFilter ? kFromByteTexels : 0);

    // Along a line of the target the copy walks down a column of the source, and across one when it is
    // pivoted. Either way one of the two runs backwards.
    const TextureAxis u{static_cast<ULONG>(source.cPitch), rclSource.left, rclSource.right, Height(rclTarget),
                        bPivoted};
    const TextureAxis v{static_cast<ULONG>(rclSource.bottom), rclSource.top, rclSource.bottom,
                        Width(rclTarget), !bPivoted};
    const ULONG ulPitchSizeWord = ScaledTextureSizeWord(source.cPitch, u.ulSizeClass);

    out.Packet<Reg::TargetOrigin, Reg::PixelFormat, Reg::TextureOrigin, Reg::TextureControl>(
        ulTargetOrigin, ulTargetFormat, ulSourceOrigin,
        BlitTextureControl(CopyFormat(source.cBitsPerPixel), source.cPitch));
    out.Packet<Reg::TextureWidth, Reg::TextureUPerPixel, Reg::TextureUStart, Reg::TextureHeight>(
        ulPitchSizeWord, 0, u.ulStart, v.ulSizeWord);
    out.Packet<Reg::TextureVPerLine, Reg::TextureVStart, Reg::TextureUPerLine, Reg::TextureVPerPixel>(
        0, v.ulStart, u.ulStep, v.ulStep);
    out.Packet<Reg::TextureDivisorPerPixel, Reg::TextureDivisorPerLine, Reg::TextureDivisorStart,
               Reg::TargetPitch>(0, 0, kFlatTextureDivisor, target.cPitch);
    out.Packet<Reg::XBounds, Reg::Length, Reg::Y, Reg::TextureFilter>(XWord(rclTarget), Height(rclTarget),
                                                                      rclTarget.top, FilterWord(0));
    out.Packet<Reg::TextureKeyLow, Reg::TextureKeyHigh, Reg::Blend, Start(Reg::DrawControl)>(
        kNoTextureKey, kNoTextureKey, ViewCopyBlend(ulFilter), kViewCopyControl);
    // The drawing code finds its own target as it left it.
    out.Packet<Reg::Blend, Reg::TargetOrigin, Reg::PixelFormat>(
        blend::kReplace, pdev.offscreen.pScreen->ulOrigin, pdev.mode.ulPixelFormat);
}

}  // namespace

bool DrawsIntoViews(const PDEV& pdev, const OffscreenSurface& surface) {
    return pdev.flState & state::kSplitViews && IsPrimary(pdev, surface);
}

bool SetupPrimaryViews(PDEV& pdev) {
    if (!pdev.views.bOn) return true;

    // The OpenGL client would draw into the primary behind the views' back.
    pdev.identity.bOpenGL = false;
    if (!LayOutViews(pdev) || !OpenDdStream(pdev)) return false;
    pdev.flState |= state::kSplitViews;
    return true;
}

void FreePrimaryViews(PDEV& pdev) {
    if (!(pdev.flState & state::kSplitViews)) return;
    CloseDdStream(pdev);
    pdev.flState &= ~state::kSplitViews;
    pdev.views.flPending = 0;
}

void RecordViewDirtyRect(const SURFOBJ* pso, PDEV& pdev, const CLIPOBJ* pco, const RECTL* prcl) {
    PrimaryViews& views = pdev.views;
    views.flPending &= ~view_pending::kDrawing;
    if (!IsPrimary(pdev, pso)) return;

    views.rclDrawing = ChangedRect(pdev, pco, prcl);
    if (!IsRectEmpty(views.rclDrawing)) views.flPending |= view_pending::kDrawing;
}

void FlushViewDirtyRect(PDEV& pdev) {
    PrimaryViews& views = pdev.views;
    if (!(pdev.flState & state::kSplitViews) || !(views.flPending & view_pending::kDrawing)) return;
    CopyViewRect(pdev, views.rclDrawing);
    views.flPending &= ~view_pending::kDrawing;
}

void FlushPointerViewDirtyRect(PDEV& pdev) {
    PrimaryViews& views = pdev.views;
    if (!(pdev.flState & state::kSplitViews) || !(views.flPending & view_pending::kPointer)) return;
    CopyViewRect(pdev, views.rclPointer);
    views.flPending &= ~view_pending::kPointer;
}

void CopyViewRect(PDEV& pdev, const RECTL& rcl) {
    ForEachView(pdev.views, [&](const View& view) {
        RECTL rclPart;
        if (!ViewPart(view, rcl, rclPart)) return;
        for (LONG y = rclPart.top; y < rclPart.bottom; y += kBandLines) {
            const RECTL rclBand{rclPart.left, y, rclPart.right,
                                std::min<LONG>(y + kBandLines, rclPart.bottom)};
            TexturedViewCopy(pdev, view.source, rclBand, view.target, TurnedRect(view, rclBand),
                             view.bPivoted);
        }
    });
}

ULONG TexturedViewCopy(PDEV& pdev, const ViewSurface& source, RECTL rclSource, const ViewSurface& target,
                       RECTL rclTarget, bool bPivoted, ULONG* pulOut) {
    const ULONG cjPixel = pdev.mode.cjPixel;
    const ULONG ulSourceOrigin = AlignOrigin(source.ulOrigin, kSourceAlignment, cjPixel, rclSource);
    const ULONG ulTargetOrigin = AlignOrigin(target.ulOrigin, kTargetAlignment, cjPixel, rclTarget);
    if (IsRectEmpty(rclSource) || IsRectEmpty(rclTarget)) return 0;

    if (pulOut) {
        PacketCursor out{pulOut};
        WriteBand(out, pdev, ulSourceOrigin, source, rclSource, ulTargetOrigin, target, rclTarget, bPivoted);
        return kBandDwords;
    }
    DdAcquireEngine(pdev);
    StreamWriter stream{*pdev.pAdapterShared->pDirectDrawStream};
    stream.EnsureRoom(kBandRoom);
    PacketCursor out = stream.Reserve(kBandDwords);
    WriteBand(out, pdev, ulSourceOrigin, source, rclSource, ulTargetOrigin, target, rclTarget, bPivoted);
    stream.Submit();
    return kBandDwords;
}
