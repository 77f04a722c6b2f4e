// The fixture of the differential drawing tests. Every surface comes with a plain bitmap, every call is
// made on both, and the two must then hold the same pixels.
//
//     rig.DrawOnChip([&](Side side) { sim::FillRect(rig.Screen()[side], rect, color); });
//     ASSERT_TRUE(rig.Screen().Agrees());
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "core/device_bitmap.h"
#include "sim/engine/device_bitmap.h"
#include "sim/engine/drawing.h"
#include "tests/support/random.h"
#include "tests/support/rig.h"

enum class Side { Driver, Reference };

class Canvas {
public:
    // Starts with whatever the driver's surface holds.
    explicit Canvas(SURFOBJ& driven);

    SURFOBJ& operator[](Side side) { return side == Side::Driver ? driven_ : reference_; }
    sim::Bitmap& Reference() { return reference_; }
    RECTL Bounds() const { return reference_.Bounds(); }

    // Null once the pixels are in system memory.
    OffscreenSurface* InVideoMemory() const;

    // Compares the bits that carry colour, both as the driver reads them back and as they lie in video
    // memory. The tolerance is in steps of a colour field.
    testing::AssertionResult Agrees(int tolerance = 0);

    // After a call that may be off by a step, so that such steps do not add up.
    void Resynchronize();

private:
    testing::AssertionResult Matches(const SURFOBJ& actual, int tolerance) const;

    SURFOBJ& driven_;
    sim::Bitmap reference_;
};

class DrawingRig : public Rig {
public:
    using Drawing = std::function<void(Side)>;

    // Enables head 0. `prepare` may first change the registry or the miniport.
    explicit DrawingRig(int depth, const RigConfig& config = {},
                        const std::function<void(Rig&)>& prepare = nullptr);

    Canvas& Screen() { return canvases_.front(); }
    Canvas& AddBitmap(SIZEL size);
    Canvas& AnyCanvas(Random& random) { return random.Pick(canvases_); }
    void Evict(Canvas& canvas);

    // Both return whether the driver kept the call from the graphics engine; the second fails the test
    // when it did not, since the reference would then be compared with itself.
    bool Draw(const Drawing& drawing);
    bool DrawOnChip(const Drawing& drawing);

    void Scramble(Canvas& canvas, Random& random);
    testing::AssertionResult AllAgree(int tolerance = 0);

private:
    std::deque<sim::DeviceBitmap> bitmaps_;
    std::deque<Canvas> canvases_;
};

// Runs `test` on a rig of that depth in every channel mode, eager and lazy, on chip types 15 and 17.
void ForEachDrawingSetup(int depth, const std::function<void(DrawingRig&, Random&)>& test);

// For TEST_P suites that run once a depth: INSTANTIATE_FOR_ALL_DEPTHS(Fills).
using DepthTest = testing::TestWithParam<int>;
#define INSTANTIATE_FOR_ALL_DEPTHS(Suite) \
    INSTANTIATE_TEST_SUITE_P(, Suite, testing::ValuesIn(kAllDepths), testing::PrintToStringParamName())

// Not empty, inside the bounds, and no larger than `largest`.
RECTL RandomRect(Random& random, const RECTL& bounds, SIZEL largest = {64, 48});

// Trivial, a rectangle or complex, somewhere about the area.
sim::Clip RandomClip(Random& random, const RECTL& area);

sim::Pixel RandomPixel(Random& random, const SURFOBJ& surface);
sim::Bitmap RandomBitmap(Random& random, SIZEL size, ULONG format, std::optional<sim::Palette> palette = {});
sim::Bitmap RandomBitmapLike(Random& random, const SURFOBJ& model, SIZEL size);
