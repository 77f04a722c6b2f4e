/*
 * Tests a display driver's pointer by working out in software what a shape should show over the
 * screen's reference picture and comparing that with the simulated monitor. The shape makers build
 * monochrome, coloured and alpha shapes, and the same Shape object both goes to the driver and
 * paints the expected picture. PointerRig::Shows joins the two halves. One parameterised test
 * mixes shape changes, moves, hiding and drawing on several boards; the others pin down single
 * rules, among them declined shapes, colour reduction, clipping, retrace timing and packet counts.
 * Random starts from a fixed seed in each test, so adding or reordering draws changes the shapes
 * that follow.
 */
#include <algorithm>

#include "chip/cursor.h"
#include "core/engine_owner.h"
#include "core/rect.h"
#include "tests/support/drawing_rig.h"
#include "tests/support/packets.h"
#include "tests/support/pictures.h"

namespace {

// A pointer shape, and what GDI defines it to show over a background.
struct Shape {
    // The kind of shape follows from which bitmaps are set: the mask alone is monochrome, mask and
    // color together are coloured, and color alone is an alpha shape. Size() and Over() need at
    // least one of them.
    std::optional<sim::Bitmap> mask;
    std::optional<sim::Bitmap> color;
    POINTL hotSpot{};
    // Only the expected picture uses this; Set() does not pass it on. A test sets it to 2 where it
    // expects the driver to double the shape.
    int zoom = 1;

    // A mask holds two planes, one above the other, so it is twice as tall as the shape. A 32 by
    // 64 mask gives a 32 by 32 shape.
    SIZEL Size() const {
        return color ? color->sizlBitmap : SIZEL{mask->sizlBitmap.cx, mask->sizlBitmap.cy / 2};
    }

    // The description points into this object's own bitmaps, so the Shape has to stay alive for
    // the call. The alpha flag is passed exactly when there is no mask.
    ULONG Set(sim::Display& head, POINTL position) {
        return head.SetPointerShape({.mask = mask ? &*mask : nullptr,
                                     .color = color ? &*color : nullptr,
                                     .hotSpot = hotSpot,
                                     .flags = mask ? 0 : SPS_ALPHA},
                                    position);
    }

    // Gives the colour of one shape pixel over one background pixel, with x and y counted in shape
    // pixels before any zoom.
    sim::Rgb Over(sim::Rgb background, int x, int y) const {
        if (mask) {
            // The colour bitmap takes the place of the mask's lower plane when there is one.
            // Without it, a set bit in the lower plane becomes 0xFFFFFF and a clear one 0.
            const sim::Rgb flips =
                color ? color->Get(x, y) & 0xFFFFFF : mask->Get(x, y + Size().cy) * 0xFFFFFF;
            // A set bit in the upper plane keeps the background and a clear one makes it black,
            // then the flips are XORed in. Bits 1 and 1 therefore invert the background, 1 and 0
            // leave it alone, 0 and 1 give white and 0 and 0 give black.
            return (mask->Get(x, y) ? background : 0) ^ flips;
        }
        const sim::Pixel pixel = color->Get(x, y);
        const auto blend = [&](auto channel) {
            // The channels are already multiplied by alpha, so only the background is scaled. With
            // alpha 128, a channel of 128 over a background of 255 gives 128 + 255 * 127 / 255 =
            // 255.
            return channel(pixel) + channel(background) * (255 - (pixel >> 24)) / 255;
        };
        return sim::MakeRgb(blend(sim::Red), blend(sim::Green), blend(sim::Blue));
    }

    // The hot spot is scaled along with the shape. At zoom 2, a hot spot of 5 and a position of
    // 100 put the left edge at 90, and picture column 93 shows shape column (93 - 90) / 2 = 1.
    void DrawOver(sim::Picture& picture, POINTL position) const {
        const RECTL place = RectAt({position.x - hotSpot.x * zoom, position.y - hotSpot.y * zoom},
                                   {Size().cx * zoom, Size().cy * zoom});
        // The bounds are cut to the picture first, so a shape that hangs over an edge, or lies
        // wholly outside, paints only what is inside.
        for (int y = std::max(place.top, 0); y < std::min(place.bottom, picture.height); ++y) {
            for (int x = std::max(place.left, 0); x < std::min(place.right, picture.width); ++x) {
                picture.At(x, y) = Over(picture.At(x, y), (x - place.left) / zoom, (y - place.top) / zoom);
            }
        }
    }
};

// The hot spot lies on a pixel of the shape, which needs a size of at least 1 by 1.
POINTL RandomHotSpot(Random& random, SIZEL size) {
    return {random.Between(0, size.cx - 1), random.Between(0, size.cy - 1)};
}

// The padding bits of its rows are random too.
Shape MonoShape(Random& random, SIZEL size) {
    // Twice the height makes room for both planes; the hot spot is drawn from the shape's own
    // height.
    return {RandomBitmap(random, {size.cx, 2 * size.cy}, BMF_1BPP), {}, RandomHotSpot(random, size)};
}

// Takes its mask from MonoShape, so the colours meet both set and clear bits of the upper plane.
// The lower plane goes unused, because Over() reads the colours instead.
Shape ColorShape(Random& random, SIZEL size, int colorsBesidesBlack = 14) {
    Shape shape = MonoShape(random, size);
    shape.color.emplace(size, BMF_32BPP);
    for (int i = 0; i < size.cx * size.cy; ++i) {
        // The colours repeat in a cycle that starts with black. The default gives 15 colours, up
        // to 14 * 0x0F0B05 = 0xD29A46, and no channel carries into the next, even with 15 besides
        // black. A shape with fewer pixels than the cycle holds fewer colours.
        shape.color->Set(i % size.cx, i / size.cx, i % (colorsBesidesBlack + 1) * 0x0F0B05);
    }
    return shape;
}

Shape AlphaShape(Random& random, SIZEL size) {
    Shape shape{{}, sim::Bitmap{size, BMF_32BPP}, RandomHotSpot(random, size)};
    for (int i = 0; i < size.cx * size.cy; ++i) {
        // Fully clear and fully opaque pixels are picked on purpose, as a plain random alpha would
        // seldom hit either end.
        const int alpha = random.OneOf({0, 255, random.Between(0, 255)});
        // No channel may exceed its alpha, or the blend in Over() could pass 255. An alpha of 0
        // forces all three to 0, which leaves the background untouched.
        const auto level = [&] { return random.Between(0, alpha); };
        shape.color->Set(i % size.cx, i / size.cx, alpha << 24 | sim::MakeRgb(level(), level(), level()));
    }
    return shape;
}

using ShapeMaker = std::function<Shape(Random&, SIZEL)>;

// One row of the parameterised test: the machine to build and the shapes it must accept. The
// tolerance is 0 where no alpha shape is drawn, 1 where one is, and 9 where that happens at 16
// bits per pixel.
struct Board {
    const char* name;
    ChipType chip;
    ULONG cursorType;
    int depth;
    std::vector<ShapeMaker> shapes;
    bool large = false;
    int tolerance = 0;
};

// ColorShape has a defaulted third parameter, and a function pointer loses its defaults, so it
// cannot become a ShapeMaker directly as the other two do. This must stay above kBoards, which
// copies it during initialisation.
const ShapeMaker kColor = [](Random& random, SIZEL size) { return ColorShape(random, size); };

// The names become test names, so they must be unique and hold only letters, digits and
// underscores.
const Board kBoards[] = {
    {"Dac", ChipType::Type12, cursor_type::kDac, 16, {MonoShape}},
    {"SecondDacAndAlpha", ChipType::Type17, cursor_type::kSecondDac, 32, {MonoShape, AlphaShape}, false, 1},
    {"OlderVideoMemory", ChipType::Type13, cursor_type::kVideoMemory, 8, {MonoShape}},
    {"VideoMemory", ChipType::Type17, cursor_type::kVideoMemory, 24, {MonoShape, kColor}},
    {"AllKinds", ChipType::Type15, cursor_type::kVideoMemory, 32, {MonoShape, kColor, AlphaShape}, false, 1},
    {"AllKindsLarge",
     ChipType::Type15,
     cursor_type::kVideoMemory,
     16,
     {MonoShape, kColor, AlphaShape},
     true,
     9},
};

// Compares what the monitor shows with the reference screen, on which the pointer itself is
// painted only for the comparison.
class PointerRig : public DrawingRig {
public:
    explicit PointerRig(int depth = 32, ChipType type = ChipType::Type15,
                        const std::function<void(Rig&)>& prepare = nullptr)
        : DrawingRig{depth, {.chip = type}, prepare} {}

    // A null shape means that the bare screen is expected, and the position is then ignored. The
    // position is relative to the head's picture, not to the desktop.
    testing::AssertionResult Shows(const Shape* shape, POINTL position, int tolerance = 0) {
        sim::Picture expected = Screen().Reference().ToPicture();
        if (shape) shape->DrawOver(expected, position);
        return SamePicture(expected, Monitor(), tolerance);
    }
};

using Pointers = testing::TestWithParam<Board>;

TEST_P(Pointers, ShowBackgroundPlusShapeAfterAnySeriesOfMovesAndDrawing) {
    const Board& board = GetParam();
    // Cursor type and option are handed over through the prepare callback, not changed on the
    // finished rig.
    PointerRig rig{board.depth, board.chip, [&](Rig& machine) {
                       machine.miniport.Config().cursorType = board.cursorType;
                       machine.Option(u"LargeCursor") = board.large;
                   }};
    Random random{1};
    rig.Scramble(rig.Screen(), random);
    Canvas& bitmap = rig.AddBitmap({40, 40});
    const RECTL screen = rig.Screen().Bounds();
    sim::Glyphs glyphs;
    for (char32_t handle = 0; handle < 4; ++handle) {
        glyphs.emplace(handle, sim::Glyph{RandomBitmap(random, {8, 12}, BMF_1BPP), {0, -12}, 9});
    }
    sim::Font font{glyphs};

    Shape shape;
    POINTL at{};
    bool shown = false;
    for (int step = 0; step < 70; ++step) {
        SCOPED_TRACE(step);
        // Step 0 falls in this branch, so a shape is set before anything hides, moves or draws
        // over it.
        if (step % 5 == 0) {
            const SIZEL size =
                random.OneIn(3) ? SIZEL{32, 32} : SIZEL{random.Between(1, 64), random.Between(1, 64)};
            shape = random.Pick(board.shapes)(random, size);
            // With the large cursor on, 32 by 32 shapes and alpha shapes of any size are expected
            // doubled, while other mask shapes keep their size.
            if (board.large && (size == SIZEL{32, 32} || !shape.mask)) shape.zoom = 2;
            ASSERT_EQ(shape.Set(rig.Head(0), at), SPS_ACCEPT_NOEXCLUDE);
            shown = true;
        } else if (random.OneIn(8)) {
            rig.Head(0).HidePointer();
            shown = false;
        } else if (random.OneIn(3)) {
            // The rectangle is placed around the pointer so that drawing and pointer overlap. The
            // start is held at 0 near the left and top edges.
            const RECTL rect = RectAt({std::max(at.x - 20, 0), std::max(at.y - 20, 0)}, {30, 30});
            Canvas& source = rig.AnyCanvas(random);
            sim::Text text{font, U"\0\1\2\3", {at.x - 15, at.y + 6}};
            const sim::Writing writing{&text, RandomPixel(random, rig.Screen().Reference()),
                                       BoundingRect(text.rclBkGround, RectAt(at, {4, 4})),
                                       RandomPixel(random, rig.Screen().Reference())};
            rig.Draw([&](Side side) {
                // The copy reads the screen beneath the pointer. Pointer pixels picked up here
                // would stay in the bitmap and show in the final AllAgree().
                sim::CopyBits(bitmap[side], {bitmap.Bounds(), &rig.Screen()[side], TopLeft(rect)});
                // Rop 0x66 XORs the source into the screen, so the result depends on what was
                // there: a pointer left in screen memory would spoil it.
                sim::BitBlt(rig.Screen()[side],
                            {.rect = rect, .rop = sim::Rop4(0x66), .source = &source[side]});
                sim::TextOut(rig.Screen()[side], writing);
            });
        } else {
            // Two picks in three are short moves, which mostly overlap the old place; the third
            // can cross the screen.
            const int reach = random.OneOf({6, 6, 600});
            // The clamp keeps the hot spot on the screen. A negative y would not be an ordinary
            // move, as AMoveAboveTheScreenOnlyTellsWhereThePointerIs shows.
            at = {std::clamp(at.x + random.Between(-reach, reach), 0, screen.right - 1),
                  std::clamp(at.y + random.Between(-reach, reach), 0, screen.bottom - 1)};
            rig.Head(0).MovePointer(at);
            // A move also brings back a hidden pointer, without setting the shape again.
            shown = true;
        }
        ASSERT_TRUE(rig.Shows(shown ? &shape : nullptr, at, board.tolerance));
    }
    // An engine-drawn pointer lies in the screen's memory until it is taken away.
    rig.Head(0).HidePointer();
    EXPECT_TRUE(rig.AllAgree());
}

INSTANTIATE_TEST_SUITE_P(, Pointers, testing::ValuesIn(kBoards),
                         [](const auto& row) { return row.param.name; });

// Each case runs once over a monochrome and once over an alpha pointer. The later move checks that
// the old shape is forgotten and not merely hidden.
TEST(Pointer, ADeclinedShapeTakesTheOldOneOffTheScreen) {
    Random random{2};
    const struct {
        const char* why;
        Shape shape;
        std::function<void(PDEV&)> prepare = [](PDEV&) {};
    } cases[] = {
        {"too wide", MonoShape(random, {65, 8})},
        {"too many colours", ColorShape(random, {16, 16}, 15)},
        {"too large to blend", AlphaShape(random, {8, 129})},
        {"alpha shapes are off", AlphaShape(random, {8, 8}),
         [](PDEV& pdev) { pdev.pointer.bAlphaShapes = false; }},
        {"mirrored", MonoShape(random, {8, 8}), [](PDEV& pdev) { pdev.mode.bSelectionRequested = false; }},
    };
    for (auto [why, shape, prepare] : cases) {
        for (Shape old : {MonoShape(random, {32, 32}), AlphaShape(random, {32, 32})}) {
            SCOPED_TRACE(why);
            PointerRig rig;
            ASSERT_EQ(old.Set(rig.Head(0), {50, 50}), SPS_ACCEPT_NOEXCLUDE);
            // Runs after the old shape is accepted, so the settings change while that pointer is
            // on the screen.
            prepare(rig.Pdev());
            EXPECT_EQ(shape.Set(rig.Head(0), {50, 50}), SPS_DECLINE);
            rig.Head(0).MovePointer({60, 60});
            EXPECT_TRUE(rig.Shows(nullptr, {}));
        }
    }
}

TEST(Pointer, ColorsAreReadByTheBitmapsFormatAndCoarsenedOnRequest) {
    const struct {
        int depth;
        ULONG format;
        sim::Pixel pixel;
        std::vector<sim::Pixel> vector;
        sim::Rgb shown;
    } cases[] = {
        {16, BMF_16BPP, 0x8410, {}, 0x888488},    {16, BMF_16BPP, 0xFFFF, {}, 0xFFFFFF},
        {15, BMF_16BPP, 0x7C01, {}, 0xFF0010},    {24, BMF_24BPP, 0x123456, {}, 0x123456},
        {8, BMF_8BPP, 9, {}, 0xA6CAF0},           {8, BMF_8BPP, 1, {0, 249}, 0xFF0000},
        {16, BMF_8BPP, 1, {0, 0x07E0}, 0x00FF00},
    };
    for (const auto& [depth, format, pixel, vector, shown] : cases) {
        PointerRig rig{depth};
        sim::Bitmap mask{{1, 2}, BMF_1BPP};
        sim::Bitmap color{{1, 1}, format};
        color.Set(0, 0, pixel);
        sim::Translation table = sim::Translation::Table(vector);
        EXPECT_EQ(rig.Head(0).SetPointerShape({&mask, &color, vector.empty() ? nullptr : &table}, {5, 5}),
                  SPS_ACCEPT_NOEXCLUDE)
            << depth << " bpp, pixel " << pixel;
        EXPECT_EQ(rig.Monitor().At(5, 5), shown) << depth << " bpp, pixel " << pixel;
    }

    // Sixteen reds that five bits a channel can tell apart, but not four; and sixteen that four bits give as
    // fifteen and black, one too many, so that they take three.
    const struct {
        int first;
        int step;
        int x;
        sim::Rgb shown;
    } kLadders[] = {{0x80, 8, 3, 0x990000}, {0x08, 16, 9, 0x920000}};
    for (const auto& [first, step, x, shown] : kLadders) {
        PointerRig rig{32, ChipType::Type15,
                       [](Rig& machine) { machine.Option(u"ForceHardwareColorCursor") = 1; }};
        sim::Bitmap mask{{16, 2}, BMF_1BPP};
        // The colours are drawn into a device bitmap with FillRect, so the driver has to read the
        // shape from there and not from a bitmap filled by Set().
        sim::DeviceBitmap color{rig.Head(0), {16, 1}};
        for (int i = 0; i < 16; ++i)
            sim::FillRect(color, {i, 0, i + 1, 1}, sim::MakeRgb(first + step * i, 0, 0));
        ASSERT_EQ(rig.Head(0).SetPointerShape({&mask, &color.Object()}, {0, 0}), SPS_ACCEPT_NOEXCLUDE);
        EXPECT_EQ(rig.Monitor().At(x, 0), shown) << "step " << step;
    }
}

// Sixteen colours that only two bits a channel, or the sixteen colours of the VGA, bring down to fifteen.
// Each lands in the cursor's palette in the order in which the shape first shows it, after black.
TEST(Pointer, ColorsThatNoFinerStepCanTellApartTakeTheCoarsest) {
    constexpr int kWidth = 16;
    const auto redAndGreen = [](int red, int green) { return sim::MakeRgb(red, green, 0); };
    std::vector<sim::Rgb> twoBits(kWidth), twoBitsShown(kWidth), vga(kWidth);
    for (int i = 0; i < kWidth; ++i) {
        // Eight reds times two greens make 16 colours that three bits a channel still keep apart,
        // one more than fit.
        const int red = i % 8 * 0x20, green = i / 8 * 0xE0;
        twoBits[i] = redAndGreen(red, green);
        // Two bits leave four reds and two greens, so eight colours. For i = 11, red 0x60 becomes
        // 1 and green 0xE0 becomes 3, which times 0x55 shows as 0x55FF00.
        twoBitsShown[i] = redAndGreen(red >> 6 & 3, green >> 6 & 3) * 0x55;
        const int levels[] = {0, 0x55, 0xAA, 0xFF};
        // Four levels in each of two channels stay 16 colours even at two bits a channel, which
        // leaves only the match against the VGA's colours.
        vga[i] = redAndGreen(levels[i % 4], levels[i / 4]);
    }
    // As far from black as from dark red, so the first of the two is taken.
    vga[1] = 0x400000;
    const struct {
        const char* name;
        std::vector<sim::Rgb> pixels;
        std::vector<sim::Rgb> shown;  // empty when declined
    } kCases[] = {
        {"two bits a channel", twoBits, twoBitsShown},
        {"the nearest of the VGA's",
         vga,
         {0x000000, 0x000000, 0x800000, 0xFF0000, 0x008000, 0x808000, 0x808000, 0xFF0000, 0x008000, 0x808000,
          0x808000, 0xFFFF00, 0x00FF00, 0x00FF00, 0xFFFF00, 0xFFFF00}},
        {"near every colour of the VGA, and apart in two bits a channel",
         {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xBFBFBF, 0x7F7F7F, 0xFF0000,
          0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF},
         {}},
    };
    for (const auto& [name, pixels, shown] : kCases) {
        SCOPED_TRACE(name);
        PointerRig rig{32, ChipType::Type15,
                       [](Rig& machine) { machine.Option(u"ForceHardwareColorCursor") = 1; }};
        sim::Bitmap mask{{kWidth, 2}, BMF_1BPP};
        sim::Bitmap color{{kWidth, 1}, BMF_32BPP};
        for (int x = 0; x < kWidth; ++x) color.Set(x, 0, pixels[x]);
        const ULONG result = rig.Head(0).SetPointerShape({&mask, &color}, {0, 0});
        if (shown.empty()) {
            EXPECT_EQ(result, SPS_DECLINE);
            continue;
        }
        ASSERT_EQ(result, SPS_ACCEPT_NOEXCLUDE);
        // Black is entry 0 from the start. Further colours are appended as the columns first show
        // them, and the registers are then compared entry by entry, so a right picture with a
        // wrong palette order still fails.
        std::vector<sim::Rgb> palette{0};
        for (int x = 0; x < kWidth; ++x) {
            EXPECT_EQ(rig.Monitor().At(x, 0), shown[x]) << x;
            if (std::ranges::find(palette, shown[x]) == palette.end()) palette.push_back(shown[x]);
        }
        RegisterWindow* const registers = rig.Pdev().pRegisters;
        for (ULONG i = 0; i < palette.size(); ++i) {
            const sim::Rgb loaded =
                sim::MakeRgb(ReadReg(registers, CursorColorRegister(i, CursorChannel::Red)),
                             ReadReg(registers, CursorColorRegister(i, CursorChannel::Green)),
                             ReadReg(registers, CursorColorRegister(i, CursorChannel::Blue)));
            EXPECT_EQ(loaded, palette[i]) << "palette entry " << i;
        }
    }
}

// Without a cursor that can show them, shapes are left to the graphics engine.
TEST(Pointer, AShapeOfAKindThatTheCursorLacksIsDeclined) {
    // The old shape is of a kind that the same machine accepts, so a decline can only come from
    // the new one. With cursor type 0 the old one is an alpha shape, which needs no hardware
    // cursor.
    Random random{13};
    const struct {
        const char* name;
        int depth;
        ChipType chip;
        ULONG cursorType;
        Shape shape;
        Shape old;
    } kCases[] = {
        {"colours on the DAC", 16, ChipType::Type12, cursor_type::kDac, ColorShape(random, {8, 8}),
         MonoShape(random, {16, 16})},
        {"colours on an older chip", 16, ChipType::Type13, cursor_type::kVideoMemory,
         ColorShape(random, {8, 8}), MonoShape(random, {16, 16})},
        {"alpha at eight bits", 8, ChipType::Type15, cursor_type::kVideoMemory, AlphaShape(random, {8, 8}),
         MonoShape(random, {16, 16})},
        {"no hardware cursor", 32, ChipType::Type15, 0, MonoShape(random, {8, 8}),
         AlphaShape(random, {16, 16})},
    };
    for (auto [name, depth, chip, cursorType, shape, old] : kCases) {
        SCOPED_TRACE(name);
        PointerRig rig{depth, chip, [cursorType = cursorType](Rig& machine) {
                           machine.miniport.Config().cursorType = cursorType;
                       }};
        rig.Scramble(rig.Screen(), random);
        ASSERT_EQ(old.Set(rig.Head(0), {50, 50}), SPS_ACCEPT_NOEXCLUDE);
        EXPECT_EQ(shape.Set(rig.Head(0), {50, 50}), SPS_DECLINE);
        rig.Head(0).MovePointer({60, 60});
        EXPECT_TRUE(rig.Shows(nullptr, {}));
    }
}

TEST(Pointer, ADacWithSwappedColorsShowsAMonoShapeAfterAColorOne) {
    PointerRig rig{32, ChipType::Type15, [](Rig& machine) { machine.Shared().info.ulChipGeneration = 9; }};
    Random random{3};
    rig.Scramble(rig.Screen(), random);
    // The monochrome shape appears before and after the coloured one, so colour state that the
    // middle shape leaves behind would spoil the last picture.
    for (Shape shape :
         {MonoShape(random, {40, 20}), ColorShape(random, {9, 9}), MonoShape(random, {20, 40})}) {
        shape.Set(rig.Head(0), {100, 100});
        EXPECT_TRUE(rig.Shows(&shape, {100, 100}));
    }
}

TEST(Pointer, TheVideoMemoryCursorOutlivesASwitchAwayAndStaysInsideItsImages) {
    for (const ChipType type : {ChipType::Type13, ChipType::Type15}) {
        Rig rig{{.chip = type}};
        PDEV& pdev = rig.Enable();
        Random random{4};
        Shape shape = MonoShape(random, {64, 64});
        const auto switchAwayAndBack = [&] {
            return rig.Head(0).AssertMode(false) && rig.Head(0).AssertMode(true);
        };
        shape.Set(rig.Head(0), {100, 100});
        ASSERT_TRUE(switchAwayAndBack());

        // Taken after the switch and before any move, this serves as the bare background, so the
        // pointer must still be off here. The move alone has to bring the shape back.
        sim::Picture expected = rig.Monitor();
        shape.DrawOver(expected, {90, 2});
        rig.Head(0).MovePointer({90, 2});
        EXPECT_TRUE(SamePicture(expected, rig.Monitor()));

        // With no current shape the saved one is still monochrome, whose rows are a third of a colour one's.
        ASSERT_EQ(MonoShape(random, {65, 1}).Set(rig.Head(0), {}), SPS_DECLINE);
        ASSERT_TRUE(rig.Head(0).AssertMode(false));
        const VidMemCursor& cursor = pdev.pointer.vidMem;
        // Points just past whichever of the two images lies higher in memory. Switching back must
        // leave the 2048 bytes from there unchanged.
        const BYTE* const behind = std::max(cursor.shown.pj, cursor.spare.pj) + cursor.cjImage;
        const std::vector<BYTE> before(behind, behind + 2048);
        ASSERT_TRUE(rig.Head(0).AssertMode(true));
        EXPECT_TRUE(std::equal(before.begin(), before.end(), behind));
    }
}

// Pointer positions are on the desktop, drawing on the head.
TEST(Pointer, OfEachKindLiesWhereAMoveWouldPutItOnAHeadWithAnOrigin) {
    Random random{5};
    for (const ShapeMaker& make : std::vector<ShapeMaker>{MonoShape, kColor, AlphaShape}) {
        PointerRig rig;
        rig.Scramble(rig.Screen(), random);
        rig.Head(0).SetOrigin({1000, 40});
        Shape shape = make(random, {20, 20});
        // The origin is taken off both axes: 1100 - 1000 and 140 - 40 give 100, 100 on the head,
        // and the move to 1150, 60 gives 150, 20.
        shape.Set(rig.Head(0), {1100, 140});
        EXPECT_TRUE(rig.Shows(&shape, {100, 100}, 1));
        rig.Head(0).MovePointer({1150, 60});
        EXPECT_TRUE(rig.Shows(&shape, {150, 20}, 1));
    }
}

TEST(AlphaPointer, TheTallestShapeStaysInsideItsAreaAtSixteenBits) {
    PointerRig rig{16};
    Random random{6};
    rig.Scramble(rig.Screen(), random);
    Shape shape = AlphaShape(random, {128, 128});
    shape.Set(rig.Head(0), {160, 120});
    // The second call replaces a shape that is already on the screen, so the old one must come off
    // before the new one goes on.
    shape.Set(rig.Head(0), {160, 120});
    EXPECT_TRUE(rig.Shows(&shape, {160, 120}, 9));
    rig.Head(0).HidePointer();
    EXPECT_TRUE(rig.Shows(nullptr, {}));
}

TEST(AlphaPointer, CostsItsPacketsAndTakesTheEngineFirst) {
    constexpr int kPresetList = 25;
    constexpr int kImageLoad = 15;
    constexpr int kDestination = 5;
    PointerRig rig;
    Random random{7};
    Shape shape = AlphaShape(random, {32, 32});
    shape.Set(rig.Head(0), {100, 100});
    // Runs the chip until idle before clearing the counters, so earlier work is not charged to the
    // call, and again before reading them. Padding is left out, since it is not part of the
    // packets' own cost.
    const auto dwordsOf = [&](auto call) {
        rig.chip.RunUntilIdle();
        rig.counters = {};
        call();
        rig.chip.RunUntilIdle();
        return rig.counters.dwords - rig.counters.paddingDwords;
    };

    // The diagonal move by 16 costs 55 + 25 = 80 dwords, and the one by 17 across 10 + 20 + 25 =
    // 55. Setting the shape anew in place adds the image load and the destination: 15 + 30 + 25 +
    // 5 = 75.
    EXPECT_EQ(dwordsOf([&] { rig.Head(0).MovePointer({116, 84}); }), 55 + kPresetList);
    EXPECT_EQ(dwordsOf([&] { rig.Head(0).MovePointer({133, 84}); }), 10 + 20 + kPresetList);
    EXPECT_EQ(dwordsOf([&] {
                  shape.Set(rig.Head(0), {133, 84});
              }),
              kImageLoad + 30 + kPresetList + kDestination);

    // An alpha pointer is drawn by the engine, so moving it while another owner holds the engine
    // must first hand the engine back to GDI.
    SetEngineOwner(rig.Pdev(), EngineOwner::Direct3D);
    rig.Head(0).MovePointer({134, 85});
    EXPECT_EQ(rig.Shared().engineOwner, EngineOwner::Gdi);
}

TEST(AlphaPointer, PresetListsHoldTheseWords) {
    PointerRig rig{16};
    const AlphaCursor& cursor = rig.Pdev().pointer.alpha;
    const auto* const words = static_cast<const ULONG*>(cursor.page.pv);
    // The two lists lie back to back, 25 words each, and differ only in the two steps, which are
    // halved in the second. The image origin is the one word read from the rig.
    const auto list = [&](ULONG uStep, ULONG vStep) {
        return Dwords{0x8F8CBFBE, 0,          0,          0x02050006,
                      0x8000,     0x8B8A899F, 0x151,      cursor.pImage->ulOrigin,
                      0x03FC0008, 0x01FC0007, 0x8180968D, 0xFFFF,
                      0,          uStep,      0,          0x85848382,
                      0,          vStep,      0,          0,
                      0x00888786, 0,          0,          0x10000,
                      0x800C7076};
    };
    EXPECT_EQ(Dwords(words, words + 25), list(0x1000, 0x2000));
    EXPECT_EQ(Dwords(words + 25, words + 50), list(0x800, 0x1000));
}

// Such a move is the graphics engine's way of saying where a pointer is that it draws itself.
TEST(Pointer, AMoveAboveTheScreenOnlyTellsWhereThePointerIs) {
    for (const bool alpha : {false, true}) {
        PointerRig rig;
        Random random{8};
        rig.Scramble(rig.Screen(), random);
        Shape shape = alpha ? AlphaShape(random, {20, 20}) : MonoShape(random, {20, 20});
        shape.Set(rig.Head(0), {100, 100});
        rig.Head(0).MovePointer({50, -30});
        EXPECT_TRUE(rig.Shows(&shape, {100, 100}, 1));
        const PointerState& pointer = rig.Pdev().pointer;
        EXPECT_EQ(pointer.ptlLastMove, (POINTL{50, -30}));
        // The negative y is counted from the screen's bottom: on a screen 240 high, -30 would
        // become 210. The shape itself stays where it was, at 100, 100.
        EXPECT_EQ(pointer.ptlPosition, (POINTL{50, rig.Screen().Bounds().bottom - 30}));
        EXPECT_EQ(pointer.ptlPrevious, (POINTL{100, 100}));
    }
}

// In a framed mode the picture lies inside a border, where the cursor must not show. The model scans no
// border, so here the cursor lies that much lower and further right than the desktop.
TEST(Pointer, InAFramedModeTheVideoMemoryCursorIsCutAtThePicturesEdge) {
    constexpr POINTL kFrameOffset{8, 10};
    Random random{10};
    PointerRig rig;
    rig.Scramble(rig.Screen(), random);
    rig.Pdev().mode.bHeadMaskHigh = true;
    rig.Pdev().mode.ptlFrameOffset = kFrameOffset;
    for (const ShapeMaker& make : std::vector<ShapeMaker>{MonoShape, kColor}) {
        Shape shape = make(random, {32, 32});
        // A fixed hot spot makes the cuts predictable. At 3, 2 the shape starts at 3 + 8 - 20 = -9
        // and 2 + 10 - 25 = -13, so past the border 15 columns and 9 rows remain.
        shape.hotSpot = {20, 25};
        ASSERT_EQ(shape.Set(rig.Head(0), {100, 100}), SPS_ACCEPT_NOEXCLUDE);
        // The first position comes back after an uncut one, so the cut is made once on a fresh
        // shape and once on a shape that has been shown whole.
        for (const POINTL at : {POINTL{3, 2}, {30, 12}, {15, 100}, {100, 100}, {3, 2}, {300, 230}}) {
            SCOPED_TRACE(testing::Message() << at.x << ", " << at.y);
            rig.Head(0).MovePointer(at);
            const sim::Picture bare = rig.Screen().Reference().ToPicture();
            sim::Picture expected = bare;
            shape.DrawOver(expected, at + kFrameOffset);
            for (int y = 0; y < expected.height; ++y) {
                for (int x = 0; x < expected.width; ++x) {
                    // Puts the bare screen back in the border, to the left of and above the
                    // picture, where DrawOver has painted too.
                    if (x < kFrameOffset.x || y < kFrameOffset.y) expected.At(x, y) = bare.At(x, y);
                }
            }
            EXPECT_TRUE(SamePicture(expected, rig.Monitor()));
        }
    }
}

// A head with an origin is told of every move on the desktop. Of a shape that lies wholly above its picture
// nothing is left to show, so the cursor is switched off, a new shape included, until a move brings it back.
TEST(Pointer, AVideoMemoryCursorCutAwayWhollyGoesOffUntilItIsBack) {
    constexpr POINTL kOrigin{0, 100};
    Random random{11};
    for (const ShapeMaker& make : std::vector<ShapeMaker>{MonoShape, kColor}) {
        PointerRig rig;
        rig.Scramble(rig.Screen(), random);
        rig.Head(0).SetOrigin(kOrigin);
        Shape shape = make(random, {20, 20});
        shape.hotSpot = {4, 6};
        ASSERT_EQ(shape.Set(rig.Head(0), POINTL{50, 50} + kOrigin), SPS_ACCEPT_NOEXCLUDE);
        rig.Head(0).MovePointer(POINTL{50, 2} + kOrigin);
        ASSERT_TRUE(rig.Shows(&shape, {50, 2})) << "cut at the top";

        // With the hot spot 6 rows down, a y of -15 puts the 20 rows at -21 to -2, just out of
        // sight. The origin keeps the desktop y positive, at 85 and 20, so these count as real
        // moves.
        for (const POINTL above : {POINTL{50, -15}, POINTL{60, -80}}) {
            rig.Head(0).MovePointer(above + kOrigin);
            EXPECT_TRUE(rig.Shows(nullptr, {})) << above.y;
        }
        Shape next = make(random, {16, 24});
        // At most 24 rows high and placed at -40, this shape is wholly above the picture whatever
        // its hot spot, yet it must still be accepted.
        ASSERT_EQ(next.Set(rig.Head(0), POINTL{60, -40} + kOrigin), SPS_ACCEPT_NOEXCLUDE);
        EXPECT_TRUE(rig.Shows(nullptr, {})) << "a new shape waits for the move that shows it";

        rig.Head(0).MovePointer(POINTL{70, 80} + kOrigin);
        EXPECT_TRUE(rig.Shows(&next, {70, 80}));
    }
}

// In an interlaced mode this chip shows a parked cursor unless it is switched off too. One that comes back is
// switched on at the start of a retrace that follows a whole one.
TEST(Pointer, AHiddenCursorOfAnInterlacedModeComesBackAtTheSecondRetrace) {
    for (const bool retraceRuns : {true, false}) {
        SCOPED_TRACE(retraceRuns ? "retrace" : "no sync");
        PointerRig rig;
        rig.Pdev().mode.bInterlaced = true;
        // With vertical sync off no retrace can be waited for, so the move has to return quickly
        // instead of hanging.
        rig.chip.Poke(crtc::kSyncControl, retraceRuns ? 0 : crtc::kVerticalSyncOff);
        Random random{12};
        rig.Scramble(rig.Screen(), random);
        Shape shape = MonoShape(random, {20, 20});
        ASSERT_EQ(shape.Set(rig.Head(0), {100, 100}), SPS_ACCEPT_NOEXCLUDE);
        rig.Head(0).HidePointer();
        ASSERT_TRUE(rig.Shows(nullptr, {}));

        // From the middle of the picture, the wait sees one retrace begin and end and the next begin.
        const sim::Crtc& crtc = rig.chip.Controller(0);
        const std::uint64_t frame = sim::Clock::kTicksPerSecond / crtc.Mode()->refreshHz;
        // The clock advances in small steps until this line comes up; a step longer than a line
        // could jump over it.
        const int middle = crtc.Mode()->height / 2;
        while (crtc.Line() != middle) rig.clock.Advance(20);
        const std::uint64_t start = rig.clock.Now();
        rig.Head(0).MovePointer({120, 90});
        const std::uint64_t waited = rig.clock.Now() - start;
        if (retraceRuns) {
            // Half a frame to the first retrace and a whole one to the next make about one and a
            // half frames.
            EXPECT_GT(waited, frame);
            EXPECT_LT(waited, 2 * frame);
            EXPECT_TRUE(crtc.InVerticalBlank());
        } else {
            EXPECT_LT(waited, frame / 10);
        }
        EXPECT_TRUE(rig.Shows(&shape, {120, 90}));
    }
}

// A shape rewrites the DAC's image only as far as it or the shape before covered it: a plane is 64 rows of
// 8 bytes, written by halves.
TEST(Pointer, TheDacImagePortIsGivenTimeAfterEachByteUnlessItIsFast) {
    constexpr int kOtherReads = 64;
    const struct {
        ULONG cursorType;
        ChipType chip;
        bool slow;
    } cases[] = {
        {cursor_type::kDac, ChipType::Type12, true},
        {cursor_type::kSecondDac, ChipType::Type10, true},
        {cursor_type::kSecondDac, ChipType::Type12, false},
    };
    const struct {
        SIZEL size;
        int imageBytes;
    } shapes[] = {{{64, 64}, 2 * 64 * 8}, {{32, 32}, 2 * 64 * 8}, {{32, 32}, 2 * 32 * 8}};
    for (const auto [cursorType, chip, slow] : cases) {
        PointerRig rig{16, chip, [&, cursorType = cursorType](Rig& machine) {
                           machine.miniport.Config().cursorType = cursorType;
                       }};
        Random random{9};
        rig.Scramble(rig.Screen(), random);
        for (const auto [size, imageBytes] : shapes) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(chip) << ", " << size.cx);
            Shape shape = MonoShape(random, size);
            rig.counters = {};
            ASSERT_EQ(shape.Set(rig.Head(0), {100, 100}), SPS_ACCEPT_NOEXCLUDE);
            // A slow port costs two register reads for each byte, so half the count is the number
            // of bytes given time. Up to 63 more are allowed for reads made for other reasons.
            const int delayReads = rig.counters.registerReads / 2;
            if (slow) {
                EXPECT_GE(delayReads, imageBytes);
                EXPECT_LT(delayReads, imageBytes + kOtherReads);
            } else {
                EXPECT_LT(delayReads, kOtherReads);
            }
            EXPECT_TRUE(rig.Shows(&shape, {100, 100}));
        }
    }
}

TEST(Pointer, MovesEndTheChannelsThrottle) {
    PointerRig rig;
    DmaChannel& channel = rig.Channel();
    channel.flFlags |= channel_flag::kThrottle;
    channel.cThrottleLimit = 2;
    // With a limit of 2 the throttle must survive the first two moves and end with the third. No
    // shape is set, so the moves count even without a pointer to show.
    for (int move = 0; move < 3; ++move) {
        EXPECT_TRUE(channel.flFlags & channel_flag::kThrottle);
        rig.Head(0).MovePointer({move, move});
    }
    EXPECT_FALSE(channel.flFlags & channel_flag::kThrottle);
}

}  // namespace
