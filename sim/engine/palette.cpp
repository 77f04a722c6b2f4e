/*
 * Converts between pixels and colours for two kinds of palette, a colour table or three bit
 * fields. An empty table is what marks bit fields, so the indexed factories refuse to make one
 * without colours. Conversions, comparisons of colour bits and the nearest-entry search all branch
 * on or rely on that.
 */
#include "sim/engine/palette.h"

#include <bit>
#include <climits>
#include <utility>

#include "sim/engine/pixels.h"
#include "sim/fault.h"

namespace sim {
namespace {

Palette Greys(int count) {
    std::vector<Rgb> colors;
    for (int index = 0; index < count; ++index) {
        // Integer steps from 0 to 255: 16 entries rise by 17, two give 0 and 255. The count must
        // exceed one, or this divides by zero.
        const int level = index * UCHAR_MAX / (count - 1);
        colors.push_back(MakeRgb(level, level, level));
    }
    return Palette::Indexed(std::move(colors));
}

int SquaredDistance(Rgb a, Rgb b) {
    const int red = Red(a) - Red(b);
    const int green = Green(a) - Green(b);
    const int blue = Blue(a) - Blue(b);
    return red * red + green * green + blue * blue;
}

}  // namespace

Palette Palette::Indexed(std::vector<Rgb> colors) {
    if (colors.empty()) Fault("an indexed palette without colours");
    Palette palette;
    palette.colors_ = std::move(colors);
    return palette;
}

Palette Palette::Indexed(std::span<const PALETTEENTRY> entries) {
    // The table gets its full size first, since SetColors only overwrites entries.
    Palette palette = Indexed(std::vector<Rgb>(entries.size()));
    palette.SetColors(0, entries);
    return palette;
}

Palette Palette::BitFields(Pixel redMask, Pixel greenMask, Pixel blueMask) {
    const auto fieldOf = [](Pixel mask) {
        const Field field{std::countr_zero(mask), std::popcount(mask)};
        // Mask() rebuilds an unbroken run, so a mask with gaps differs: 0xF0F has eight bits and
        // would come back as 0xFF. The width is tested first, which stops a zero mask before its
        // shift of 32 is used.
        if (field.bits < 4 || field.bits > 8 || field.Mask() != mask) Fault("%#x is no colour mask", mask);
        return field;
    };
    Palette palette;
    palette.red_ = fieldOf(redMask);
    palette.green_ = fieldOf(greenMask);
    palette.blue_ = fieldOf(blueMask);
    return palette;
}

Palette Palette::ForFormat(ULONG format) {
    if (format <= BMF_8BPP) return Greys(1 << BitsPerPixel(format));
    return format == BMF_16BPP ? Rgb565() : Rgb888();
}

void Palette::SetColors(int first, std::span<const PALETTEENTRY> entries) {
    if (first + entries.size() > colors_.size()) Fault("colours beyond the end of the palette");
    for (const PALETTEENTRY& entry : entries) {
        colors_[first++] = MakeRgb(entry.peRed, entry.peGreen, entry.peBlue);
    }
}

Pixel Palette::ColorBits() const {
    return IsIndexed() ? ~Pixel{0} : red_.Mask() | green_.Mask() | blue_.Mask();
}

Rgb Palette::ToRgb(Pixel pixel) const {
    // An index beyond the table reads as black.
    if (IsIndexed()) return pixel < colors_.size() ? colors_[pixel] : 0;
    return MakeRgb(red_.Widen(pixel), green_.Widen(pixel), blue_.Widen(pixel));
}

Pixel Palette::ToPixel(Rgb color) const {
    if (IsIndexed()) return NearestEntry(color);
    return red_.Narrow(Red(color)) | green_.Narrow(Green(color)) | blue_.Narrow(Blue(color));
}

std::uint32_t Palette::Field::Widen(Pixel pixel) const {
    const std::uint32_t level = (pixel & Mask()) >> shift << (8 - bits);
    // Five bits of 0x10 become 0x80, then 0x84; 0x1F becomes 0xFF. One repeat fills eight bits
    // only from four bits up, hence the lower limit in BitFields.
    return level | level >> bits;
}

Pixel Palette::NearestEntry(Rgb color) const {
    Pixel nearest = 0;
    int least = INT_MAX;
    // An exact match ends the search, and of equally near entries the lowest index wins.
    for (Pixel index = 0; index < colors_.size() && least > 0; ++index) {
        const int distance = SquaredDistance(color, colors_[index]);
        if (distance < least) {
            least = distance;
            nearest = index;
        }
    }
    return nearest;
}

}  // namespace sim
