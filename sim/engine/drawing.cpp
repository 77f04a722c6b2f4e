/*
 * Routes each drawing call either to a driver entry or to the software renderer. The public
 * functions settle colors, rectangles and defaults, work out which pixels the call can touch, and
 * pass both to Dispatch. Dispatch settles the clip, picks the surface whose driver is to draw, and
 * hands over to the CallDriver overload for that kind of call. Without such a surface, Exposed
 * makes the pixels reachable for software::Draw and writes them back afterwards. Exposed itself
 * moves pixels with CopyBits, so Dispatch can be entered again from within a call.
 */
#include "sim/engine/drawing.h"

#include <climits>
#include <optional>

#include "sim/engine/device.h"
#include "sim/engine/geometry.h"
#include "sim/engine/raster_op.h"
#include "sim/engine/software.h"

namespace sim {
namespace {

constexpr POINTL kZero{};

// What a call needs and touches.
struct Footprint {
    // The HOOK_ flag that a surface must have set for its driver to get this call.
    FLONG hook;
    // The target pixels that the call may touch, before any clipping. Too small a rectangle would
    // lose pixels, since Dispatch drops or copies by it.
    RECTL bounds;
    // Stays empty for calls that read no source.
    RECTL sourceRect{};
};

// A call on its way to the driver.
struct DriverCall {
    // The surface whose device draws. It is not always the target: it is the source when a device
    // surface is read into a surface without a device.
    Surface& hooking;
    SURFOBJ* target;
    CLIPOBJ* clip;
    const RECTL* bounds;

    Device& GetDevice() const { return Device::Of(hooking.hdev); }

    // The target goes first in every entry called this way, even when the source is the surface
    // that hooks the call.
    template <ULONG index, typename... Arguments>
    bool Make(Arguments... arguments) const {
        return GetDevice().driver.Call<index>(target, arguments...);
    }
};

bool CallDriver(const DriverCall& to, const Blit& call) {
    // This must come before the call, because the driver may ask for the brush's realization while
    // it is drawing.
    if (call.brush) Brush::Of(call.brush).SelectInto(to.hooking);
    // Each position is passed only along with the object it belongs to, so a driver gets a null
    // point for an absent source, mask or brush.
    return to.Make<INDEX_DrvBitBlt>(call.source, call.mask, to.clip, call.translation, &call.rect,
                                    call.source ? &call.from : nullptr, call.mask ? &call.maskFrom : nullptr,
                                    call.brush, call.brush ? &call.brushOrigin : nullptr, call.rop);
}

bool CallDriver(const DriverCall& to, const Copy& call) {
    return to.Make<INDEX_DrvCopyBits>(call.source, to.clip, call.translation, &call.rect, &call.from);
}

bool CallDriver(const DriverCall& to, const KeyedCopy& call) {
    return to.Make<INDEX_DrvTransparentBlt>(call.source, to.clip, call.translation, &call.rect,
                                            &call.sourceRect, call.key, 0);
}

bool CallDriver(const DriverCall& to, const Blend& call) {
    BLENDOBJ blend{{AC_SRC_OVER, 0, call.alpha, call.perPixelAlpha ? AC_SRC_ALPHA : BYTE{0}}};
    return to.Make<INDEX_DrvAlphaBlend>(call.source, to.clip, call.translation, &call.rect, &call.sourceRect,
                                        &blend);
}

bool CallDriver(const DriverCall& to, const Gradient& call) {
    // The driver expects a count of shapes, not of indices: a triangle mesh of 6 indices at 3
    // corners each is passed as 2.
    return to.Make<INDEX_DrvGradientFill>(to.clip, nullptr, call.vertices.data(), call.vertices.size(),
                                          call.mesh.data(), call.mesh.size() / CornersPerShape(call.mode),
                                          to.bounds, &kZero, call.mode);
}

bool CallDriver(const DriverCall& to, const Line& call) {
    Brush brush{call.color};
    return to.Make<INDEX_DrvLineTo>(to.clip, &brush, call.from.x, call.from.y, call.to.x, call.to.y,
                                    to.bounds, call.mix);
}

bool CallDriver(const DriverCall& to, const Stroke& call) {
    Brush brush{call.color};
    // Rewinds the path, so that the driver's first PATHOBJ_bEnum starts at its beginning even if
    // the path was enumerated before.
    Path::Of(call.path).StartEnumeration();
    return to.Make<INDEX_DrvStrokePath>(call.path, to.clip, nullptr, &brush, &kZero, call.style, call.mix);
}

bool CallDriver(const DriverCall& to, const Writing& call) {
    Text& text = Text::Of(call.text);
    Brush brush{call.color};
    Brush opaqueBrush{call.opaqueColor};
    text.StartEnumeration();
    // The font object belongs to the hooking device, so each device sees its own one for the same
    // font.
    return to.Make<INDEX_DrvTextOut>(call.text, &text.GetFont().ObjectFor(to.GetDevice()), to.clip, nullptr,
                                     call.opaqueRect ? &*call.opaqueRect : nullptr, &brush, &opaqueBrush,
                                     &kZero, Mix(R2_COPYPEN));
}

// Lets the processor at part of a surface: at the bits themselves when it has any, else at a copy.
class Exposed {
public:
    Exposed(Surface& surface, const RECTL& rect) : surface_{surface}, rect_{rect} {
        if (!surface.pvScan0) {
            // The copy reaches from the origin to the rectangle's far corner, so coordinates need
            // no shift: for {10, 20, 30, 40} it is 30 x 40, and pixel (10, 20) is at (10, 20) in
            // both. Only the rectangle itself is filled.
            copy_ = Bitmap::Like(surface, {rect.right, rect.bottom});
            good_ = Transfer(*copy_, surface);
        } else if (surface.hooks & HOOK_SYNCHRONIZE) {
            // The device may still be drawing to bits that the processor can reach, so the driver
            // has to finish before they are read or written.
            Device::Of(surface.hdev).driver.Call<INDEX_DrvSynchronizeSurface>(&surface, &rect, 0);
        }
    }

    bool IsGood() const { return good_; }
    SURFOBJ& Pixels() { return copy_ ? *copy_ : surface_; }
    // Without a copy the drawing went straight to the surface's bits, and nothing is left to do.
    bool WriteBack() { return !copy_ || Transfer(surface_, *copy_); }

private:
    bool Transfer(SURFOBJ& to, SURFOBJ& from) const {
        // Without this hook, CopyBits would find no driver for the transfer and build another
        // Exposed for the same surface, without end.
        if (!(surface_.hooks & HOOK_COPYBITS)) Fault("a surface without bits must hook copies");
        return CopyBits(to, {.rect = rect_, .source = &from, .from = {rect_.left, rect_.top}});
    }

    Surface& surface_;
    RECTL rect_;
    std::optional<Bitmap> copy_;
    bool good_ = true;
};

// A call that stays on the surface and has no clip gets none; any other is clipped to the surface.
std::optional<Clip> ClipFor(const CLIPOBJ* clip, const RECTL& bounds, const Surface& target) {
    // A clip that is not trivial is kept whatever the bounds are, but cut to the target.
    if (clip && clip->iDComplexity != DC_TRIVIAL) return Clip::Of(clip).Within(target.Bounds());
    // On a 100 x 100 target, bounds of {90, 0, 110, 10} leave the surface and get its rectangle as
    // clip, while {80, 0, 100, 10} do not, as right and bottom are exclusive.
    if (Intersection(bounds, target.Bounds()) != bounds) return Clip{target.Bounds()};
    if (clip) return Clip::Trivial(target.Bounds());
    return std::nullopt;
}

template <typename Call>
concept HasSource = requires(Call call) {
    call.source;
};

template <typename Call>
bool Dispatch(SURFOBJ& object, Call call, const Footprint& footprint) {
    Surface& target = Surface::Of(&object);
    const RECTL visible = Intersection(footprint.bounds, target.Bounds());
    // Nothing to draw counts as success, and the driver is not called. The same holds for an empty
    // clip below.
    if (IsEmpty(visible)) return true;
    std::optional<Clip> clip = ClipFor(call.clip, footprint.bounds, target);
    if (clip && IsEmpty(clip->rclBounds)) return true;
    CLIPOBJ* const clipObject = clip ? &*clip : nullptr;
    // The call is a copy, so this leaves the caller's own clip pointer as it was. The software
    // path reads the clip from here too.
    call.clip = clipObject;

    Surface* hooking = target.hooks & footprint.hook ? &target : nullptr;
    std::optional<Exposed> exposedSource;
    // Lines, paths, texts and gradients have no source member, so this block must not be compiled
    // for them.
    if constexpr (HasSource<Call>) {
        if (call.source) {
            Surface& source = Surface::Of(call.source);
            // Reading the screen into a plain bitmap takes this way: the bitmap has no device, so
            // the source's driver does the work.
            if (!target.hdev && source.hooks & footprint.hook) hooking = &source;
            // A driver knows the surfaces of one device only.
            if (!hooking || hooking->hdev != source.hdev) {
                // The optional is declared outside this block because the call points to its
                // pixels until the drawing is done.
                if (!exposedSource.emplace(source, footprint.sourceRect).IsGood()) return false;
                call.source = &exposedSource->Pixels();
            }
        }
    }
    if (hooking) return CallDriver({*hooking, &target, clipObject, &footprint.bounds}, call);

    // Only the visible part is fetched and written back, so drawing outside it would be lost on a
    // surface without bits.
    Exposed exposedTarget{target, visible};
    if (!exposedTarget.IsGood()) return false;
    software::Draw(exposedTarget.Pixels(), call);
    return exposedTarget.WriteBack();
}

// Cuts a blit's rectangle to what its source covers, and returns how far its corner has moved.
POINTL CutToSource(RECTL& rect, POINTL& from, const SURFOBJ* source) {
    // The source's bounds in target coordinates. With a 20 x 100 source, a rectangle {10, 10, 50,
    // 50} and from {-5, 0}, this is {15, 10, 35, 110}; the cut is {15, 10, 35, 50}, the shift {5,
    // 0} and the new from {0, 0}.
    const RECTL covered = Moved(Surface::Of(source).Bounds(), {rect.left - from.x, rect.top - from.y});
    const RECTL cut = Intersection(rect, covered);
    const POINTL shift{cut.left - rect.left, cut.top - rect.top};
    rect = cut;
    from = {from.x + shift.x, from.y + shift.y};
    return shift;
}

template <typename Call>
bool DispatchStretching(SURFOBJ& target, const Call& call, FLONG hook) {
    const RECTL covered = Intersection(call.sourceRect, Surface::Of(call.source).Bounds());
    // The cut of CutToSource moves both corners by the same number of pixels, which fits only an
    // unscaled copy, so a source rectangle that is not fully covered is refused here.
    if (IsEmpty(covered) || covered != call.sourceRect) return false;
    return Dispatch(target, call, {hook, call.rect, call.sourceRect});
}

}  // namespace

bool BitBlt(SURFOBJ& target, Blit call) {
    if (!UsesSource(call.rop)) {
        // A source that the raster operation ignores must neither cut the rectangle nor reach the
        // driver.
        call.source = nullptr;
        return Dispatch(target, call, {HOOK_BITBLT, call.rect});
    }
    const POINTL shift = CutToSource(call.rect, call.from, call.source);
    // The mask moves with the rectangle's corner, or its pixels would no longer line up with the
    // target.
    call.maskFrom = {call.maskFrom.x + shift.x, call.maskFrom.y + shift.y};
    return Dispatch(target, call, {HOOK_BITBLT, call.rect, Rectangle(call.from, Extent(call.rect))});
}

bool CopyBits(SURFOBJ& target, Copy call) {
    CutToSource(call.rect, call.from, call.source);
    return Dispatch(target, call, {HOOK_COPYBITS, call.rect, Rectangle(call.from, Extent(call.rect))});
}

bool TransparentBlt(SURFOBJ& target, const KeyedCopy& call) {
    return DispatchStretching(target, call, HOOK_TRANSPARENTBLT);
}

bool AlphaBlend(SURFOBJ& target, const Blend& call) {
    return DispatchStretching(target, call, HOOK_ALPHABLEND);
}

bool GradientFill(SURFOBJ& target, const Gradient& call) {
    // Starts inside out, so that the first vertex replaces all four edges. Vertices (5, 7) and (2,
    // 9) give {2, 7, 5, 9}.
    RECTL extents{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const TRIVERTEX& vertex : call.vertices) {
        extents = {std::min(extents.left, vertex.x), std::min(extents.top, vertex.y),
                   std::max(extents.right, vertex.x), std::max(extents.bottom, vertex.y)};
    }
    return Dispatch(target, call, {HOOK_GRADIENTFILL, extents});
}

bool LineTo(SURFOBJ& target, Line call) {
    call.color = SolidColor(call.color);
    Path path = Path::Polyline({call.from, call.to});
    // Dispatch changes only its own copy of the call, so the second attempt starts from the
    // caller's clip. A line drawn in software or wholly clipped away returns true and makes no
    // second attempt.
    return Dispatch(target, call, {HOOK_LINETO, path.PixelBounds()}) ||
           StrokePath(target, {.path = &path, .color = call.color, .mix = call.mix, .clip = call.clip});
}

bool StrokePath(SURFOBJ& target, Stroke call) {
    call.color = SolidColor(call.color);
    // Declared outside the condition because the call keeps a pointer to it until Dispatch
    // returns.
    LineStyle solid = LineStyle::Solid();
    if (!call.style) call.style = &solid;
    return Dispatch(target, call, {HOOK_STROKEPATH, Path::Of(call.path).PixelBounds()});
}

bool TextOut(SURFOBJ& target, Writing call) {
    call.color = SolidColor(call.color);
    call.opaqueColor = SolidColor(call.opaqueColor);
    // The opaque rectangle can reach beyond the text's background, so the bounds take in both.
    return Dispatch(target, call,
                    {HOOK_TEXTOUT, Hull(call.text->rclBkGround, call.opaqueRect.value_or(RECTL{}))});
}

bool FillRect(SURFOBJ& target, const RECTL& rect, Pixel color, const CLIPOBJ* clip) {
    Brush brush{color};
    return BitBlt(target, {.rect = rect, .rop = kPatternCopy, .brush = &brush, .clip = clip});
}

bool DrawImage(SURFOBJ& target, POINTL at, SURFOBJ& image, const CLIPOBJ* clip) {
    // Must outlive the copy, which holds only a pointer to it.
    Translation translation = Translation::Between(image, target);
    return CopyBits(target, {Rectangle(at, image.sizlBitmap), &image, kZero, &translation, clip});
}

Bitmap Snapshot(SURFOBJ& surface) {
    return Snapshot(surface, Rectangle(kZero, surface.sizlBitmap));
}

Bitmap Snapshot(SURFOBJ& surface, const RECTL& rect) {
    Bitmap copy = Bitmap::Like(surface, Extent(rect));
    // The part starts at (0, 0) in the result, so a pixel at (rect.left + 3, rect.top) is found at
    // (3, 0).
    if (!CopyBits(copy, {.rect = copy.Bounds(), .source = &surface, .from = {rect.left, rect.top}})) {
        Fault("the driver could not read a surface");
    }
    return copy;
}

}  // namespace sim
