/*
 * Builds the whole card in memory as a picture, copies it into a 32-bit bitmap, and has the driver
 * draw that once before the two lines of text go on top. Every measure derives from one cell, a
 * twelfth of the screen's height, so the card scales with the mode. The painter works from back to
 * front: grid, border, corner targets, disc. The disc's bands are functions of x alone, painted
 * into a square that is then cut to a circle. Two of them are plain, to carry the title and the
 * caption.
 */
#include "sim/scenes/test_card.h"

#include <cstring>

#include "sim/engine/drawing.h"

namespace sim {
namespace {

constexpr Rgb kBlack = 0x000000;
constexpr Rgb kWhite = 0xFFFFFF;
constexpr Rgb kRed = 0xFF0000;
constexpr Rgb kYellow = 0xFFFF00;
constexpr Rgb kGreen = 0x00FF00;
constexpr Rgb kCyan = 0x00FFFF;
constexpr Rgb kBlue = 0x0000FF;
constexpr Rgb kMagenta = 0xFF00FF;
constexpr Rgb kInk = 0x10141C;

// Shares and positions within a band run from 0 to kWhole.
constexpr int kWhole = 255;

// The card is laid out on a grid of square cells, with the disc in its middle.
constexpr int kCellRows = 12;
constexpr int kDiscCells = 10;

// Blends each 8-bit channel by itself. With a share from 0 to kWhole the result stays between the
// two channel values, so nothing spills into the neighbouring channel; black to white at 85 gives
// 0x555555.
Rgb Mix(Rgb from, Rgb to, int share) {
    Rgb mixed = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = from >> shift & 0xFF;
        const int b = to >> shift & 0xFF;
        mixed |= (a + (b - a) * share / kWhole) << shift;
    }
    return mixed;
}

// The bands of the disc, each a colour for every x in its width.

Rgb Plain(int, int) {
    return kInk;
}

Rgb ColorBars(int x, int width) {
    constexpr Rgb kBars[] = {kWhite, kYellow, kCyan, kGreen, kMagenta, kRed, kBlue, kBlack};
    // Seven eighths of 255 is 223, so the white bar comes out as 0xDFDFDF.
    return Mix(kBlack, kBars[x * std::ssize(kBars) / width], kWhole * 7 / 8);
}

Rgb Gratings(int x, int width) {
    constexpr int kLineWidths[] = {8, 6, 4, 3, 2, 1};
    // Stripes are counted from the band's left edge, not the section's, so the first stripe of a
    // section can be narrower than the rest.
    return x / kLineWidths[x * std::ssize(kLineWidths) / width] % 2 ? kWhite : kBlack;
}

Rgb GreySteps(int x, int width) {
    constexpr int kSteps = 12;
    // Dividing by the width first makes the steps; dividing by kSteps - 1 lets the last reach full
    // white. The twelve levels run 0, 23, 46 and so on to 255.
    return Mix(kBlack, kWhite, x * kSteps / width * kWhole / (kSteps - 1));
}

template <Rgb color>
Rgb Ramp(int x, int width) {
    // With width - 1 as the divisor, the last column gets the full colour.
    return Mix(kBlack, color, x * kWhole / (width - 1));
}

Rgb Spectrum(int x, int width) {
    constexpr Rgb kHues[] = {kRed, kYellow, kGreen, kCyan, kBlue, kMagenta, kRed};
    // Since x stays below the width, the position stays below 6 × 255 and the hue after it exists.
    // At x = 100 of 400 it is 382: hue 1, share 127, halfway from yellow to green.
    const int position = x * (std::ssize(kHues) - 1) * kWhole / width;
    return Mix(kHues[position / kWhole], kHues[position / kWhole + 1], position % kWhole);
}

struct Band {
    int quarterCells;
    Rgb (*colorAt)(int x, int width);
};

// The heights must add up to four times kDiscCells, here 40, or the bands overrun the disc's
// square or leave part of it unpainted.
constexpr Band kBands[] = {{8, Plain},        {8, ColorBars},  {2, Gratings},     {4, Plain},
                           {4, GreySteps},    {2, Ramp<kRed>}, {2, Ramp<kGreen>}, {2, Ramp<kBlue>},
                           {2, Ramp<kWhite>}, {6, Spectrum}};

class Painter {
public:
    Painter(SIZEL size, int cell) : picture_{size.cx, size.cy}, cell_{cell} {}

    // The returned picture belongs to the painter and must be used while the painter lives.
    const Picture& Paint(Rgb background) {
        PaintGrid(background);
        PaintBorder();
        PaintCornerTargets();
        PaintDisc();
        return picture_;
    }

private:
    void PaintGrid(Rgb background) {
        for (int y = 0; y < picture_.height; ++y) {
            const Rgb ground = Mix(background, kBlack, y * kWhole / 2 / picture_.height);
            const Rgb line = Mix(ground, kWhite, kWhole / 3);
            for (int x = 0; x < picture_.width; ++x) {
                picture_.At(x, y) = x % cell_ == 0 || y % cell_ == 0 ? line : ground;
            }
        }
    }

    // It reaches the outermost pixels, so a picture that is cut or shifted shows.
    void PaintBorder() {
        const auto colorAt = [&](int along) { return (along + cell_ / 2) / cell_ % 2 ? kBlack : kWhite; };
        for (int depth = 0; depth < cell_ / 5; ++depth) {
            for (int x = 0; x < picture_.width; ++x) {
                picture_.At(x, depth) = picture_.At(x, picture_.height - 1 - depth) = colorAt(x);
            }
            for (int y = 0; y < picture_.height; ++y) {
                picture_.At(depth, y) = picture_.At(picture_.width - 1 - depth, y) = colorAt(y);
            }
        }
    }

    // Each in its own colour, so a mirrored picture shows.
    void PaintCornerTargets() {
        constexpr Rgb kColors[] = {kRed, kGreen, kBlue, kYellow};
        constexpr int kRings = 4;
        const int inset = 2 * cell_;
        const Rgb* color = kColors;
        for (const int y : {inset, picture_.height - inset}) {
            for (const int x : {inset, picture_.width - inset}) {
                // Each ring is a full circle, so the largest goes first and the smaller ones cover
                // its middle.
                for (int ring = kRings; ring > 0; --ring) {
                    FillCircle(x, y, cell_ * ring / kRings,
                               [&](int, int) { return ring % 2 ? *color : kWhite; });
                }
                ++color;
            }
        }
    }

    void PaintDisc() {
        const int diameter = kDiscCells * cell_;
        Picture bands{diameter, diameter};
        int quarters = 0;
        for (const Band& band : kBands) {
            // Both edges come from the running total, so rounding leaves no gap or overlap between
            // bands.
            const int top = quarters * cell_ / 4;
            quarters += band.quarterCells;
            for (int x = 0; x < diameter; ++x) {
                const Rgb color = band.colorAt(x, diameter);
                for (int y = top; y < quarters * cell_ / 4; ++y) bands.At(x, y) = color;
            }
        }

        const int rim = cell_ / 12;
        FillCircle(picture_.width / 2, picture_.height / 2, diameter / 2 + rim,
                   [](int, int) { return kWhite; });
        FillCircle(picture_.width / 2, picture_.height / 2, diameter / 2,
                   [&](int x, int y) { return bands.At(x, y); });
    }

    // `colorAt` takes a position in the circle's bounding square. The outermost pixel is blended.
    template <typename ColorAt>
    void FillCircle(int centerX, int centerY, int radius, ColorAt colorAt) {
        for (int y = -radius; y < radius; ++y) {
            for (int x = -radius; x < radius; ++x) {
                // Measured from pixel centres, this is about 2 × radius × the distance inside the
                // edge, so a value below 2 × radius means less than one pixel. For radius 10, x =
                // 9, y = 0 it is 10 of 20, an even blend with what was painted before.
                const int depth = radius * radius - x * (x + 1) - y * (y + 1);
                if (depth <= 0) continue;
                const Rgb color = colorAt(x + radius, y + radius);
                Rgb& pixel = picture_.At(centerX + x, centerY + y);
                pixel = depth >= 2 * radius ? color : Mix(pixel, color, depth * kWhole / (2 * radius));
            }
        }
    }

    Picture picture_;
    int cell_;
};

Bitmap PaintBackdrop(SIZEL size, int cell, Rgb background) {
    Bitmap bitmap{size, BMF_32BPP};
    // The painter is a temporary that lasts until the copy is done. Picture and bitmap must agree
    // in pixel size and row layout.
    std::memcpy(bitmap.Bytes().data(), Painter{size, cell}.Paint(background).pixels.data(),
                bitmap.Bytes().size());
    return bitmap;
}

bool WriteCentered(Display& display, std::string_view words, int height, POINTL center) {
    Font font{Face::SansBold, height};
    int width = 0;
    for (const char letter : words) width += font.Advance(letter);
    Text text{font, words, {center.x - width / 2, center.y - (font.Top() + font.Bottom()) / 2}};
    return TextOut(display.Screen(), {.text = &text, .color = display.Color(kWhite)});
}

}  // namespace

bool DrawTestCard(Display& display, const TestCard& card) {
    const SIZEL size = display.Screen().sizlBitmap;
    const int cell = size.cy / kCellRows;
    const POINTL center{size.cx / 2, size.cy / 2};
    // On 480 rows the cell is 40, which puts the title at 90, inside the plain band from 40 to
    // 120; the caption at 240 falls in the one from 220 to 260.
    const POINTL titleCenter{center.x, center.y - cell * 15 / 4};

    Bitmap backdrop = PaintBackdrop(size, cell, card.background);
    return DrawImage(display.Screen(), {0, 0}, backdrop) &&
           WriteCentered(display, card.title, cell, titleCenter) &&
           WriteCentered(display, card.caption, cell / 2, center);
}

}  // namespace sim
