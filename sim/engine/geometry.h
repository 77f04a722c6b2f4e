// The graphics engine's own rectangle arithmetic: a reference must not lean on the driver's.
#pragma once

#include <algorithm>

#include "platform/types.h"

namespace sim {

constexpr RECTL Rectangle(POINTL corner, SIZEL size) {
    return {corner.x, corner.y, corner.x + size.cx, corner.y + size.cy};
}

constexpr SIZEL Extent(const RECTL& rect) {
    return {rect.right - rect.left, rect.bottom - rect.top};
}

constexpr RECTL Moved(const RECTL& rect, POINTL by) {
    return {rect.left + by.x, rect.top + by.y, rect.right + by.x, rect.bottom + by.y};
}

constexpr bool IsEmpty(const RECTL& rect) {
    return rect.left >= rect.right || rect.top >= rect.bottom;
}

constexpr bool Contains(const RECTL& rect, POINTL point) {
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// All zeros when the two share no pixel.
constexpr RECTL Intersection(const RECTL& a, const RECTL& b) {
    const RECTL shared{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                       std::min(a.bottom, b.bottom)};
    return IsEmpty(shared) ? RECTL{} : shared;
}

// The smallest rectangle around both.
constexpr RECTL Hull(const RECTL& a, const RECTL& b) {
    if (IsEmpty(a)) return b;
    if (IsEmpty(b)) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// The rectangle with two opposite corners, in whichever order they come.
constexpr RECTL Spanned(POINTL a, POINTL b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

}  // namespace sim
