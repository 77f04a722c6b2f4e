// Software drawing that takes its pixels from a source or a brush.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

#include "sim/engine/brush.h"
#include "sim/engine/geometry.h"
#include "sim/engine/raster_op.h"
#include "sim/engine/software.h"
#include "sim/engine/surface.h"
#include "sim/engine/translation.h"

namespace sim::software {
namespace {

// Also the shift of the last of the four channels that BlendOver goes through.
constexpr int kAlphaShift = 24;

// Maps a target coordinate to the source pixel under the target pixel's centre.
struct Axis {
    LONG start;
    LONG length;
    LONG sourceStart;
    LONG sourceLength;

    int operator()(int at) const {
        if (length == sourceLength) return sourceStart + (at - start);
        // Doubling keeps the half pixel of the centre in whole numbers, and 64 bits keep the
        // product from overflowing. Two target pixels over four source pixels read 1 and 3; four
        // over two read 0, 0, 1 and 1.
        return sourceStart + (2 * std::int64_t{at - start} + 1) * sourceLength / (2 * std::int64_t{length});
    }
};

// The source pixel for each visible target pixel, in the order of ForEachPixel. All are read before
// the first is written, so it does not matter where the memory of the two surfaces overlaps.
class Samples {
public:
    // For an operation without a source; Next() must not be called on it.
    Samples() = default;

    Samples(const SURFOBJ* source, const RECTL& sourceRect, const RECTL& rect,
            const std::vector<RECTL>& pieces) {
        if (!source) Fault("a drawing call lacks its source");
        // Scaling is set by the whole rectangle, not by the pieces, so a clip does not change
        // which source pixel belongs to a target pixel.
        const Axis column{rect.left, Extent(rect).cx, sourceRect.left, Extent(sourceRect).cx};
        const Axis line{rect.top, Extent(rect).cy, sourceRect.top, Extent(sourceRect).cy};
        std::size_t count = 0;
        for (const RECTL& piece : pieces) count += Extent(piece).cx * Extent(piece).cy;
        // Left uninitialised, because the loops below fill every element that is counted here.
        pixels_ = std::make_unique_for_overwrite<Pixel[]>(count);

        // Pieces of no area give no pixels to write, nor to read back.
        Pixel* out = pixels_.get();
        for (const RECTL& piece : pieces) {
            for (int y = piece.top; y < piece.bottom; ++y) {
                const Row row{*source, line(y)};
                // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete)
                for (int x = piece.left; x < piece.right; ++x) *out++ = row.Get(column(x));
            }
        }
        next_ = pixels_.get();
    }

    // Carries no coordinates and checks no end: the caller must take exactly one sample for each
    // pixel visited, even for one it then leaves alone.
    Pixel Next() { return *next_++; }  // NOLINT(clang-analyzer-cplusplus.NewDelete)

private:
    std::unique_ptr<Pixel[]> pixels_;
    // Points into the buffer of pixels_, which stays where it is when the object is moved, so the
    // assignment in Draw keeps it valid.
    const Pixel* next_ = nullptr;
};

// Turns source pixels into target pixels. Without a translation object, or with one flagged
// trivial, pixels pass unchanged and no Translation is looked up.
class Translator {
public:
    explicit Translator(const XLATEOBJ* object)
        : translation_{!object || object->flXlate & XO_TRIVIAL ? nullptr : &Translation::Of(object)} {}

    bool IsTrivial() const { return !translation_; }
    Pixel operator()(Pixel pixel) const { return translation_ ? translation_->Apply(pixel) : pixel; }

private:
    const Translation* translation_;
};

// The pattern and the mask of a blit, by target coordinates.
class Stencil {
public:
    explicit Stencil(const Blit& call) : call_{call} {
        const bool needsBrushMask = UsesMask(call.rop) && !call.mask;
        // A brush is demanded only if the operation reads the pattern, or needs a mask that the
        // call does not bring. Otherwise solid_ stays 0, which the operation ignores.
        if (!UsesPattern(call.rop) && !needsBrushMask) return;
        if (!call.brush) Fault("raster operation %#x lacks its brush", call.rop);
        solid_ = call.brush->iSolidColor;
        if (solid_ == kNoSolidColor || needsBrushMask) brush_ = &Brush::Of(call.brush);
    }

    Pixel PatternAt(int x, int y) const {
        // Counted from the brush origin, so the pattern does not move with the rectangle.
        return brush_ ? brush_->PixelAt(x - call_.brushOrigin.x, y - call_.brushOrigin.y) : solid_;
    }

    BYTE RopAt(int x, int y) const {
        // The low byte applies where the mask is set, the high byte where it is clear: 0xAACC
        // copies the source under set bits and keeps the target elsewhere.
        return !UsesMask(call_.rop) || MaskAt(x, y) ? call_.rop : call_.rop >> 8;
    }

private:
    bool MaskAt(int x, int y) const {
        if (!call_.mask) return brush_->MaskAt(x - call_.brushOrigin.x, y - call_.brushOrigin.y);
        // The mask pixel at maskFrom lies over the rectangle's top left corner: with a left edge
        // of 10 and maskFrom.x of 3, target column 12 reads mask column 5.
        return Row{*call_.mask, call_.maskFrom.y + (y - call_.rect.top)}.Get(call_.maskFrom.x +
                                                                             (x - call_.rect.left));
    }

    // Held by reference, so the stencil must not outlive the call.
    const Blit& call_;
    const Brush* brush_ = nullptr;
    Pixel solid_ = 0;
};

// A level times an alpha, as the nearest level.
std::uint32_t Rounded(std::uint32_t product) {
    // Half the divisor is added before dividing: 191 times 128 is 24448, or 95.87 levels, and
    // gives 96 rather than 95.
    return (product + UCHAR_MAX / 2) / UCHAR_MAX;
}

// Both colours are 0xAARRGGBB.
std::uint32_t BlendOver(std::uint32_t source, std::uint32_t target, const Blend& call) {
    // How much of the target is hidden: the constant alpha, scaled by the source pixel's own alpha
    // if that counts.
    const std::uint32_t cover =
        call.perPixelAlpha ? Rounded((source >> kAlphaShift) * call.alpha) : call.alpha;
    std::uint32_t result = 0;
    for (int shift = 0; shift <= kAlphaShift; shift += CHAR_BIT) {
        // The source is scaled by the constant alpha alone, so its colours are taken as already
        // multiplied by their own alpha. Level 100 with cover 128 over level 200, at a constant
        // alpha of 255, gives 100 * 255 + 200 * 127 = 50900, hence 200.
        const std::uint32_t sum = static_cast<BYTE>(source >> shift) * call.alpha +
                                  static_cast<BYTE>(target >> shift) * (UCHAR_MAX - cover);
        // A source level above its own alpha can push the sum past 255, and the excess would spill
        // into the next channel.
        result |= std::min<std::uint32_t>(Rounded(sum), UCHAR_MAX) << shift;
    }
    return result;
}

}  // namespace

void Draw(SURFOBJ& target, const Blit& call) {
    if (call.rop == kSourceCopy) {
        return Draw(target, Copy{call.rect, call.source, call.from, call.translation, call.clip});
    }
    const std::vector<RECTL> pieces = VisiblePieces(call.clip, call.rect);
    if (call.rop == kPatternCopy) {
        const Stencil stencil{call};
        return ForEachPixel(target, pieces,
                            [&](Row row, int x, int y) { row.Set(x, stencil.PatternAt(x, y)); });
    }

    const bool usesSource = UsesSource(call.rop);
    // Stays empty if the operation ignores the source, since the constructor that reads pixels
    // faults on a null one.
    Samples samples;
    if (usesSource) samples = {call.source, Rectangle(call.from, Extent(call.rect)), call.rect, pieces};
    const Translator translate{call.translation};
    const Stencil stencil{call};
    ForEachPixel(target, pieces, [&](Row row, int x, int y) {
        const Pixel source = usesSource ? translate(samples.Next()) : 0;
        // The target pixel is read before it is overwritten, as the operation may combine with it.
        row.Set(x, ApplyRop3(stencil.RopAt(x, y), stencil.PatternAt(x, y), source, row.Get(x)));
    });
}

void Draw(SURFOBJ& target, const Copy& call) {
    const std::vector<RECTL> pieces = VisiblePieces(call.clip, call.rect);
    Samples samples{call.source, Rectangle(call.from, Extent(call.rect)), call.rect, pieces};
    const Translator translate{call.translation};
    ForEachPixel(target, pieces, [&](Row row, int x, int) { row.Set(x, translate(samples.Next())); });
}

// Only the bits that carry colour are compared with the key.
void Draw(SURFOBJ& target, const KeyedCopy& call) {
    const std::vector<RECTL> pieces = VisiblePieces(call.clip, call.rect);
    Samples samples{call.source, call.sourceRect, call.rect, pieces};
    const Translator translate{call.translation};
    // The key is compared before translation, in the source's format. With a trivial translation
    // the target's palette stands in for the source's. With 8-8-8 fields, 0xFF00FF00 matches the
    // key 0x0000FF00.
    const Pixel colorBits = Surface::Of(translate.IsTrivial() ? &target : call.source).Colors().ColorBits();
    ForEachPixel(target, pieces, [&](Row row, int x, int) {
        // Taken before the test, so that a pixel left out still uses up its sample.
        const Pixel pixel = samples.Next();
        if ((pixel ^ call.key) & colorBits) row.Set(x, translate(pixel));
    });
}

// Sources of 24 and 32 bpp are blended at their full precision, others in the target's format.
void Draw(SURFOBJ& target, const Blend& call) {
    const std::vector<RECTL> pieces = VisiblePieces(call.clip, call.rect);
    Samples samples{call.source, call.sourceRect, call.rect, pieces};
    const Translator translate{call.translation};
    const Palette palette = Surface::Of(&target).Colors();
    const bool fullSource = call.source->iBitmapFormat >= BMF_24BPP;
    const bool fullTarget = target.iBitmapFormat >= BMF_24BPP;
    ForEachPixel(target, pieces, [&](Row row, int x, int) {
        // Pixels that go through ToRgb have a zero top byte, and so bring no alpha of their own.
        const std::uint32_t over = fullSource ? samples.Next() : palette.ToRgb(translate(samples.Next()));
        const std::uint32_t under = fullTarget ? row.Get(x) : palette.ToRgb(row.Get(x));
        const std::uint32_t blended = BlendOver(over, under, call);
        // A full target stores the top byte as blended, as far as its pixels have room; ToPixel
        // ignores that byte.
        row.Set(x, fullTarget ? blended : palette.ToPixel(blended));
    });
}

}  // namespace sim::software
