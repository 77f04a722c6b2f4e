// A desktop of overlapping windows, in full colour on one head and dithered on the other. As on a real
// desktop, each window is drawn through the region that those above it leave.
#include <algorithm>

#include "sim/engine/device_bitmap.h"
#include "sim/engine/drawing.h"
#include "sim/engine/geometry.h"
#include "sim/scenes/scene.h"

namespace sim {
namespace {

constexpr SIZEL kScreen = {800, 600};
constexpr int kBorder = 4;
constexpr int kTitleHeight = 22;

constexpr Rgb kBlack = 0x000000;
constexpr Rgb kWhite = 0xFFFFFF;
constexpr Rgb kFace = 0xC0C0C0;
constexpr Rgb kShadow = 0x808080;
constexpr Rgb kNavy = 0x000080;
constexpr Rgb kSky = 0xA6CAF0;
constexpr Rgb kWallpaper = 0x3A6EA5;
constexpr Rgb kKey = 0xFF00FF;
constexpr Rgb kInks[] = {0xD04030, 0xE0A020, 0x40A050, 0x3070D0, 0x8050B0, 0x20A0A0};

// Rectangles exclude their right and bottom edges, and insetting keeps that.
RECTL Inset(const RECTL& rect, int by) {
    return {rect.left + by, rect.top + by, rect.right - by, rect.bottom - by};
}

// Draws on a head through a clip region.
class Painter {
public:
    // Only references are kept, so the display and the clip region must outlive the painter.
    Painter(Display& display, const Clip& clip) : display_{display}, screen_{display.Screen()}, clip_{clip} {}

    Display& Head() const { return display_; }
    bool HasPalette() const { return display_.Colors().IsIndexed(); }

    void Fill(const RECTL& rect, Brush brush) const {
        Expect(BitBlt(screen_, {.rect = rect, .rop = kPatternCopy, .brush = &brush, .clip = &clip_}), "fill");
    }

    void Fill(const RECTL& rect, Rgb color) const {
        // With a palette the colour is approximated by a dither pattern; otherwise one solid
        // colour does.
        Fill(rect, HasPalette() ? Brush::Dithered(display_, color) : Brush{display_.Color(color)});
    }

    void Shade(const RECTL& rect, Rgb from, Rgb to, ULONG mode = GRADIENT_FILL_RECT_H) const {
        // A head with a palette gets no gradient, just the starting colour, dithered by Fill.
        if (HasPalette()) return Fill(rect, from);
        const Gradient call{
            .vertices = {Vertex({rect.left, rect.top}, from), Vertex({rect.right, rect.bottom}, to)},
            .mode = mode,
            .clip = &clip_};
        Expect(GradientFill(screen_, call), "shade");
    }

    void Lines(const std::vector<POINTL>& points, Rgb color, LineStyle style = LineStyle::Solid()) const {
        Path path = Path::Polyline(points);
        // Lines, like text, take a single colour of the display even where fills are dithered.
        Expect(StrokePath(screen_,
                          {.path = &path, .color = display_.Color(color), .style = &style, .clip = &clip_}),
               "draw lines");
    }

    void Write(Font& font, POINTL at, std::string_view words, Rgb color) const {
        Text text{font, words, at};
        Expect(TextOut(screen_, {.text = &text, .color = display_.Color(color), .clip = &clip_}), "write");
    }

    void Raise(const RECTL& rect) const {
        const auto [left, top, right, bottom] = rect;
        Fill(rect, kFace);
        Lines({{left, bottom - 1}, {left, top}, {right, top}}, kWhite);
        // Drawn after the white edges, so the black takes the bottom left corner that both start
        // from. The -1 keeps it inside the rectangle, whose right and bottom are exclusive.
        Lines({{left, bottom - 1}, {right - 1, bottom - 1}, {right - 1, top}}, kBlack);
    }

    // Both take their image from video memory, where the chip can read it.
    void Stamp(SURFOBJ& image, POINTL at) const {
        const RECTL whole = Rectangle({}, image.sizlBitmap);
        Expect(TransparentBlt(screen_, {.rect = Moved(whole, at),
                                        .source = &image,
                                        .sourceRect = whole,
                                        .key = display_.Color(kKey),
                                        .clip = &clip_}),
               "draw a keyed image");
    }

    void Veil(SURFOBJ& image, POINTL at, BYTE alpha) const {
        const RECTL whole = Rectangle({}, image.sizlBitmap);
        Expect(AlphaBlend(screen_, {.rect = Moved(whole, at),
                                    .source = &image,
                                    .sourceRect = whole,
                                    .alpha = alpha,
                                    .clip = &clip_}),
               "blend an image");
    }

private:
    Display& display_;
    SURFOBJ& screen_;
    const Clip& clip_;
};

void PaintNotes(const Painter& paint, const RECTL& client) {
    constexpr const char* kLines[] = {"The graphics engine hands every call to the driver,",
                                      "which turns it into packets for the drawing engine.",
                                      "",
                                      "Glyphs are packed into video memory once and then",
                                      "cost a single packet each. Fills, lines and images",
                                      "are cut by the windows that lie on top of them.",
                                      "",
                                      "The quick brown fox jumps over the lazy dog.",
                                      "0123456789  (){}[]<>  +-*/=  &%$#@!?"};
    constexpr int kLineHeight = 20;
    Font font{Face::Serif, 17};
    paint.Fill(client, kWhite);
    POINTL at{client.left + 10, client.top + 4};
    for (const char* line : kLines) {
        // Moves on before the test below, so that an empty string still leaves a blank line.
        at.y += kLineHeight;
        if (*line) paint.Write(font, at, line, kBlack);
    }
}

void PaintChart(const Painter& paint, const RECTL& client) {
    constexpr std::array<BYTE, 8> kHatches[] = {{0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},
                                                {0xFF, 0x80, 0x80, 0x80, 0xFF, 0x08, 0x08, 0x08},
                                                {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}};
    constexpr int kHeights[] = {60, 105, 85, 140, 120, 170};
    constexpr int kStep = 54;
    // The plot is 342 by 198 pixels. The last bar ends 320 from the left and the highest trend
    // point is 170 + 16 = 186 up, so a taller or an extra bar needs a larger window.
    const RECTL plot = Inset(client, 20);

    paint.Fill(client, kWhite);
    for (int y = plot.bottom; y > plot.top; y -= 35)
        paint.Lines({{plot.left, y}, {plot.right, y}}, kShadow, LineStyle::Alternate());

    std::vector<POINTL> trend;
    for (int i = 0; i < std::ssize(kHeights); ++i) {
        // Bars hang from their top edge, so the height is subtracted from the plot's bottom. With
        // 38 wide bars in steps of 54, 16 pixels stay free between neighbours.
        const RECTL bar =
            Rectangle({plot.left + 12 + i * kStep, plot.bottom - kHeights[i]}, {38, kHeights[i]});
        if (i % 2) {
            paint.Fill(bar, kInks[i]);
        } else {
            // Bars 0, 2 and 4 are hatched, and halving the index gives them patterns 0, 1 and 2.
            paint.Fill(bar, Brush::TwoColor(kHatches[i / 2], paint.Head().Color(kWhite),
                                            paint.Head().Color(kInks[i])));
        }
        trend.push_back({(bar.left + bar.right) / 2, bar.top - 16});
    }
    paint.Lines(trend, kNavy, LineStyle::Dashes({3, 1, 1, 1}));
    // The axes come last so that they lie over the grid lines.
    paint.Lines({{plot.left, plot.top}, {plot.left, plot.bottom}, {plot.right, plot.bottom}}, kBlack);
}

// A ball lit from the top left, on the key colour.
Bitmap Ball(int radius, Rgb color) {
    Bitmap ball{{2 * radius, 2 * radius}, BMF_32BPP};
    // The squared distance from (centre, centre), scaled so that 256 is one radius away.
    const auto distance = [&](int x, int y, int centre) {
        return 256 * ((x - centre) * (x - centre) + (y - centre) * (y - centre)) / (radius * radius);
    };
    for (int y = 0; y < 2 * radius; ++y) {
        for (int x = 0; x < 2 * radius; ++x) {
            // The highlight sits at two thirds of the radius from the top and the left, 22 for a
            // radius of 34. There the light is 360, brighter than the plain colour at 256, and it
            // falls off with the squared distance.
            const int light = 360 - distance(x, y, radius * 2 / 3) / 2;
            // Stopping at 254 keeps a lit pixel from ever matching the key, which has red and blue
            // at 255; such a pixel would turn into a hole. A level of 224 at full light comes to
            // 315 and is cut to 254.
            const auto lit = [&](int level) { return std::clamp(level * light / 256, 0, 254); };
            // A pixel is either ball or exactly the key. A blended rim would not match the key and
            // would show as a magenta fringe.
            ball.Set(x, y,
                     distance(x, y, radius) < 250
                         ? MakeRgb(lit(Red(color)), lit(Green(color)), lit(Blue(color)))
                         : kKey);
        }
    }
    return ball;
}

void PaintPictures(const Painter& paint, const RECTL& client) {
    constexpr int kRadius = 34;
    paint.Shade(client, 0x203050, 0xE0B080, GRADIENT_FILL_RECT_V);
    for (int i = 0; i < std::ssize(kInks); ++i) {
        Bitmap image = Ball(kRadius, kInks[i]);
        DeviceBitmap sprite{paint.Head(), image.sizlBitmap};
        // The ball is painted in system memory and copied into the device bitmap, from which Stamp
        // then draws it.
        Expect(DrawImage(sprite, {}, image), "load an image");
        // Every second ball sits 40 pixels lower, on top of a slope of 8 a ball: the first three
        // lie 16, 64 and 32 below the client's top.
        paint.Stamp(sprite, {client.left + 14 + i * 44, client.top + 16 + i % 2 * 40 + i * 8});
    }

    DeviceBitmap glass{paint.Head(), {client.right - client.left - 40, 56}};
    FillRect(glass, Rectangle({}, glass.Object().sizlBitmap), paint.Head().Color(kWhite));
    // An alpha of 140 out of 255 lets the white cover about 55 percent. The words are written
    // afterwards, so they stay fully black.
    paint.Veil(glass, {client.left + 20, client.bottom - 84}, 140);
    Font font{Face::SansBold, 22};
    paint.Write(font, {client.left + 52, client.bottom - 48}, "Keyed and blended", kBlack);
}

// A window's place and the function that fills its client area; the frame around it is the same
// for all and is drawn by PaintWindow.
struct Window {
    const char* title;
    RECTL frame;
    void (*paint)(const Painter&, const RECTL& client);
};

// The topmost first.
constexpr Window kWindows[] = {
    {"Pictures", {420, 290, 760, 530}, PaintPictures},
    {"Chart", {90, 230, 480, 500}, PaintChart},
    {"Notes", {250, 36, 730, 310}, PaintNotes},
};

void PaintWindow(Display& display, const Clip& visible, const Window& window, Font& titleFont) {
    const RECTL inside = Inset(window.frame, kBorder);
    const RECTL title{inside.left, inside.top, inside.right, inside.top + kTitleHeight};
    // For the "Notes" window, whose top is 36, the title runs from 40 to 62 and the client area
    // starts at 64.
    const RECTL client{inside.left, title.bottom + 2, inside.right, inside.bottom};
    // Compares addresses, so `window` must be the element of kWindows itself; a copy would never
    // be active.
    const bool active = &window == kWindows;

    const Painter frame{display, visible};
    frame.Raise(window.frame);
    frame.Shade(title, active ? kNavy : kShadow, active ? kSky : kFace);
    frame.Write(titleFont, {title.left + 6, title.bottom - 6}, window.title, kWhite);

    const RECTL close = Rectangle({title.right - 19, title.top + 3}, {16, 16});
    const RECTL cross = Inset(close, 4);
    frame.Raise(close);
    frame.Lines({{cross.left, cross.top}, {cross.right, cross.bottom}}, kBlack);
    // A line leaves out its last pixel, so this one aims one row above the cross to end on its top
    // right pixel, as the other stroke ends on the bottom right one.
    frame.Lines({{cross.left, cross.bottom - 1}, {cross.right, cross.top - 1}}, kBlack);

    // The narrowed clip is a temporary that the painter refers to. It lives until the end of this
    // statement, which covers the whole call.
    window.paint({display, visible.Within(client)}, client);
}

// Works from the topmost window down and takes each frame out of the region that is left, so
// nothing is painted where a higher window already lies. The "Chart" window, for example, loses
// its overlap with "Pictures", x from 420 to 480 and y from 290 to 500.
void PaintDesktop(Display& display, const char* caption) {
    constexpr RECTL kTaskBar = {0, kScreen.cy - 30, kScreen.cx, kScreen.cy};
    Font font{Face::SansBold, 15};
    Clip uncovered{Rectangle({}, kScreen)};
    for (const Window& window : kWindows) {
        PaintWindow(display, uncovered.Within(window.frame), window, font);
        uncovered = uncovered.Without(window.frame);
    }
    // By now the region is what no window covers, so the wallpaper can be filled over the whole
    // screen without touching them.
    const Painter paint{display, uncovered};
    paint.Fill(Rectangle({}, kScreen), kWallpaper);
    paint.Raise(kTaskBar);
    paint.Write(font, {10, kTaskBar.bottom - 10}, caption, kBlack);
}

// A white arrow with a black rim and a soft shadow.
Bitmap Arrow() {
    // The head is a triangle with a slanted edge whose lower part is cut back along x + y = 21;
    // the tail is a slanted bar that moves right by one pixel every two rows.
    const auto inArrow = [](int x, int y) {
        const bool head = x >= 0 && x <= y && 2 * y + x <= 46 && (y <= 15 || x + y <= 21);
        const bool tail = y >= 14 && y <= 24 && 2 * x >= y - 4 && 2 * x <= y + 4;
        return head || tail;
    };
    Bitmap arrow{{32, 32}, BMF_32BPP};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // A pixel is white only if its four neighbours belong to the arrow too, which leaves a
            // black rim one pixel wide.
            const bool core =
                inArrow(x - 1, y) && inArrow(x + 1, y) && inArrow(x, y - 1) && inArrow(x, y + 1);
            // Counts how many of three shifted copies of the arrow cover the pixel, so the shadow
            // has a strength of 30, 60 or 90 and fades towards its edges.
            const int shade = 30 * (inArrow(x - 2, y - 1) + inArrow(x - 3, y - 2) + inArrow(x - 4, y - 3));
            // The strength goes into the alpha byte over black. It is at most 90, so the shift
            // stays within a signed int.
            arrow.Set(x, y, inArrow(x, y) ? 0xFF000000 | (core ? kWhite : kBlack) : shade << 24);
        }
    }
    return arrow;
}

}  // namespace

Monitors PlayGdi(Machine& machine, Driver& driver) {
    Display first{machine.engine, driver, machine.miniport.Handle(0)};
    Display second{machine.engine, driver, machine.miniport.Handle(1)};
    Expect(first.Enable({kScreen.cx, kScreen.cy, 32}), "enable head 0");
    Expect(second.Enable({kScreen.cx, kScreen.cy, 8}), "enable head 1");
    second.SetOrigin({kScreen.cx, 0});

    // The pointer is there first, so the drawing has to keep it out of the way.
    Bitmap arrow = Arrow();
    Expect(first.SetPointerShape({.color = &arrow, .flags = SPS_ALPHA}, {640, 220}) == SPS_ACCEPT_NOEXCLUDE,
           "take the pointer");
    PaintDesktop(first, "Head 0: 32 bits a pixel");
    PaintDesktop(second, "Head 1: 256 colours, dithered");
    // A move of 10 by 8 pixels, less than the arrow's 32, uncovers part of the "Notes" window that
    // was painted while the pointer lay over it; the photograph shows whether it is intact.
    first.MovePointer({650, 228});
    return Photograph(machine);
}

}  // namespace sim
