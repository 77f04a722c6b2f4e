/*
 * Converts pixel values between surfaces, in the forms that an XLATEOBJ can take: unchanged, by
 * table, to monochrome, or from palette to palette. The factories choose the form and set the
 * flags, and Apply reads those flags to convert one pixel.
 */
#include "sim/engine/translation.h"

#include <utility>

#include "sim/engine/pixels.h"
#include "sim/engine/surface.h"

namespace sim {

// The table is shared between copies, so the pulXlate that a copy takes over stays valid even
// after the original is gone.
Translation::Translation(FLONG flags, std::vector<Pixel> vector)
    : XLATEOBJ{}, vector_{std::make_shared<std::vector<Pixel>>(std::move(vector))} {
    flXlate = flags;
    cEntries = vector_->size();
    pulXlate = vector_->empty() ? nullptr : vector_->data();
}

Translation Translation::Trivial() {
    return Translation{XO_TRIVIAL};
}

Translation Translation::Table(std::vector<Pixel> pixels) {
    return Translation{XO_TABLE, std::move(pixels)};
}

Translation Translation::ToMono(ULONG sourceFormat, Pixel background) {
    // Deep formats would need too large a table, so the single entry is the background colour
    // itself, which Apply compares with.
    if (sourceFormat > BMF_8BPP) return Translation{XO_TO_MONO, {background}};
    std::vector<Pixel> table(1u << BitsPerPixel(sourceFormat));
    // Background becomes 1 and the rest 0. A background beyond the table matches no pixel.
    if (background < table.size()) table[background] = 1;
    return Translation{XO_TO_MONO | XO_TABLE, std::move(table)};
}

Translation Translation::Flagless(const Palette& source, const Palette& target) {
    Translation translation{0};
    translation.source_ = source;
    translation.target_ = target;
    return translation;
}

Translation Translation::Between(const SURFOBJ& source, const SURFOBJ& target) {
    const Palette from = Surface::Of(&source).Colors();
    const Palette to = Surface::Of(&target).Colors();
    if (from == to && source.iBitmapFormat == target.iBitmapFormat) return Trivial();
    if (!from.IsIndexed()) return Flagless(from, to);

    // Sized by the source's format, not its palette: 8 bits give 256 entries, so each possible
    // pixel has one.
    std::vector<Pixel> table(1u << BitsPerPixel(source.iBitmapFormat));
    for (Pixel index = 0; index < table.size(); ++index) table[index] = to.ToPixel(from.ToRgb(index));
    return Table(std::move(table));
}

Pixel Translation::Apply(Pixel pixel) const {
    if (flXlate & XO_TRIVIAL) return pixel;
    // Must come before the test for monochrome: ToMono can set both flags, and then entry 0 is a
    // result, not the background colour.
    if (flXlate & XO_TABLE) {
        if (pixel >= cEntries) Fault("pixel %u lies beyond a table of %u", pixel, cEntries);
        return pulXlate[pixel];
    }
    if (flXlate & XO_TO_MONO) return pixel == pulXlate[0];
    return target_.ToPixel(source_.ToRgb(pixel));
}

}  // namespace sim
