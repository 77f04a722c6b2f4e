/*
 * Keeps a byte-for-byte copy of a surface's memory and draws on that copy in software, one pixel
 * at a time, as a reference for what the real surface should hold. The constructor takes the
 * snapshot; Set, Fill and Copy then change the copy alone. IsWhatSurfaceHolds takes a second
 * snapshot and compares the two, row padding included.
 */
#include "tests/directdraw/plain_surface.h"

#include <algorithm>
#include <cstring>

#include "sim/engine/geometry.h"

namespace {

// Bytes also captured before the first row and after the last, so that a stray write just outside
// the surface shows up as a difference.
constexpr int kMargin = 256;

}  // namespace

void Scramble(sim::DdSurface& surface, Random& random) {
    const int bytes = surface.BitsPerPixel() / 8;
    const sim::SurfaceLock lock = surface.Lock();
    for (int y = 0; y < surface.Size().cy; ++y) {
        for (int x = 0; x < surface.Size().cx; ++x) {
            const sim::Pixel pixel = random.OneIn(4) ? kCommonPixel : random.Next();
            std::memcpy(lock.Row(y) + x * bytes, &pixel, bytes);
        }
    }
}

// The size must fit inside the bounds: a width of 100 within 640 leaves 0 to 540 for the left
// edge.
RECTL RandomRect(Random& random, SIZEL within, SIZEL size) {
    return sim::Rectangle({random.Between(0, within.cx - size.cx), random.Between(0, within.cy - size.cy)},
                          size);
}

SIZEL RandomSize(Random& random, SIZEL most) {
    return {random.Between(1, most.cx), random.Between(1, most.cy)};
}

PlainSurface::PlainSurface(sim::DdSurface& surface)
    : surface_{surface},
      pixelBytes_{surface.BitsPerPixel() / 8},
      margin_{surface.Is(DDSCAPS_SYSTEMMEMORY | DDSCAPS_NONLOCALVIDMEM | DDSCAPS_PRIMARYSURFACE) ? 0
                                                                                                 : kMargin} {
    const sim::SurfaceLock lock = surface.Lock();
    bytes_.assign(lock.Row(0) - margin_, lock.Row(surface.Size().cy) + margin_);
}

sim::Pixel PlainSurface::Get(int x, int y) const {
    // Starting from zero keeps the upper bytes clear when a pixel has fewer bytes than sim::Pixel.
    sim::Pixel pixel = 0;
    std::memcpy(&pixel, &bytes_[OffsetOf(x, y)], pixelBytes_);
    return pixel;
}

void PlainSurface::Set(int x, int y, sim::Pixel pixel) {
    std::memcpy(&bytes_[OffsetOf(x, y)], &pixel, pixelBytes_);
}

void PlainSurface::Fill(const RECTL& rect, sim::Pixel pixel) {
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x) Set(x, y, pixel);
    }
}

void PlainSurface::Copy(const RECTL& to, const PlainSurface& source, const RECTL& from,
                        std::optional<sim::Pixel> key) {
    // Limits the key comparison to 0xFF, 0xFFFF or 0xFFFFFF for 1, 2 or 3 bytes; at 4 bytes the
    // top byte is ignored too, though still copied.
    const sim::Pixel colorBits = 0xFFFFFF >> 8 * std::max(3 - pixelBytes_, 0);
    const SIZEL size = sim::Extent(to);
    const SIZEL sourceSize = sim::Extent(from);
    for (int y = 0; y < size.cy; ++y) {
        for (int x = 0; x < size.cx; ++x) {
            // Integer division picks the nearest lower source pixel: stretching 2 columns to 4
            // reads 0, 0, 1, 1.
            const sim::Pixel pixel =
                source.Get(from.left + x * sourceSize.cx / size.cx, from.top + y * sourceSize.cy / size.cy);
            if (!key || (pixel ^ *key) & colorBits) Set(to.left + x, to.top + y, pixel);
        }
    }
}

testing::AssertionResult PlainSurface::IsWhatSurfaceHolds() const {
    const PlainSurface actual{surface_};
    if (actual.bytes_ == bytes_) return testing::AssertionSuccess();
    const int at = std::ranges::mismatch(bytes_, actual.bytes_).in1 - bytes_.begin();
    // Leaves out the margin: with a pitch of 1024 and a margin of 256, offset 2308 is byte 4 of
    // row 2.
    return testing::AssertionFailure()
           << "byte " << (at - margin_) % surface_.Pitch() << " of row " << (at - margin_) / surface_.Pitch()
           << " is " << int{actual.bytes_[at]} << ", not " << int{bytes_[at]};
}
