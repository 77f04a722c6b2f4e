/*
 * Checks the driver by making each drawing call twice, on its surface and on a plain bitmap, and
 * comparing the pixels. DrawingRig owns the surfaces and a Canvas for each; Draw runs both sides,
 * and Agrees then looks for the first pixel that differs. The random helpers supply rectangles,
 * clips and bitmaps to draw with, and ForEachDrawingSetup repeats a test over schedules and
 * channel modes.
 */
#include "tests/support/drawing_rig.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/rect.h"
#include "sim/engine/pixels.h"
#include "tests/support/pictures.h"

namespace {

const sim::Surface& EngineSide(const SURFOBJ& surface) {
    // The cast is unchecked: the SURFOBJ must be the base part of a sim::Surface.
    return static_cast<const sim::Surface&>(surface);
}

bool WithinSteps(const sim::Palette& palette, sim::Pixel expected, sim::Pixel actual, int steps) {
    // Neighbouring palette indices can be unrelated colours, so a tolerance means nothing here.
    if (palette.IsIndexed()) return expected == actual;
    return std::ranges::all_of(std::array{0xFF0000, 0x00FF00, 0x0000FF}, [&](sim::Rgb channel) {
        const sim::Pixel field = palette.ToPixel(channel);
        const int difference = static_cast<int>((expected & field) - (actual & field));
        // Shifting by the field's lowest bit turns the difference into steps. With a green field
        // of 0x07E0, 0x0400 against 0x03E0 differs by 0x20, which shifted by 5 is one step.
        return std::abs(difference) >> std::countr_zero(field) <= steps;
    });
}

bool SameBytes(const SURFOBJ& a, const SURFOBJ& b, int y) {
    const auto line = [y](const SURFOBJ& surface) {
        // A bottom-up surface has a negative lDelta and pvScan0 at its top row, so this finds row
        // y in either order.
        return static_cast<const BYTE*>(surface.pvScan0) + y * surface.lDelta;
    };
    return std::memcmp(line(a), line(b), a.sizlBitmap.cx * sim::BitsPerPixel(a.iBitmapFormat) / 8) == 0;
}

sim::Picture PictureOf(const SURFOBJ& surface, const sim::Palette& palette) {
    sim::Picture picture{surface.sizlBitmap.cx, surface.sizlBitmap.cy};
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) picture.At(x, y) = palette.ToRgb(sim::Row{surface, y}.Get(x));
    }
    return picture;
}

}  // namespace

Canvas::Canvas(SURFOBJ& driven) : driven_{driven}, reference_{sim::Snapshot(driven)} {}

OffscreenSurface* Canvas::InVideoMemory() const {
    // A surface can keep its dhsurf after eviction, so the handle alone does not tell where the
    // pixels are.
    return driven_.dhsurf && !IsEvicted(*driven_.dhsurf) ? driven_.dhsurf->pSurface : nullptr;
}

testing::AssertionResult Canvas::Agrees(int tolerance) {
    // Reading back comes first, while the chip may still be behind: the driver must wait by itself.
    if (auto result = Matches(sim::Snapshot(driven_), tolerance); !result) return result << " (as read back)";
    const OffscreenSurface* surface = InVideoMemory();
    if (!surface) return testing::AssertionSuccess();

    // The bits are read straight from video memory below, without the driver to wait for the chip.
    sim::Machine::Current().chip.RunUntilIdle();
    sim::Surface memory{driven_.sizlBitmap, driven_.iBitmapFormat};
    memory.UseBits(surface->pjBits, surface->lStride, sim::RowOrder::TopDown);
    return Matches(memory, tolerance) << " (in video memory)";
}

void Canvas::Resynchronize() {
    // Whatever difference exists now is taken into the reference and can no longer be found, so
    // call Agrees first.
    reference_ = sim::Snapshot(driven_);
}

testing::AssertionResult Canvas::Matches(const SURFOBJ& actual, int tolerance) const {
    const sim::Palette palette = reference_.Colors();
    for (int y = 0; y < reference_.sizlBitmap.cy; ++y) {
        // Only a shortcut: rows whose bytes differ may still agree, since some bits may carry no
        // colour.
        if (SameBytes(reference_, actual, y)) continue;
        const sim::Row want{reference_, y};
        const sim::Row got{actual, y};
        for (int x = 0; x < reference_.sizlBitmap.cx; ++x) {
            // Even at zero tolerance WithinSteps has a say, as it accepts direct colour pixels
            // that differ only outside the colour fields.
            if (want.Get(x) == got.Get(x) || WithinSteps(palette, want.Get(x), got.Get(x), tolerance))
                continue;
            return testing::AssertionFailure()
                   << (testing::Message{} << "pixel (" << x << ", " << y << ") is " << std::hex
                                          << std::showbase << got.Get(x) << ", not " << want.Get(x) << "; ")
                   << SamePicture(reference_.ToPicture(), PictureOf(actual, palette)).message();
        }
    }
    return testing::AssertionSuccess();
}

DrawingRig::DrawingRig(int depth, const RigConfig& config, const std::function<void(Rig&)>& prepare)
    : Rig{config} {
    if (prepare) prepare(*this);
    Enable(0, SmallMode(depth));
    // The screen has to be the first canvas, as Screen() returns the front one; AllAgree reports
    // it as canvas 0.
    canvases_.emplace_back(Head(0).Screen());
}

Canvas& DrawingRig::AddBitmap(SIZEL size) {
    // A deque does not move its elements when it grows at the end, so the Canvas references handed
    // out earlier, and the surfaces they refer to, stay valid.
    sim::DeviceBitmap& bitmap = bitmaps_.emplace_back(Head(0), size);
    EXPECT_TRUE(bitmap.BelongsToDriver());
    return canvases_.emplace_back(bitmap.Object());
}

void DrawingRig::Evict(Canvas& canvas) {
    // A canvas that is not in video memory is left as it is, so evicting twice does no harm.
    if (OffscreenSurface* surface = canvas.InVideoMemory()) {
        EXPECT_NE(EvictCachedBitmap(Pdev(), *surface->pBlock), nullptr);
    }
}

bool DrawingRig::Draw(const Drawing& drawing) {
    const int handBacksBefore = counters.handBacks;
    drawing(Side::Driver);
    // The count is taken before the reference is drawn, so only hand-backs from the driver's side
    // matter.
    const bool kept = counters.handBacks == handBacksBefore;
    drawing(Side::Reference);
    return kept;
}

bool DrawingRig::DrawOnChip(const Drawing& drawing) {
    const bool kept = Draw(drawing);
    EXPECT_TRUE(kept) << "the call was handed back to the graphics engine";
    return kept;
}

void DrawingRig::Scramble(Canvas& canvas, Random& random) {
    sim::Bitmap noise = RandomBitmapLike(random, canvas.Reference(), canvas.Reference().sizlBitmap);
    // Both sides copy the same noise, so they still match afterwards. Draw rather than DrawOnChip
    // lets the driver hand this copy back without failing the test.
    Draw([&](Side side) { sim::CopyBits(canvas[side], {.rect = canvas.Bounds(), .source = &noise}); });
}

testing::AssertionResult DrawingRig::AllAgree(int tolerance) {
    for (std::size_t i = 0; i < canvases_.size(); ++i) {
        if (auto result = canvases_[i].Agrees(tolerance); !result) return result << " on canvas " << i;
    }
    return testing::AssertionSuccess();
}

void ForEachDrawingSetup(int depth, const std::function<void(DrawingRig&, Random&)>& test) {
    std::uint32_t run = 0;
    for (const sim::Schedule schedule : {sim::Schedule::Lazy, sim::Schedule::Eager}) {
        for (const ChannelMode channel : kAllChannelModes) {
            // Chip types alternate from run to run instead of doubling the runs: run 1 is Type15,
            // run 2 is Type17.
            const RigConfig config{++run % 2 ? ChipType::Type15 : ChipType::Type17, channel, schedule};
            SCOPED_TRACE(testing::Message{} << depth << " bpp, " << config);
            // The seed depends only on depth and run, so a failure repeats: depth 16 in run 3
            // always gives 163.
            Random random{depth * 10 + run};
            DrawingRig rig{depth, config};
            test(rig, random);
            if (testing::Test::HasFailure()) return;
        }
    }
}

RECTL RandomRect(Random& random, const RECTL& bounds, SIZEL largest) {
    // The size comes first, cut down to the bounds, and then limits the position: in bounds from 0
    // to 32, a width of 10 keeps the left edge at 22 or less. The bounds must not be empty.
    const SIZEL size{random.Between(1, std::min(largest.cx, Width(bounds))),
                     random.Between(1, std::min(largest.cy, Height(bounds)))};
    return RectAt({random.Between(bounds.left, bounds.right - size.cx),
                   random.Between(bounds.top, bounds.bottom - size.cy)},
                  size);
}

sim::Clip RandomClip(Random& random, const RECTL& area) {
    if (random.OneIn(3)) return sim::Clip::Trivial(area);
    constexpr int kMargin = 4;
    // The margin lets a clip reach past the area's edges or miss the area altogether.
    const RECTL about{area.left - kMargin, area.top - kMargin, area.right + kMargin, area.bottom + kMargin};
    const SIZEL whole{Width(about), Height(about)};
    if (random.OneIn(2)) return sim::Clip{RandomRect(random, about, whole)};

    // Now and then there are enough pieces for more than one batch.
    std::vector<RECTL> rects(random.OneIn(4) ? 60 : 5);
    // Sixty pieces stay at 4 by 4 at most, 960 pixels in all, whereas five may each be as large as
    // the widened area.
    const SIZEL piece = rects.size() > 5 ? SIZEL{4, 4} : whole;
    for (RECTL& rect : rects) rect = RandomRect(random, about, piece);
    return sim::Clip::Union(rects);
}

sim::Pixel RandomPixel(Random& random, const SURFOBJ& surface) {
    // Bits that carry no colour are masked off.
    return random.Next() & EngineSide(surface).Colors().ColorBits();
}

sim::Bitmap RandomBitmap(Random& random, SIZEL size, ULONG format, std::optional<sim::Palette> palette) {
    sim::Bitmap bitmap{size, format, std::move(palette),
                       random.OneIn(3) ? sim::RowOrder::BottomUp : sim::RowOrder::TopDown};
    random.Fill(bitmap.Bytes());
    return bitmap;
}

sim::Bitmap RandomBitmapLike(Random& random, const SURFOBJ& model, SIZEL size) {
    // Sharing the model's format and palette means that a copy between the two needs no colour
    // translation.
    return RandomBitmap(random, size, model.iBitmapFormat, EngineSide(model).Colors());
}
