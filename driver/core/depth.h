// The colour depths that the driver draws in, and what follows from each.
#pragma once

#include "chip/draw_control.h"
#include "core/mode.h"
#include "platform/gdi_device.h"

// One row per depth. StorePixelFormat copies a row into the display mode, and FillDeviceInfo
// reports its formats to the graphics engine.
struct Depth {
    ULONG cBitsPerPixel;
    ULONG iBitmapFormat;
    ULONG ulHalftoneFormat;
    ULONG ulPixelFormat;
    ULONG ulColorMask;
    BrushConstants brush;
};

constexpr ULONG kPixelFormat565 = pixel_format::kTwoBytes | pixel_format::kNoDither;
constexpr ULONG kPixelFormat555 = kPixelFormat565 | pixel_format::kFiveBitGreen;

// The colour mask leaves out the bits that carry no colour: 0x7FFF7FFF is two 15-bit pixels side
// by side, each without its top bit.
inline constexpr Depth kDepths[] = {
    {8, BMF_8BPP, HT_FORMAT_8BPP, pixel_format::kOneByte, 0xFFFFFFFF, {88, 0x1, 2}},
    {15, BMF_16BPP, HT_FORMAT_16BPP, kPixelFormat555, 0x7FFF7FFF, {152, 0x2, 4}},
    {16, BMF_16BPP, HT_FORMAT_16BPP, kPixelFormat565, 0xFFFFFFFF, {152, 0x2, 4}},
    {24, BMF_24BPP, HT_FORMAT_24BPP, pixel_format::kThreeBytes, 0xFFFFFFFF, {408, 0x4, 7}},
    {32, BMF_32BPP, HT_FORMAT_32BPP, pixel_format::kFourBytes, 0x00FFFFFF, {280, 0x8, 6}},
};

// Matches exactly, so 12 gives null.
constexpr const Depth* FindDepth(ULONG cBitsPerPixel) {
    for (const Depth& depth : kDepths) {
        if (depth.cBitsPerPixel == cBitsPerPixel) return &depth;
    }
    return nullptr;
}
