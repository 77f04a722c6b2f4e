// Rectangle arithmetic. Right and bottom are exclusive throughout.
#pragma once

#include <algorithm>

#include "platform/types.h"

// Does arithmetic on points, sizes and rectangles in functions that return their results by value;
// IntersectRect alone also writes through a parameter. Because right and bottom are exclusive, a
// width is a plain difference, and RectAt rebuilds a rectangle from its TopLeft and SizeOf. Sums
// and differences have to stay within a LONG.
constexpr POINTL operator+(POINTL ptlA, POINTL ptlB) {
    return {ptlA.x + ptlB.x, ptlA.y + ptlB.y};
}

constexpr POINTL operator-(POINTL ptlA, POINTL ptlB) {
    return {ptlA.x - ptlB.x, ptlA.y - ptlB.y};
}

constexpr LONG Width(const RECTL& rcl) {
    return rcl.right - rcl.left;
}

constexpr LONG Height(const RECTL& rcl) {
    return rcl.bottom - rcl.top;
}

constexpr SIZEL SizeOf(const RECTL& rcl) {
    return {Width(rcl), Height(rcl)};
}

constexpr POINTL TopLeft(const RECTL& rcl) {
    return {rcl.left, rcl.top};
}

constexpr RECTL RectAt(POINTL ptl, SIZEL sizl) {
    return {ptl.x, ptl.y, ptl.x + sizl.cx, ptl.y + sizl.cy};
}

constexpr RECTL OffsetRect(const RECTL& rcl, LONG dx, LONG dy) {
    return {rcl.left + dx, rcl.top + dy, rcl.right + dx, rcl.bottom + dy};
}

// Swapped edges count as empty too, so a negative width needs no test of its own.
constexpr bool IsRectEmpty(const RECTL& rcl) {
    return rcl.right <= rcl.left || rcl.bottom <= rcl.top;
}

// False when the two share no pixel; `rclOut` then holds nothing of use.
constexpr bool IntersectRect(const RECTL& rclA, const RECTL& rclB, RECTL& rclOut) {
    // Each edge comes from the same edge of the inputs, so the output may be one of them.
    rclOut.left = std::max(rclA.left, rclB.left);
    rclOut.right = std::min(rclA.right, rclB.right);
    if (rclOut.right <= rclOut.left) return false;
    rclOut.top = std::max(rclA.top, rclB.top);
    rclOut.bottom = std::min(rclA.bottom, rclB.bottom);
    return rclOut.top < rclOut.bottom;
}

// Empty inputs still count: {0, 0, 0, 0} with {10, 10, 20, 20} gives {0, 0, 20, 20}.
constexpr RECTL BoundingRect(const RECTL& rclA, const RECTL& rclB) {
    return {std::min(rclA.left, rclB.left), std::min(rclA.top, rclB.top), std::max(rclA.right, rclB.right),
            std::max(rclA.bottom, rclB.bottom)};
}

// Touching is not overlapping: a right edge of 10 against a left edge of 10 fails, as 10 > 10 is
// false.
constexpr bool RectsOverlap(const RECTL& rclA, const RECTL& rclB) {
    return rclA.left < rclB.right && rclA.right > rclB.left && rclA.top < rclB.bottom &&
           rclA.bottom > rclB.top;
}

constexpr bool RectContainsRect(const RECTL& rclOuter, const RECTL& rclInner) {
    return rclOuter.left <= rclInner.left && rclOuter.top <= rclInner.top &&
           rclOuter.right >= rclInner.right && rclOuter.bottom >= rclInner.bottom;
}
