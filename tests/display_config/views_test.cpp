// The rotated views: whatever is drawn, the turned surface that the monitors show holds each view of the
// desktop turned by a quarter, the way that the view's pivot bit says.
#include "display_config/views.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <span>
#include <stdexcept>
#include <vector>

#include "chip/packet.h"
#include "core/command_stream.h"
#include "core/rect.h"
#include "platform/ddi.h"
#include "sim/engine/pixels.h"
#include "tests/support/drawing_rig.h"
#include "tests/support/packets.h"

namespace {

// Draws on the simulated chip and then compares two surfaces in its memory: the primary that holds
// the desktop, and the second one, which holds the views turned by a quarter. EnableTurned
// switches a layout on and ViewsAgree is the common judge, working out the turn itself pixel by
// pixel so that it shares no arithmetic with the driver. The random test checks the picture after
// many kinds of call. The others read the chip's trace, packets or counters to pin down how the
// picture came about: by bands copied with the texture unit or by the drawing replayed in the
// view. The remaining tests cover refused modes, failing steps and the command stream that is held
// while the views are on.
constexpr sim::Mode kSmallDesktop{256, 128, 32};

// A layout as a person would describe it: where the views lie in the desktop, and where they go in the
// turned surface, for a desktop of w × h pixels.
struct Layout {
    // Goes into the failure trace, so that a mismatch names the layout it came from.
    const char* name;
    bool bSideBySide;
    bool bStacked;
    bool bSideBySideToStacked;
    // Also the number of pivot bits that count for the layout: ViewsAgree reads bit 0 for view 0
    // and bit 1 for view 1.
    int cViews;
    // The rectangles are half open. Source and target of one view have width and height exchanged,
    // which ViewsAgree relies on when it maps pixels from one to the other.
    RECTL (*source)(int view, LONG w, LONG h);
    RECTL (*target)(int view, LONG w, LONG h);
};

// Tests pick layouts by index, 0 for one view, 1 for side by side and 3 for side by side turned
// into stacked, so a new entry belongs at the end.
const Layout kLayouts[] = {
    {"One", false, false, false, 1,
     [](int, LONG w, LONG h) {
         return RECTL{0, 0, w, h};
     },
     [](int, LONG w, LONG h) {
         return RECTL{0, 0, h, w};
     }},
    {"SideBySide", true, false, false, 2,
     [](int view, LONG w, LONG h) {
         // The right edge is w / 2 * 2 and not w, which leaves out an odd last column: 255 gives
         // 127 to 254. The halves must be equally wide, since both become the same height in the
         // turned surface.
         return view == 0 ? RECTL{0, 0, w / 2, h} : RECTL{w / 2, 0, w / 2 * 2, h};
     },
     [](int view, LONG w, LONG h) {
         // Turned views lie next to each other, so the second starts at x = h. A desktop of 256 x
         // 128 gives {0, 0, 128, 128} and {128, 0, 256, 128}, a turned surface just as large as
         // the desktop.
         return view == 0 ? RECTL{0, 0, h, w / 2} : RECTL{h, 0, 2 * h, w / 2};
     }},
    {"Stacked", false, true, false, 2,
     [](int view, LONG w, LONG h) {
         return view == 0 ? RECTL{0, 0, w, h / 2} : RECTL{0, h / 2, w, h};
     },
     [](int view, LONG w, LONG h) {
         // Here each turned view is h / 2 wide and w high, one below the other: 256 x 128 gives
         // {0, 0, 64, 256} and {0, 256, 64, 512}.
         return view == 0 ? RECTL{0, 0, h / 2, w} : RECTL{0, w, h / 2, 2 * w};
     }},
    {"SideBySideStacked", false, false, true, 2,
     [](int view, LONG w, LONG h) {
         return view == 0 ? RECTL{0, 0, w / 2, h} : RECTL{w / 2, 0, w, h};
     },
     [](int view, LONG w, LONG h) {
         // The desktop is split left and right as in SideBySide, but the turned halves go below
         // each other: 256 x 128 gives {0, 0, 128, 128} and {0, 128, 128, 256}.
         return view == 0 ? RECTL{0, 0, h, w / 2} : RECTL{0, w / 2, h, w};
     }},
};

// Adds the size to those that the configuration already has, so a rig made with it can still run
// 640 x 480 as well.
RigConfig WithSmallDesktop(RigConfig config = {}) {
    config.machine.miniport.sizes.push_back({kSmallDesktop.width, kSmallDesktop.height});
    return config;
}

// "ClockWisePivot" has a bit for each view.
PDEV& EnableTurned(Rig& rig, const Layout& layout, ULONG ulPivots, const sim::Mode& mode) {
    // The order matters: the option is stored before the PDEV is made, and the layout is written
    // into the PDEV before EnableSurface, which is the step that refuses a layout or builds the
    // turned surface for it.
    rig.Option(u"ClockWisePivot") = ulPivots;
    // Throwing ends the test at once, where going on would use a PDEV or a surface that does not
    // exist.
    if (!rig.Head(0).EnablePdev(mode)) throw std::runtime_error{"no PDEV"};
    PrimaryViews& views = rig.Pdev().views;
    views.bOn = true;
    views.bSideBySide = layout.bSideBySide;
    views.bStacked = layout.bStacked;
    views.bSideBySideToStacked = layout.bSideBySideToStacked;
    if (!rig.Head(0).EnableSurface()) throw std::runtime_error{"no surface"};
    return rig.Pdev();
}

// Copies just the bytes of one pixel into a zeroed word, so that pixels of one, two and four bytes
// can be compared as plain numbers. Coordinates are not checked against the surface.
ULONG PixelAt(const OffscreenSurface& surface, ULONG cjPixel, LONG x, LONG y) {
    ULONG ulPixel = 0;
    std::memcpy(&ulPixel, surface.pjBits + y * surface.lStride + x * cjPixel, cjPixel);
    return ulPixel;
}

// The turned surface against the primary, turned here pixel by pixel: a pivoted view takes (x, y) to
// (y, W - 1 - x), the other to (H - 1 - y, x).
testing::AssertionResult ViewsAgree(Rig& rig, const Layout& layout, ULONG ulPivots) {
    // Queued commands have to reach memory first, or the comparison would read both surfaces
    // before the drawing and its copy are done.
    rig.chip.RunUntilIdle();
    const PDEV& pdev = rig.Pdev();
    const OffscreenSurface& primary = *pdev.offscreen.pScreen;
    const OffscreenSurface& second = *pdev.offscreen.pSecond;
    const ULONG cjPixel = pdev.mode.cjPixel;
    // At 15 bits per pixel the top bit of the 16-bit word carries no color, so a difference there
    // is ignored.
    const ULONG ulColorBits = pdev.mode.cBitsPerPixel == 15 ? 0x7FFF : ~0u;
    const auto [w, h] = pdev.mode.sizlScreen;
    for (int view = 0; view < layout.cViews; ++view) {
        const RECTL rclSource = layout.source(view, w, h);
        const RECTL rclTarget = layout.target(view, w, h);
        // The shift binds before the mask: with pivots 2, view 0 gives 0 and view 1 gives 1.
        const bool bPivoted = ulPivots >> view & 1;
        for (LONG y = 0; y < Height(rclSource); ++y) {
            for (LONG x = 0; x < Width(rclSource); ++x) {
                // In a view of 128 x 128, the top left pixel (0, 0) goes to (0, 127) when pivoted
                // and to (127, 0) when not. The coordinates are relative to the view; the corners
                // of source and target are added below.
                const POINTL turned =
                    bPivoted ? POINTL{y, Width(rclSource) - 1 - x} : POINTL{Height(rclSource) - 1 - y, x};
                const ULONG ulWant = PixelAt(primary, cjPixel, rclSource.left + x, rclSource.top + y);
                const ULONG ulGot =
                    PixelAt(second, cjPixel, rclTarget.left + turned.x, rclTarget.top + turned.y);
                if (((ulWant ^ ulGot) & ulColorBits) == 0) continue;
                // Stops at the first pixel that differs and gives its place on the desktop, not in
                // the turned surface, since that is where the drawing call can be looked up.
                return testing::AssertionFailure()
                       << "view " << view << ": desktop pixel (" << rclSource.left + x << ", "
                       << rclSource.top + y << ") is " << std::hex << ulWant << ", turned " << ulGot;
            }
        }
    }
    return testing::AssertionSuccess();
}

// Whole and half pixels are where the line rules have their ties.
FIX RandomFix(Random& random, LONG low, LONG high) {
    // The whole part lies in low to high, both included, and the fraction stays below one. Callers
    // pass the last pixel as high, so the point stays left of or above the area's far edge.
    return random.Between(low, high) * kFixOne +
           random.OneOf({0, kFixOne / 2, random.Between(0, kFixOne - 1)});
}

sim::Path RandomPath(Random& random, const RECTL& area, bool bIntegral) {
    const auto point = [&] {
        // Braces evaluate from left to right, so x is drawn before y on any compiler and a seed
        // gives the same path again.
        const POINTFIX at{RandomFix(random, area.left, area.right - 1),
                          RandomFix(random, area.top, area.bottom - 1)};
        // The shift drops the fraction and rounds down: a point at 5.5 becomes 5.
        return bIntegral ? sim::ToFix({at.x >> kFixShift, at.y >> kFixShift}) : at;
    };
    sim::Path path;
    path.MoveTo(point(), false);
    for (int segments = random.Between(1, 5); segments > 0; --segments) path.LineTo(point());
    if (random.OneIn(3)) path.Close();
    return path;
}

sim::Glyphs RandomGlyphs(Random& random, SIZEL largest) {
    sim::Glyphs glyphs;
    // Handles run from 0 to 11. Text in these tests must keep to them, which is why Draw picks
    // handles from 0 to 11 and the fixed strings end at octal 13.
    for (char32_t handle = 0; handle < 12; ++handle) {
        const SIZEL size{random.Between(1, largest.cx), random.Between(1, largest.cy)};
        sim::Glyph glyph{RandomBitmap(random, size, BMF_1BPP),
                         {random.Between(-2, 2), -size.cy},
                         random.Between(1, size.cx + 2)};
        glyphs.emplace(handle, std::move(glyph));
    }
    return glyphs;
}

// One drawing call of any kind that the views must follow, anywhere on the desktop and often across the
// line between two views.
class RandomDrawing {
public:
    // Keeps references to the rig and the random source, so both must outlive it. Making the fonts
    // already takes numbers from the source, which shifts what the later calls draw for a given
    // seed.
    RandomDrawing(Rig& rig, Random& random)
        : rig_{rig},
          random_{random},
          fonts_{sim::Font{RandomGlyphs(random, {10, 12})}, sim::Font{RandomGlyphs(random, {70, 12})}} {}

    // NOLINTNEXTLINE(readability-function-size): one case for each kind of drawing, read best side by side
    void Draw() {
        SURFOBJ& screen = rig_.Head(0).Screen();
        // Rectangle, clip and color are drawn before the kind is chosen, even where the kind does
        // not use them. An added or removed draw changes the whole sequence that follows for a
        // seed.
        const RECTL bounds = RectAt({}, screen.sizlBitmap);
        const RECTL rcl = RandomRect(random_, bounds, {Width(bounds), Height(bounds)});
        const sim::Clip clip = RandomClip(random_, rcl);
        const CLIPOBJ* const pco = random_.OneIn(3) ? nullptr : &clip;
        const sim::Pixel color = RandomPixel(random_, screen);
        // The numbers 6 and 7 have no case of their own and fall to the default, so text comes up
        // twice as often as any other kind.
        switch (random_.Between(0, 11)) {
            case 0: {
                // Those that leave the pattern out, or invert the destination, go by another road.
                sim::Brush brush{color};
                const ROP4 rop = random_.OneOf<ROP4>({0xF0F0, 0x5A5A, 0x5555, 0x0000});
                sim::BitBlt(screen, {.rect = rcl, .rop = rop, .brush = &brush, .clip = pco});
                break;
            }
            case 1: {
                sim::Brush brush = sim::Brush::TwoColor({1, 2, 4, 8, 16, 32, 64, 128}, color, ~color);
                // The pattern is xored with the destination, so the result depends on what earlier
                // calls left on the screen.
                sim::BitBlt(screen, {.rect = rcl, .rop = 0x5A5A, .brush = &brush, .clip = pco});
                break;
            }
            case 2: {
                const POINTL from = TopLeft(RandomRect(random_, bounds, SizeOf(rcl)));
                // Source and destination are the same surface and may overlap, and the source may
                // lie in another view than the destination.
                sim::CopyBits(screen, {.rect = rcl, .source = &screen, .from = from, .clip = pco});
                break;
            }
            case 3: {
                sim::Bitmap image =
                    RandomBitmapLike(random_, screen, {random_.Between(1, 40), random_.Between(1, 40)});
                sim::DrawImage(screen, TopLeft(rcl), image, pco);
                break;
            }
            case 4: {
                // Lines take a plain rectangle as their clip or none at all, not the random clip
                // that the other kinds share.
                const sim::Clip rectangular{rcl};
                sim::LineTo(screen, {.from = TopLeft(RandomRect(random_, bounds, {1, 1})),
                                     .to = TopLeft(RandomRect(random_, bounds, {1, 1})),
                                     .color = color,
                                     .mix = random_.OneIn(3) ? sim::Mix(R2_XORPEN) : sim::Mix(R2_COPYPEN),
                                     .clip = random_.OneIn(2) ? nullptr : &rectangular});
                break;
            }
            case 5: {
                sim::Path path = RandomPath(random_, bounds, random_.OneIn(2));
                sim::StrokePath(screen, {.path = &path, .color = color, .clip = pco});
                break;
            }
            case 8: {
                // Small moves are composed off the screen, large ones put the background back first.
                const POINTL now = TopLeft(rig_.Pdev().pointer.rclDrawn);
                // The target is not held inside the desktop, so with a reach of 200 on 256 x 128
                // the pointer can also be moved partly or wholly over an edge.
                const LONG lReach = random_.OneIn(2) ? 6 : 200;
                rig_.Head(0).MovePointer(
                    {now.x + random_.Between(-lReach, lReach), now.y + random_.Between(-lReach, lReach)});
                break;
            }
            case 9: {
                sim::Bitmap image = RandomBitmapLike(random_, screen, SizeOf(rcl));
                sim::TransparentBlt(screen, {.rect = rcl,
                                             .source = &image,
                                             .sourceRect = image.Bounds(),
                                             .key = sim::Row{image, 0}.Get(0),
                                             .clip = pco});
                break;
            }
            case 10: {
                sim::Bitmap image = RandomBitmapLike(random_, screen, SizeOf(rcl));
                sim::AlphaBlend(screen, {.rect = rcl,
                                         .source = &image,
                                         .sourceRect = image.Bounds(),
                                         .alpha = static_cast<BYTE>(random_.Between(0, 255)),
                                         .clip = pco});
                break;
            }
            case 11: {
                const sim::Gradient gradient{
                    {sim::Vertex(TopLeft(rcl), 0xFF0000), sim::Vertex({rcl.right, rcl.bottom}, 0x0000FF)},
                    {0, 1},
                    random_.OneIn(2) ? ULONG{GRADIENT_FILL_RECT_H} : ULONG{GRADIENT_FILL_RECT_V},
                    pco};
                sim::GradientFill(screen, gradient);
                break;
            }
            default: {
                std::u32string handles(random_.Between(1, 6), 0);
                for (char32_t& handle : handles) handle = random_.Between(0, 11);
                // The text may start up to 10 pixels left of the desktop or up to 9 below it, so
                // that glyphs are cut off by its edges.
                sim::Text text{random_.Pick(fonts_),
                               handles,
                               {random_.Between(-10, Width(bounds)), random_.Between(0, Height(bounds) + 9)}};
                if (random_.OneIn(4)) text.InBatchesOf(2);
                sim::Writing call{&text, color, {}, ~color, pco};
                // Without this the text is drawn with no background; the rectangle is placed
                // freely and need not lie under the glyphs.
                if (random_.OneIn(2)) call.opaqueRect = RandomRect(random_, bounds, {90, 40});
                sim::TextOut(screen, call);
                break;
            }
        }
    }

private:
    Rig& rig_;
    Random& random_;
    sim::Font fonts_[2];
};

struct Turning {
    // Refers into kLayouts, which lives as long as the program, so the list can be copied and
    // returned.
    const Layout& layout;
    ULONG ulPivots;
    int depth;
};

std::vector<Turning> AllTurnings() {
    std::vector<Turning> setups;
    constexpr int kDepths[] = {32, 16, 8, 15};
    for (const Layout& layout : kLayouts) {
        // Goes through each combination of pivot bits: two for the single view and four for each
        // layout of two, 14 setups together.
        for (ULONG ulPivots = 0; ulPivots < (1u << layout.cViews); ++ulPivots) {
            // The size before the insertion picks the depth, so depths rotate through the list
            // without multiplying it. The first setup, One with pivots 0, runs at 32, the fourth,
            // SideBySide with pivots 1, at 15, and the fifth starts again at 32.
            setups.push_back({layout, ulPivots, kDepths[setups.size() % std::size(kDepths)]});
        }
    }
    return setups;
}

TEST(Views, TheTurnedSurfaceFollowsEveryKindOfDrawingInEveryLayout) {
    for (const Turning& setup : AllTurnings()) {
        // One more than the pivots, so setups with the same pivots in different layouts start from
        // the same seed. The trace prints it, which is enough to repeat a failing run.
        const ULONG ulSeed = setup.ulPivots + 1;
        SCOPED_TRACE(testing::Message{} << setup.layout.name << ", pivots " << setup.ulPivots << ", "
                                        << setup.depth << " bpp, seed " << ulSeed);
        Rig rig{WithSmallDesktop()};
        Random random{ulSeed};
        EnableTurned(rig, setup.layout, setup.ulPivots,
                     {kSmallDesktop.width, kSmallDesktop.height, setup.depth});
        SURFOBJ& screen = rig.Head(0).Screen();
        // Gives the whole desktop a known start before the first comparison, so a mismatch there
        // points at the fill and not at leftovers in memory.
        sim::FillRect(screen, RectAt({}, screen.sizlBitmap), RandomPixel(random, screen));
        ASSERT_TRUE(ViewsAgree(rig, setup.layout, setup.ulPivots));

        sim::Bitmap arrow{{24, 24}, BMF_32BPP};
        // Mixes pixels that are fully transparent, opaque and half transparent. The last is
        // 0x80404040, with its color already multiplied by the alpha of one half.
        for (LONG i = 0; i < 24 * 24; ++i)
            arrow.Set(i % 24, i / 24,
                      random.OneOf({0u, 0xFF000000u | RandomPixel(random, screen), 0x80404040u}));
        // The alpha pointer is set at 16 and 32 bits only. At 8 and 15 bits the pointer moves in
        // RandomDrawing run without a shape from here.
        if (setup.depth >= 16) {
            ASSERT_EQ(rig.Head(0).SetPointerShape({.color = &arrow, .hotSpot = {3, 3}, .flags = SPS_ALPHA},
                                                  {100, 60}),
                      ULONG{SPS_ACCEPT_NOEXCLUDE});
            ASSERT_TRUE(ViewsAgree(rig, setup.layout, setup.ulPivots));
        }

        RandomDrawing drawing{rig, random};
        // Comparing after each call and not once at the end names the call that broke the views,
        // before a later one can paint over the damage.
        for (int call = 0; call < 40; ++call) {
            drawing.Draw();
            ASSERT_TRUE(ViewsAgree(rig, setup.layout, setup.ulPivots)) << "after call " << call;
        }
        rig.Head(0).Disable();
    }
}

// The bands of turned copies that the chip was given, by the lines of the desktop that each one takes,
// which are its width in the turned surface.
std::vector<ULONG> BandsOf(const sim::ChipTrace& trace) {
    // The same value stands as the last word of the sixth row in the expected bands of kBands. If
    // the copy's control word changes, both must change, or BandsOf finds nothing.
    constexpr ULONG kViewCopy = 0x800C3076;
    std::vector<ULONG> bands;
    ULONG ulXBounds = 0;
    for (const sim::RegisterWrite& write : trace.drawing) {
        // The bounds are written before the copy is started, so the latest value is kept until the
        // start comes. Right is in the upper half and left in the lower: 148 << 16 | 20 gives a
        // band of 128 lines.
        if (write.reg == Reg::XBounds) ulXBounds = write.value;
        if (write.reg == Start(Reg::DrawControl) && write.value == kViewCopy)
            bands.push_back((ulXBounds >> 16) - (ulXBounds & 0xFFFF));
    }
    return bands;
}

TEST(Views, TheChangedRectangleIsCopiedInBandsOfAViewOncePerCall) {
    enum class Into { Screen, Bitmap, ClippedAway };
    struct Case {
        const char* name;
        const Layout& layout;
        sim::Mode mode;
        RECTL rcl;
        Into into;
        std::vector<ULONG> bands;
    };
    const Case kCases[] = {
        {"300 lines", kLayouts[0], {640, 480, 16}, {10, 20, 18, 320}, Into::Screen, {128, 128, 44}},
        {"across the middle", kLayouts[1], kSmallDesktop, {120, 10, 136, 30}, Into::Screen, {20, 20}},
        {"a device bitmap", kLayouts[1], kSmallDesktop, {0, 0, 30, 30}, Into::Bitmap, {}},
        {"clipped away", kLayouts[0], kSmallDesktop, {0, 0, 30, 30}, Into::ClippedAway, {}},
    };
    for (const Case& each : kCases) {
        SCOPED_TRACE(each.name);
        Rig rig{WithSmallDesktop()};
        Random random{1};
        EnableTurned(rig, each.layout, 0, each.mode);
        SURFOBJ& screen = rig.Head(0).Screen();
        sim::DeviceBitmap bitmap{rig.Head(0), {64, 64}};
        // Lies wholly outside the 30 x 30 rectangle of the case that uses it, so nothing on the
        // screen changes.
        const sim::Clip away{RECTL{100, 100, 110, 110}};
        sim::Bitmap image = RandomBitmapLike(random, screen, SizeOf(each.rcl));
        sim::FillRect(screen, RectAt({}, screen.sizlBitmap), 0);
        // The fill's commands must be finished before the trace starts, or their writes would be
        // counted with the image's.
        rig.chip.RunUntilIdle();

        const sim::ChipTrace& trace = rig.chip.StartTrace();
        SURFOBJ& target = each.into == Into::Bitmap ? bitmap.Object() : screen;
        EXPECT_TRUE(sim::DrawImage(target, TopLeft(each.rcl), image,
                                   each.into == Into::ClippedAway ? &away : nullptr));
        rig.chip.RunUntilIdle();
        EXPECT_EQ(BandsOf(trace), each.bands);
        // Nothing may be left waiting after the call: a change still pending would show on the
        // monitors only after some later drawing.
        EXPECT_EQ(rig.Pdev().views.flPending, 0u);
        EXPECT_TRUE(ViewsAgree(rig, each.layout, 0));
    }
}

// Side by side, the turned surface is half the desktop's width high, and so both views are that wide: an
// odd desktop's last column is in neither, and nothing is drawn below the turned surface, where the
// primary's first line lies.
TEST(Views, SideBySideViewsOfAnOddDesktopAreEquallyWide) {
    const sim::Mode kOdd{255, 100, 32};
    // Both views unpivoted, then both pivoted, so the shared width is tested for both directions
    // of the turn.
    for (const ULONG ulPivots : {0u, 3u}) {
        SCOPED_TRACE(ulPivots);
        RigConfig config;
        config.machine.miniport.sizes.push_back({kOdd.width, kOdd.height});
        Rig rig{config};
        Random random{ulPivots + 1};
        PDEV& pdev = EnableTurned(rig, kLayouts[1], ulPivots, kOdd);
        // 255 / 2 is 127, so the second view takes columns 127 to 253, and column 254 is in
        // neither.
        EXPECT_EQ(pdev.views.aViews[1].rclSource, (RECTL{127, 0, 254, 100}));
        ASSERT_EQ(pdev.offscreen.pSecond->cLines, 127u);

        SURFOBJ& screen = rig.Head(0).Screen();
        sim::FillRect(screen, RectAt({}, screen.sizlBitmap), 0x111111);
        // Reaches the desktop's right edge at 255, past the end of the second view at 254, so the
        // part to be shown has to be cut there. The image below does the same, from 120 over 135
        // columns.
        sim::FillRect(screen, {100, 20, 255, 100}, 0x123456);
        sim::Bitmap image = RandomBitmapLike(random, screen, {135, 80});
        sim::DrawImage(screen, {120, 20}, image);
        EXPECT_TRUE(ViewsAgree(rig, kLayouts[1], ulPivots));
        for (LONG x = 0; x < kOdd.width; ++x) {
            ASSERT_EQ(PixelAt(*pdev.offscreen.pScreen, 4, x, 0), 0x111111u) << x;
        }
        rig.Head(0).Disable();
    }
}

// Each drawing on a desktop that the views have caught up with, and whether its changed rectangle was
// copied in bands.
void DrawEach(Rig& rig, const Layout& layout, ULONG ulPivots, std::span<const std::function<void()>> drawings,
              bool bCopied) {
    SURFOBJ& screen = rig.Head(0).Screen();
    sim::FillRect(screen, RectAt({}, screen.sizlBitmap), 0);
    for (const auto& draw : drawings) {
        // Waits before the trace starts, so that bands belonging to the drawing before are not
        // counted for this one.
        rig.chip.RunUntilIdle();
        const sim::ChipTrace& trace = rig.chip.StartTrace();
        draw();
        rig.chip.RunUntilIdle();
        // Looks only at whether there are bands, not how many. ViewsAgree is needed as well, since
        // no bands would also be the result if the views were forgotten.
        EXPECT_EQ(BandsOf(trace).empty(), !bCopied);
        EXPECT_TRUE(ViewsAgree(rig, layout, ulPivots));
    }
}

// Fills, lines and cached text draw themselves into the views, and nothing is copied after them.
TEST(Views, WhatDrawsItselfIntoTheViewsIsNotCopiedAgain) {
    Rig rig{WithSmallDesktop()};
    EnableTurned(rig, kLayouts[1], 1, kSmallDesktop);
    SURFOBJ& screen = rig.Head(0).Screen();
    Random random{2};
    sim::Font font{RandomGlyphs(random, {10, 12})};
    // The lambdas refer to locals of the test and run later, inside DrawEach, while those are
    // still alive. The three drawings all cross column 128 and so concern both views, of which
    // view 0 is pivoted.
    const auto drawings = std::to_array<std::function<void()>>({
        [&] {
            sim::FillRect(screen, {100, 10, 150, 50}, 0x123456);
        },
        [&] {
            sim::LineTo(screen, {.from = {5, 5}, .to = {250, 100}, .color = 0x654321});
        },
        [&] {
            // The escapes are octal, so \10 to \13 are the handles 8 to 11, still within the font.
            sim::Text text{font, U"\1\2\3\4\5\6\7\10\11\12\13", {90, 40}};
            sim::TextOut(screen, {&text, 0xABCDEF, RECTL{80, 20, 200, 50}, 0x222222});
        },
    });
    DrawEach(rig, kLayouts[1], 1, drawings, false);
}

// A solid fill is drawn again in each view that it meets, turned, between two writes of the target's origin.
TEST(Views, AFillIsReplayedOncePerViewThatItMeets) {
    Rig rig{WithSmallDesktop()};
    PDEV& pdev = EnableTurned(rig, kLayouts[1], 0, kSmallDesktop);
    SURFOBJ& screen = rig.Head(0).Screen();
    sim::DeviceBitmap bitmap{rig.Head(0), {64, 64}};
    sim::FillRect(screen, RectAt({}, screen.sizlBitmap), 0);
    const ULONG ulPrimary = pdev.offscreen.pScreen->ulOrigin;
    const ULONG ulView0 = pdev.offscreen.pSecond->ulOrigin;
    // The second view starts 128 pixels to the right on the same lines, the desktop's height, at 4
    // bytes a pixel.
    const ULONG ulView1 = ulView0 + 128 * 4;
    const auto replays = [&](SURFOBJ& target, const RECTL& rcl) {
        const Dwords words = PacketsOf(rig, [&] { sim::FillRect(target, rcl, 0x123456); });
        Dwords found;
        // Steps by whole packets, since the header looked for stands at the start of one; a value
        // inside a packet that happens to equal it is passed over.
        for (size_t i = 0; i + kPacketDwords <= words.size(); i += kPacketDwords) {
            if (words[i] == 0xAE6221AE) found.insert(found.end(), &words[i], &words[i] + kPacketDwords);
        }
        return found;
    };
    // Across the middle: (H - b, l, H - t, r) of each part, the second relative to its view.
    EXPECT_EQ(replays(screen, {120, 10, 136, 30}),
              (Dwords{0xAE6221AE, ulView0, 118 << 16 | 98, 120 << 16 | 8, ulPrimary, 0xAE6221AE, ulView1,
                      118 << 16 | 98, 0 << 16 | 8, ulPrimary}));
    EXPECT_EQ(replays(screen, {130, 0, 140, 128}),
              (Dwords{0xAE6221AE, ulView1, 128 << 16 | 0, 2 << 16 | 10, ulPrimary}));
    EXPECT_EQ(replays(bitmap.Object(), {0, 0, 10, 10}), Dwords{});
    EXPECT_TRUE(ViewsAgree(rig, kLayouts[1], 0));
}

// A line is drawn again in the view's turned frame; where the line unit would break a tie the other way,
// it goes by its terms, with the error term that the desktop's line started with.
TEST(Views, ALineIsReplayedInTheTurnedFrameWithTheDesktopsTies) {
    struct Case {
        ULONG ulPivots;
        Dwords (*expected)(ULONG ulView, ULONG ulPrimary);
    };
    const Case kCases[] = {
        {0,
         [](ULONG ulView, ULONG ulPrimary) {
             // From (10, 20) to (30, 25) becomes (107, 10) to (102, 30): 20 steps down and 5 to
             // the left. The terms are 2 * 5 = 10 and 2 * 5 - 2 * 20 = -30, and the error starts
             // at 10 - 20 - 1 = -11, where the 1 settles the ties.
             return Dwords{0x29282726, 0,          255 * 256, 0,    127,  // the whole view
                           0x242CAE00, 0x040C4800, ulView,    107,  10,   // (H - 1 - y, x)
                           0x161A1817, 20,         10,        -30u, 2,    // x falls, y major
                           0x1515AE59, -11u,       ulPrimary, 0,    0};
         }},
        {1,
         [](ULONG ulView, ULONG ulPrimary) {
             // Pivoted, (10, 20) goes to x = 20, y = 255 - 10 = 245, and (30, 25) to x = 25, y =
             // 255 - 30 = 225, with y in the upper half of the word.
             const ULONG ulFrom = 245 << 16 | 20;  // (y, W - 1 - x)
             const ULONG ulTo = 225 << 16 | 25;
             return Dwords{0x29282726, 0,      255 * 256,  0,          127,     // the whole view
                           0x101600AE, ulView, 0x040C4801, 0x80000000, ulFrom,  // ties to the smaller
                           0x1515AE51, ulTo,   ulPrimary,  0,          0};
         }},
    };
    for (const Case& each : kCases) {
        SCOPED_TRACE(each.ulPivots);
        Rig rig{WithSmallDesktop()};
        PDEV& pdev = EnableTurned(rig, kLayouts[0], each.ulPivots, kSmallDesktop);
        SURFOBJ& screen = rig.Head(0).Screen();
        sim::FillRect(screen, RectAt({}, screen.sizlBitmap), 0);
        const Dwords words = PacketsOf(rig, [&] {
            sim::LineTo(screen, {.from = {10, 20}, .to = {30, 25}, .color = 7});
        });
        // Compares from the replay's first word to the end of the stream, so words added after it
        // fail the test too. If the word is not found, the range is empty and the comparison fails
        // as well.
        const auto replay = std::ranges::find(words, 0x29282726u);
        EXPECT_EQ(Dwords(replay, words.end()),
                  each.expected(pdev.offscreen.pSecond->ulOrigin, pdev.offscreen.pScreen->ulOrigin));
        EXPECT_TRUE(ViewsAgree(rig, kLayouts[0], each.ulPivots));
    }
}

// A path between whole pixels, text loaded as images and a pattern are copied by their changed rectangle,
// which is the whole screen where a call has no clip to bound it.
TEST(Views, WhatCannotDrawItselfIsCopiedEvenWithoutAClip) {
    Rig rig{WithSmallDesktop()};
    // The glyphs and the path are drawn from one source in this order; swapping the two lines
    // would change both.
    Random random{3};
    EnableTurned(rig, kLayouts[3], 2, kSmallDesktop);
    SURFOBJ& screen = rig.Head(0).Screen();
    sim::Font wide{RandomGlyphs(random, {70, 12})};
    sim::Path path = RandomPath(random, {0, 0, 256, 128}, true);
    sim::Brush brush = sim::Brush::TwoColor({1, 2, 4, 8, 16, 32, 64, 128}, 0x123456, 0x654321);
    const auto drawings = std::to_array<std::function<void()>>({
        [&] { sim::StrokePath(screen, {.path = &path, .color = 0xFEDCBA}); },
        [&] {
            sim::Text text{wide, U"\1\2\3", {20, 60}};
            sim::TextOut(screen, {&text, 0xABCDEF});
        },
        [&] {
            sim::BitBlt(screen, {.rect = {10, 10, 200, 100}, .rop = 0xF0F0, .brush = &brush});
        },
    });
    DrawEach(rig, kLayouts[3], 2, drawings, true);
}

struct BandCase {
    const char* name;
    int depth;
    bool bPivoted;
    // Bytes added to an origin that is a multiple of 64, to make the copy round the address down
    // and move its coordinates by the difference.
    ULONG cjSourceOver;  // past an address that the texture unit can fetch from
    ULONG cjTargetOver;
    RECTL rclSource;
    RECTL rclTarget;
    ULONG (*expected)(ULONG ulSource, ULONG ulTarget, ULONG ulPrimary, ULONG ulScreenFormat, int i);
};

// Worked out by hand: a pitch of 320 pixels takes 512 texels, so steps of 1 << 11 make one texel; a
// source bottom of 148 takes 256 and one of 10 the least, 64.
const BandCase kBands[] = {
    {"pivoted at 16 bpp",
     16,
     true,
     0,
     0,
     {10, 20, 50, 148},
     {20, 270, 148, 310},
     [](ULONG ulSource, ULONG ulTarget, ULONG ulPrimary, ULONG ulScreenFormat, int i) {
         // The turn can be read from the start and the steps. Pivoted, the first target line shows
         // the source's last column, 49, and goes back a column per line (0xFFFFF800 is -(1 <<
         // 11)), while each target column goes one source line on from 20. With 256 texels of
         // height, one line is 1 << 12.
         const ULONG words[7][5] = {{0x8C8901AE, ulTarget, 0x40000001, ulSource, 320 << 9 | 0x1A000100 | 3},
                                    {0x8B86808A, 319 << 18 | 0x7E00 | 9, 0, 49 << 11, 147 << 18 | 8},
                                    {0x82818783, 0, 20 << 12, 0xFFFFF800, 0x1000},
                                    {0x23888584, 0, 0, 0x10000, 320},
                                    {0x96241721, 148 << 16 | 20, 40, 270, 0x2000000},
                                    {0x409F8E8D, 0xFFFF, 0xFFFF, 0x101, 0x800C3076},
                                    {0x1501AE9F, 1, ulPrimary, ulScreenFormat, 0}};
         return words[i / 5][i % 5];
     }},
    {"unpivoted at 15 bpp, from and to odd addresses",
     15,
     false,
     40,
     100,
     {0, 0, 30, 10},
     {100, 0, 110, 30},
     [](ULONG ulSource, ULONG ulTarget, ULONG ulPrimary, ULONG ulScreenFormat, int i) {
         const ULONG words[7][5] = {
             {0x8C8901AE, ulTarget - 36, 0x80000001, ulSource - 8, 320 << 9 | 0x1A000100 | 2},
             {0x8B86808A, 319 << 18 | 0x7E00 | 9, 0, 4 << 11, 9 << 18 | 0x400 | 6},
             {0x82818783, 0, 9 << 14, 0x800, 0xFFFFC000},
             {0x23888584, 0, 0, 0x10000, 320},
             {0x96241721, 128 << 16 | 118, 30, 0, 0x2000000},
             {0x409F8E8D, 0xFFFF, 0xFFFF, 0x101, 0x800C3076},
             {0x1501AE9F, 1, ulPrimary, ulScreenFormat, 0}};
         return words[i / 5][i % 5];
     }},
};

TEST(Views, ABandIsOneTexturedCopyOfThirtyFiveWords) {
    for (const BandCase& each : kBands) {
        SCOPED_TRACE(each.name);
        Rig rig;
        PDEV& pdev = EnableTurned(rig, kLayouts[0], 0, {320, 240, each.depth});
        // These are copies, so moving their origins below leaves the views of the PDEV as they
        // were.
        ViewSurface source = pdev.views.aViews[0].source;
        ViewSurface target = pdev.views.aViews[0].target;
        // The offsets in the cases and the corrections expected from them hold only if both
        // surfaces start at a multiple of 64.
        ASSERT_EQ(source.ulOrigin % 64, 0u);
        ASSERT_EQ(target.ulOrigin % 64, 0u);
        source.ulOrigin += each.cjSourceOver;
        target.ulOrigin += each.cjTargetOver;

        // Longer than the 35 words and zeroed, so that a word written past the end is noticed
        // below.
        ULONG aulWords[40] = {};
        ASSERT_EQ(
            TexturedViewCopy(pdev, source, each.rclSource, target, each.rclTarget, each.bPivoted, aulWords),
            35u);
        for (int i = 0; i < 35; ++i) {
            EXPECT_EQ(aulWords[i],
                      each.expected(source.ulOrigin, target.ulOrigin, pdev.offscreen.pScreen->ulOrigin,
                                    pdev.mode.ulPixelFormat, i))
                << "word " << i;
        }
        EXPECT_EQ(aulWords[35], 0u);
        // An empty rectangle gives no words at all, which lets a caller add the returned count
        // without a special case.
        EXPECT_EQ(TexturedViewCopy(pdev, source, {5, 5, 5, 9}, target, {5, 5, 9, 5}, false, aulWords), 0u);
    }
}

TEST(Views, AreRefusedWhereTheCopyCannotTurnThemAndTakeTheStreamWhileOn) {
    struct Case {
        const char* name;
        const Layout& layout;
        sim::Mode mode;
        bool bWorks;
    };
    const Case kCases[] = {
        {"three bytes a pixel", kLayouts[0], {320, 240, 24}, false},
        {"turned wider than the pitch", kLayouts[1], {320, 240, 16}, false},
        {"a pitch beyond the largest texture", kLayouts[0], {2112, 48, 8}, false},
        {"side by side where it fits", kLayouts[1], {256, 128, 32}, true},
    };
    for (const Case& each : kCases) {
        SCOPED_TRACE(each.name);
        RigConfig config = WithSmallDesktop();
        config.machine.miniport.sizes.push_back({2112, 48});
        Rig rig{config};
        rig.Option(u"ClockWisePivot") = 0;
        ASSERT_TRUE(rig.Head(0).EnablePdev(each.mode));
        PDEV& pdev = rig.Pdev();
        // Set between the two steps of enabling: the PDEV must exist to hold it, and EnableSurface
        // reads it. The refusal therefore comes from EnableSurface, after EnablePdev has
        // succeeded.
        pdev.views.bOn = true;
        pdev.views.bSideBySide = each.layout.bSideBySide;
        EXPECT_EQ(rig.Head(0).EnableSurface(), each.bWorks);
        if (!each.bWorks) {
            rig.Head(0).Disable();
            // Enabled again without switching the views on, the same mode must work, which shows
            // that the views were refused and not the mode.
            EXPECT_TRUE(rig.Head(0).Enable(each.mode)) << "the mode itself is refused";
            rig.Head(0).Disable();
            continue;
        }
        // The controller scans out the turned surface, which is as large as the desktop in this layout.
        sim::FillRect(rig.Head(0).Screen(), {0, 0, 256, 128}, 0x00FF00);
        // An off-center mark, so that a wrong turn cannot look right: unpivoted in view 0 it goes
        // to {108, 0, 128, 10}.
        sim::FillRect(rig.Head(0).Screen(), {0, 0, 10, 20}, 0xFF0000);
        const sim::Picture shown = rig.Monitor(0);
        for (int y = 0; y < shown.height; ++y) {
            for (int x = 0; x < shown.width; ++x) {
                ASSERT_EQ(shown.At(x, y), PixelAt(*pdev.offscreen.pSecond, 4, x, y) & 0xFFFFFF)
                    << x << ", " << y;
            }
        }
        // While the views are on, OpenGL is not offered and the DirectDraw stream stays open,
        // opened once for the whole surface. DisableSurface must give it back, before the PDEV
        // itself goes.
        EXPECT_TRUE(pdev.flState & state::kSplitViews);
        EXPECT_FALSE(pdev.identity.bOpenGL);
        const CommandStream* const pStream = rig.Shared().pDirectDrawStream;
        ASSERT_NE(pStream, nullptr);
        EXPECT_EQ(pStream->cOpens, 1u);
        rig.Head(0).DisableSurface();
        EXPECT_EQ(rig.Shared().pDirectDrawStream, nullptr);
        rig.Head(0).Disable();
    }
}

TEST(Views, ASurfaceThatFailsAtAnyStepGivesTheStreamBack) {
    ForEachFailingStep([](int step) {
        Rig rig{WithSmallDesktop()};
        rig.Option(u"ClockWisePivot") = 1;
        EXPECT_TRUE(rig.Head(0).EnablePdev(kSmallDesktop));
        PrimaryViews& views = rig.Pdev().views;
        views.bOn = true;
        views.bStacked = true;
        // Armed after EnablePdev, so the failing step falls within EnableSurface.
        rig.failures.FailStep(step);
        const bool bEnabled = rig.Head(0).EnableSurface();
        // Read before the failure is disarmed in the next line, and returned at the end to tell
        // the loop whether this step was reached at all. Disarming comes before Disable, so that
        // the clean-up runs undisturbed.
        const bool bFired = rig.failures.Fired();
        rig.failures.FailStep(0);
        // A surface may fail or come up with its views, but it must not come up without them.
        EXPECT_TRUE(!bEnabled || rig.Pdev().flState & state::kSplitViews);
        rig.Head(0).Disable();
        EXPECT_EQ(rig.Shared().pDirectDrawStream, nullptr);
        return bFired;
    });
}

// The cost of an image load of 8 x 300 pixels and of a fill after it, as the chip's counters tell them.
struct Costs {
    sim::Counters load;
    sim::Counters fill;
};

Costs CostsOfLoadAndFill(bool bTurned) {
    Rig rig;
    Random random{1};
    const sim::Mode mode{640, 480, 16};
    if (bTurned) {
        EnableTurned(rig, kLayouts[0], 0, mode);
    } else {
        rig.Enable(0, mode);
    }
    SURFOBJ& screen = rig.Head(0).Screen();
    sim::Bitmap image = RandomBitmapLike(random, screen, {8, 300});
    // Puts the chip into 2-D drawing before anything is measured, so that the load pays for the
    // hand-over to DirectDraw in full.
    sim::FillRect(screen, {0, 0, 4, 4}, 0);
    // Lets earlier work finish before clearing the counters, and this drawing finish before
    // reading them, so that a cost holds one drawing alone.
    const auto costOf = [&](const std::function<void()>& draw) {
        rig.chip.RunUntilIdle();
        rig.counters = {};
        draw();
        rig.chip.RunUntilIdle();
        return rig.counters;
    };
    // Measured in a statement of its own before the fill, because the fill's cost includes taking
    // the engine back after the load's copies.
    const sim::Counters load = costOf([&] { sim::DrawImage(screen, {10, 20}, image); });
    return {load, costOf([&] { sim::FillRect(screen, {100, 100, 104, 104}, 3); })};
}

// Each band is 35 dwords and the 3 of its call. The first one after 2-D drawing also pays for DirectDraw's
// hand-over, and the next 2-D call takes the engine back with a reload of 25 dwords and a fence.
TEST(Views, ACopyCostsThirtyFiveWordsAndACallABand) {
    constexpr int kHandOver = 15 + 3;
    constexpr int kTakeBack = 25 + 5;
    constexpr int kDestination = 5;
    constexpr int kFillReplay = 5;
    const Costs plain = CostsOfLoadAndFill(false);
    const Costs turned = CostsOfLoadAndFill(true);
    // The image is 300 lines high and so takes three bands: 18 + 3 * 38 = 132 dwords more than
    // without views.
    EXPECT_EQ(turned.load.dwords - plain.load.dwords, kHandOver + 3 * (35 + 3));
    EXPECT_EQ(turned.load.allocations, plain.load.allocations);
    EXPECT_EQ(turned.load.handBacks, 0);
    // The fill lies in the one view and is replayed by a single packet of 5 dwords: 30 + 5 + 5 =
    // 40 more than the plain fill.
    EXPECT_EQ(turned.fill.dwords - plain.fill.dwords, kTakeBack + kDestination + kFillReplay);
}

}  // namespace
