/*
 * Copies a span of pixels in one block move where that gives the same result as going pixel by
 * pixel.
 */
#include "sim/chip/inks.h"

namespace sim {

void CopyPixels(const Target& target, const Span& span, const ColorInks& inks, const std::uint8_t* source,
                Order order) {
    const std::uintptr_t bytes = span.Width() * target.PixelBytes();
    const auto from = reinterpret_cast<std::uintptr_t>(source);
    const auto to = reinterpret_cast<std::uintptr_t>(span.pixels);
    // The unsigned difference wraps when the destination lies on the harmless side. For 16 bytes
    // from left to right, to = from + 4 gives 4 and rereads written pixels; to = from - 4 gives a
    // huge number. memmove would hide that rereading.
    const bool readsOwnWrites = (order == Order::LeftToRight ? to - from : from - to) < bytes;
    if (target.Replaces() && !inks.Keyed() && !readsOwnWrites) {
        std::memmove(span.pixels, source, bytes);
        return;
    }
    const int left = span.left;
    target.Paint(
        span, [=](int x, std::uint32_t) { return inks.ForSource(source, x - left); }, order);
}

}  // namespace sim
