// What the tests of the transfers share: sources of every format, and boards with little bus memory.
#pragma once

#include <algorithm>

#include "core/rect.h"
#include "sim/engine/pixels.h"
#include "tests/support/drawing_rig.h"

// One bitmap with a copy in system memory, one too large to have one, and an evicted one.
inline void AddBitmapsOfEachKind(DrawingRig& rig) {
    EXPECT_TRUE(rig.AddBitmap({30, 20}).InVideoMemory()->copy.bValid);
    EXPECT_FALSE(rig.AddBitmap({100, 70}).InVideoMemory()->copy.bValid);
    rig.Evict(rig.AddBitmap({40, 40}));
}

// Random pixels, and the translation that takes them to a target. The colours of a table all differ.
struct HostImage {
    static constexpr ULONG kNative = 0;

    HostImage(Random& random, Canvas& target, SIZEL size, ULONG format)
        : bitmap{format == kNative ? RandomBitmapLike(random, target.Reference(), size)
                                   : RandomBitmap(random, size, format)},
          translation{sim::Translation::Trivial()} {
        if (format > BMF_8BPP) {
            translation = sim::Translation::Flagless(bitmap.Colors(), target.Reference().Colors());
        } else if (format != kNative) {
            std::vector<sim::Pixel> table(1u << sim::BitsPerPixel(format));
            BYTE lowByte = random.Next();
            for (sim::Pixel& pixel : table)
                pixel = (RandomPixel(random, target.Reference()) & ~0xFFu) | lowByte++;
            translation = sim::Translation::Table(table);
        }
    }

    sim::Copy CopyTo(const RECTL& rect, POINTL from = {}) { return {rect, &bitmap, from, &translation}; }

    sim::Bitmap bitmap;
    sim::Translation translation;
};

// Where a rectangle of that size may begin inside the bounds.
inline POINTL RandomSourcePoint(Random& random, const RECTL& bounds, const RECTL& rect) {
    return {random.Between(0, std::max(Width(bounds) - Width(rect), 0)),
            random.Between(0, std::max(Height(bounds) - Height(rect), 0))};
}

// From now on the chip may write the pixels of the canvas's bitmap only, line by line, so that a write into
// the padding at the end of a line stops the test too.
inline void ConfineDrawingTo(DrawingRig& rig, const Canvas& canvas) {
    const OffscreenSurface& surface = *canvas.InVideoMemory();
    const RECTL bounds = canvas.Bounds();
    const auto cjLine = static_cast<std::uint32_t>(Width(bounds) * rig.Pdev().mode.cjPixel);
    std::vector<sim::MemoryRange> lines;
    lines.reserve(Height(bounds));
    for (LONG y = 0; y < Height(bounds); ++y)
        lines.push_back({surface.ulOrigin + y * surface.lStride, cjLine});
    rig.chip.RunUntilIdle();
    rig.chip.ConfineDrawing(std::move(lines));
}

// Stands for padding and for image data, which hold nothing in particular.
constexpr std::uint32_t kAny = 0xDEADBEEF;

// Whether a call makes the chip fetch these words in a row. Needs a bus-master channel.
inline testing::AssertionResult Sends(DrawingRig& rig, const std::function<void()>& call,
                                      const std::vector<std::uint32_t>& words) {
    rig.chip.RunUntilIdle();
    const sim::ChipTrace& trace = rig.chip.StartTrace();
    call();
    rig.chip.RunUntilIdle();
    const auto matches = [](std::uint32_t fetched, std::uint32_t word) {
        return word == kAny || word == fetched;
    };
    const auto& all = trace.fetched;
    if (std::search(all.begin(), all.end(), words.begin(), words.end(), matches) != all.end())
        return testing::AssertionSuccess();

    testing::Message fetched;
    for (const std::uint32_t word : trace.fetched) fetched << ' ' << std::hex << word;
    return testing::AssertionFailure() << "the chip fetched" << fetched;
}

// As on a board whose staging rings found no memory, for as long as this lives.
class WithoutRing {
public:
    explicit WithoutRing(PDEV& pdev) : pdev_{pdev} {
        ReleaseStagingRings(pdev);
        pdev.staging = {&none_, &none_, false, false};
    }
    ~WithoutRing() { AcquireStagingRings(pdev_); }

private:
    PDEV& pdev_;
    StagingRing none_{};
};
