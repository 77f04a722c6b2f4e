#include "sim/scenes/test_card.h"

#include <utility>

#include "sim/scenes/font.h"

namespace sim {
namespace {

using Color = std::uint32_t;

constexpr Color kBlack = 0x000000;
constexpr Color kWhite = 0xFFFFFF;
constexpr Color kRed = 0xFF0000;
constexpr Color kYellow = 0xFFFF00;
constexpr Color kGreen = 0x00FF00;
constexpr Color kCyan = 0x00FFFF;
constexpr Color kBlue = 0x0000FF;
constexpr Color kMagenta = 0xFF00FF;
constexpr Color kInk = 0x10141C;

// Shares and positions within a band run from 0 to kWhole.
constexpr int kWhole = 255;

// The card is laid out on a grid of square cells, with the disc in its middle.
constexpr int kCellRows = 12;
constexpr int kDiscCells = 10;

Color Mix(Color from, Color to, int share) {
    Color mixed = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = from >> shift & 0xFF;
        const int b = to >> shift & 0xFF;
        mixed |= (a + (b - a) * share / kWhole) << shift;
    }
    return mixed;
}

// The bands of the disc, each a colour for every x in its width.

Color Plain(int, int) {
    return kInk;
}

Color ColorBars(int x, int width) {
    constexpr Color kBars[] = {kWhite, kYellow, kCyan, kGreen, kMagenta, kRed, kBlue, kBlack};
    return Mix(kBlack, kBars[x * std::ssize(kBars) / width], kWhole * 7 / 8);
}

Color Gratings(int x, int width) {
    constexpr int kLineWidths[] = {8, 6, 4, 3, 2, 1};
    return x / kLineWidths[x * std::ssize(kLineWidths) / width] % 2 ? kWhite : kBlack;
}

Color GreySteps(int x, int width) {
    constexpr int kSteps = 12;
    return Mix(kBlack, kWhite, x * kSteps / width * kWhole / (kSteps - 1));
}

template <Color color>
Color Ramp(int x, int width) {
    return Mix(kBlack, color, x * kWhole / (width - 1));
}

Color Spectrum(int x, int width) {
    constexpr Color kHues[] = {kRed, kYellow, kGreen, kCyan, kBlue, kMagenta, kRed};
    const int position = x * (std::ssize(kHues) - 1) * kWhole / width;
    return Mix(kHues[position / kWhole], kHues[position / kWhole + 1], position % kWhole);
}

struct Band {
    int quarterCells;
    Color (*colorAt)(int x, int width);
};

constexpr Band kBands[] = {{8, Plain},        {8, ColorBars},   {2, Gratings},     {4, Plain},
                           {4, GreySteps},    {2, Ramp<kRed>},  {2, Ramp<kGreen>}, {2, Ramp<kBlue>},
                           {2, Ramp<kWhite>}, {6, Spectrum}};

class Painter {
public:
    explicit Painter(const TestCard& card)
        : card_{card}, picture_{card.width, card.height}, cell_{card.height / kCellRows} {}

    Picture Paint() && {
        PaintGrid();
        PaintBorder();
        PaintCornerTargets();
        PaintDisc();
        PaintText(card_.title, cell_, card_.height / 2 - cell_ * 15 / 4);
        PaintText(card_.caption, cell_ / 2, card_.height / 2);
        return std::move(picture_);
    }

private:
    void PaintGrid() {
        for (int y = 0; y < card_.height; ++y) {
            const Color ground = Mix(card_.background, kBlack, y * kWhole / 2 / card_.height);
            const Color line = Mix(ground, kWhite, kWhole / 3);
            for (int x = 0; x < card_.width; ++x) {
                picture_.At(x, y) = x % cell_ == 0 || y % cell_ == 0 ? line : ground;
            }
        }
    }

    // It reaches the outermost pixels, so a picture that is cut or shifted shows.
    void PaintBorder() {
        const auto colorAt = [&](int along) { return (along + cell_ / 2) / cell_ % 2 ? kBlack : kWhite; };
        for (int depth = 0; depth < cell_ / 5; ++depth) {
            for (int x = 0; x < card_.width; ++x) {
                picture_.At(x, depth) = picture_.At(x, card_.height - 1 - depth) = colorAt(x);
            }
            for (int y = 0; y < card_.height; ++y) {
                picture_.At(depth, y) = picture_.At(card_.width - 1 - depth, y) = colorAt(y);
            }
        }
    }

    // Each in its own colour, so a mirrored picture shows.
    void PaintCornerTargets() {
        constexpr Color kColors[] = {kRed, kGreen, kBlue, kYellow};
        constexpr int kRings = 4;
        const int inset = 2 * cell_;
        const Color* color = kColors;
        for (const int y : {inset, card_.height - inset}) {
            for (const int x : {inset, card_.width - inset}) {
                for (int ring = kRings; ring > 0; --ring) {
                    FillCircle(x, y, cell_ * ring / kRings, [&](int, int) { return ring % 2 ? *color : kWhite; });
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
            const int top = quarters * cell_ / 4;
            quarters += band.quarterCells;
            for (int x = 0; x < diameter; ++x) {
                const Color color = band.colorAt(x, diameter);
                for (int y = top; y < quarters * cell_ / 4; ++y) bands.At(x, y) = color;
            }
        }

        const int rim = cell_ / 12;
        FillCircle(card_.width / 2, card_.height / 2, diameter / 2 + rim, [](int, int) { return kWhite; });
        FillCircle(card_.width / 2, card_.height / 2, diameter / 2, [&](int x, int y) { return bands.At(x, y); });
    }

    // `colorAt` takes a position in the circle's bounding square. The outermost pixel is blended.
    template <typename ColorAt>
    void FillCircle(int centerX, int centerY, int radius, ColorAt colorAt) {
        for (int y = -radius; y < radius; ++y) {
            for (int x = -radius; x < radius; ++x) {
                const int depth = radius * radius - x * (x + 1) - y * (y + 1);
                if (depth <= 0) continue;
                const Color color = colorAt(x + radius, y + radius);
                Color& pixel = picture_.At(centerX + x, centerY + y);
                pixel = depth >= 2 * radius ? color : Mix(pixel, color, depth * kWhole / (2 * radius));
            }
        }
    }

    void PaintText(std::string_view text, int height, int centerY) {
        const Font font{height};
        const int baseline = centerY + font.CapitalHeight() / 2;
        int pen = (card_.width - font.Width(text)) / 2;
        for (const char letter : text) {
            const Glyph glyph = font.Render(letter);
            PaintGlyph(glyph, pen + glyph.left, baseline + glyph.top);
            pen += glyph.advance;
        }
    }

    void PaintGlyph(const Glyph& glyph, int left, int top) {
        for (int y = 0; y < glyph.height; ++y) {
            for (int x = 0; x < glyph.width; ++x) {
                Color& pixel = picture_.At(left + x, top + y);
                pixel = Mix(pixel, kWhite, glyph.coverage[y * glyph.width + x]);
            }
        }
    }

    const TestCard& card_;
    Picture picture_;
    int cell_;
};

}  // namespace

Picture Paint(const TestCard& card) {
    return Painter{card}.Paint();
}

}  // namespace sim
