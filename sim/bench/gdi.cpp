// GDI on head 0: fills, copies, image loads, text and lines, each warm, as a desktop makes them.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/bench/measure.h"
#include "sim/engine/device_bitmap.h"
#include "sim/engine/display.h"
#include "sim/engine/drawing.h"
#include "sim/engine/geometry.h"
#include "sim/scenes/scene.h"

namespace sim::bench {
namespace {

constexpr Mode kDesktopMode = {1024, 768, 32};
constexpr RECTL kBlock = {100, 100, 164, 164};
constexpr SIZEL kLargeImage = {256, 256};
constexpr int kTile = 16;

// `count` tiles of kTile pixels in rows of 32, one apart.
std::vector<RECTL> Tiles(int count) {
    std::vector<RECTL> tiles;
    tiles.reserve(count);
    // Tile 33 has column 1 and row 1, so it starts at x 17, y 217. A hundred tiles make three full
    // rows and four more.
    for (int i = 0; i < count; ++i)
        tiles.push_back(Rectangle({(i % 32) * (kTile + 1), 200 + (i / 32) * (kTile + 1)}, {kTile, kTile}));
    return tiles;
}

// The smallest rectangle that holds them all. The list must not be empty, because the bounds start
// from its first element.
RECTL Around(const std::vector<RECTL>& rects) {
    RECTL bounds = rects.front();
    for (const RECTL& rect : rects) {
        bounds = {std::min(bounds.left, rect.left), std::min(bounds.top, rect.top),
                  std::max(bounds.right, rect.right), std::max(bounds.bottom, rect.bottom)};
    }
    return bounds;
}

Bitmap Stripes(SIZEL size, ULONG format, std::optional<Palette> palette = {}) {
    Bitmap bitmap{size, format, std::move(palette)};
    for (int y = 0; y < size.cy; ++y) {
        // One bit per pixel gives runs of three equal pixels that swap value from row to row: row
        // 0 begins 0, 0, 0, 1 and row 1 begins 1, 1, 1, 0. Other formats get a number that changes
        // with each column and row.
        for (int x = 0; x < size.cx; ++x) bitmap.Set(x, y, format == BMF_1BPP ? (x / 3 + y) % 2 : x * 7 + y);
    }
    return bitmap;
}

// One enabled desktop shared by the groups of measurements. Each result goes to `figures_` in the
// order measured, and the tenfold comparisons read the last two from there.
class Desktop {
public:
    explicit Desktop(Bench& bench) : bench_{bench} {
        if (!head_.Enable(kDesktopMode)) throw std::runtime_error{"head 0 did not come up"};
    }

    void MeasureFills() {
        const Pixel red = head_.Color(0xD04030);
        Measure("fill, solid, 64x64", [&] { Expect(FillRect(Screen(), kBlock, red), "fill"); });

        Brush hatch = Brush::TwoColor({0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}, red, 0);
        Measure("fill, mono brush, 64x64", [&] { Blit(kBlock, hatch); });

        const Bitmap pattern = Stripes({8, 8}, BMF_32BPP);
        Brush colored{pattern};
        Measure("fill, colour brush, 64x64", [&] { Blit(kBlock, colored); });

        for (const int count : {10, 100}) {
            const std::vector<RECTL> tiles = Tiles(count);
            const Clip clip = Clip::Union(tiles);
            // The rectangle filled is the bounds of all the tiles, and the clip alone limits it to
            // them. For 10 tiles the bounds run from (0, 200) to (169, 216).
            Measure("fill, solid, " + std::to_string(count) + " rectangles of a clip",
                    [&] { Expect(FillRect(Screen(), Around(tiles), red, &clip), "fill"); });
        }
        // The last two entries are the runs with 10 and 100, as the loop just added them. Another
        // measurement between the loop and this line would pair the wrong figures.
        Bench::CompareTenfold("rectangles", figures_.end()[-2], figures_.back());
    }

    void MeasureCopies() {
        Measure("copy, screen to screen, 64x64", [&] {
            Expect(CopyBits(Screen(),
                            {.rect = Moved(kBlock, {200, 40}), .source = &Screen(), .from = {100, 100}}),
                   "copy");
        });

        DeviceBitmap sprite{head_, {64, 64}};
        const RECTL whole = Rectangle({}, {64, 64});
        // The whole sprite has the key colour that the copy below names.
        Expect(FillRect(sprite, whole, head_.Color(0xFF00FF)), "clear the sprite");
        Measure("copy, keyed, from video memory, 64x64", [&] {
            Expect(TransparentBlt(Screen(), {.rect = Moved(whole, {400, 100}),
                                             .source = &sprite.Object(),
                                             .sourceRect = whole,
                                             .key = head_.Color(0xFF00FF)}),
                   "copy keyed");
        });
    }

    void MeasureImageLoads() {
        Bitmap same = Stripes(kLargeImage, BMF_32BPP);
        Measure("image load, 32 bpp to 32 bpp, 256x256", [&] {
            Expect(DrawImage(Screen(), {10, 10}, same), "load");
        });

        Bitmap small = Stripes({16, 16}, BMF_32BPP);
        Measure("image load, 32 bpp to 32 bpp, 16x16", [&] {
            Expect(DrawImage(Screen(), {10, 10}, small), "load");
        });

        Bitmap indexed = Stripes(kLargeImage, BMF_8BPP, Palette::ForFormat(BMF_8BPP));
        Measure("image load, 8 bpp to 32 bpp, 256x256", [&] {
            Expect(DrawImage(Screen(), {10, 10}, indexed), "load");
        });

        // The palette has two entries because the stripes of this format hold only 0 and 1.
        Bitmap mono = Stripes(kLargeImage, BMF_1BPP, Palette::Indexed({0x000000, 0xFFFFFF}));
        Measure("image load, 1 bpp to 32 bpp, 256x256", [&] {
            Expect(DrawImage(Screen(), {10, 10}, mono), "load");
        });
    }

    void MeasureText() {
        Font font{Face::Sans, 13};
        const std::string line = "The quick brown fox jumps over the lazy dog. 0123456789 ";
        for (const int count : {10, 100}) {
            std::string words;
            while (std::ssize(words) < count) words += line;
            // The line has 56 characters, so 10 glyphs are cut from one copy of it and 100 from
            // two.
            words.resize(count);
            Text text{font, words, {4, 400}};
            Measure("text, cached, " + std::to_string(count) + " glyphs",
                    [&] { Expect(TextOut(Screen(), {.text = &text, .color = head_.Color(0)}), "write"); });
        }
        Bench::CompareTenfold("glyphs", figures_.end()[-2], figures_.back());
    }

    void MeasureLines() {
        const Pixel blue = head_.Color(0x3070D0);
        Measure("line, 100 pixels", [&] {
            Expect(LineTo(Screen(), {{10, 600}, {110, 640}, blue}), "draw a line");
        });

        // The clip ends at x 60, halfway along a line that runs from x 10 to x 110.
        const Clip clip{RECTL{0, 0, 60, 768}};
        Measure("line, clipped", [&] {
            Expect(LineTo(Screen(), {.from = {10, 600}, .to = {110, 640}, .color = blue, .clip = &clip}),
                   "draw a line");
        });

        for (const int count : {10, 100}) {
            std::vector<POINTL> points;
            // One point more than the segments. The x position wraps after 100 points: point 99 is
            // at x 901 and point 100 back at x 10, so the last of 100 segments crosses the whole
            // zigzag.
            for (int i = 0; i <= count; ++i) points.push_back({10 + 9 * (i % 100), 650 + (i % 2) * 30});
            Path path = Path::Polyline(points);
            Measure("polyline, " + std::to_string(count) + " segments",
                    [&] { Expect(StrokePath(Screen(), {.path = &path, .color = blue}), "draw lines"); });
        }
        Bench::CompareTenfold("segments", figures_.end()[-2], figures_.back());
    }

private:
    // Stores an empty entry too when the filter skips the operation, so the last two entries still
    // belong to the same loop, and CompareTenfold prints nothing if either is empty.
    void Measure(const std::string& name, const std::function<void()>& call) {
        figures_.push_back(bench_.Measure(name, computer_.machine, call));
    }

    SURFOBJ& Screen() const { return head_.Screen(); }

    void Blit(const RECTL& rect, Brush& brush) {
        Expect(BitBlt(Screen(), {.rect = rect, .rop = kPatternCopy, .brush = &brush}), "fill");
    }

    Bench& bench_;
    Computer computer_;
    // Built from `computer_`, so it must be declared after it; it is also destroyed first.
    Display head_{computer_.machine.engine, computer_.driver, computer_.machine.miniport.Handle(0)};
    std::vector<std::optional<Figures>> figures_;
};

}  // namespace

void MeasureGdi(Bench& bench) {
    Desktop desktop{bench};
    desktop.MeasureFills();
    desktop.MeasureCopies();
    desktop.MeasureImageLoads();
    desktop.MeasureText();
    desktop.MeasureLines();
}

}  // namespace sim::bench
