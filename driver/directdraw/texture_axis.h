// One dimension of a surface that is read as a texture, and the words that all such drawing shares.
#pragma once

#include <algorithm>

#include "chip/draw_control.h"
#include "chip/registers.h"
#include "chip/texture.h"

constexpr ULONG kTexturedControl =
    draw::kTexturedFill | draw::kInterpolated | draw::kUprightEdges | draw::kForward | draw::Rop(kRopCopy);

// The log size by which a dimension of that many texels is addressed.
constexpr ULONG SizeClass(ULONG cTexels) {
    constexpr ULONG kSmallestClass = 6;
    return std::clamp(LogTextureSize(cTexels), kSmallestClass, LogTextureSize(kMaxTextureSize));
}

// Unlike SurfaceTextureControl, this lets the largest pitch carry into the bit above its field.
constexpr ULONG BlitTextureControl(TextureFormat format, ULONG cPitch) {
    return SurfaceTextureControl(format, 0) | cPitch << texture_control::kPitchShift;
}

constexpr ULONG FilterWord(ULONG ulFilter) {
    constexpr ULONG kEnlargingShift = 4;
    constexpr ULONG kSetForEveryBlit = 0x02000000;
    return ulFilter | ulFilter << kEnlargingShift | kSetForEveryBlit;
}

// Goes into Reg::PixelFormat whenever the texels are plain bytes.
constexpr ULONG kFromByteTexels = 0x10000000;

struct TargetFormat {
    ULONG ulDepth;
    ULONG ulPixelFormat;
};

// Reg::PixelFormat of a textured rectangle's target, by its depth.
inline constexpr TargetFormat kTargetFormats[] = {
    {8, pixel_format::kOneByte | pixel_format::kNoDither},
    {15, pixel_format::kTwoBytes | pixel_format::kFiveBitGreen},
    {16, pixel_format::kTwoBytes | pixel_format::kNoDither},
    {32, pixel_format::kFourBytes | pixel_format::kNoDither},
};

// Null for a depth that no textured rectangle can be drawn in.
constexpr const TargetFormat* FindTargetFormat(ULONG ulDepth) {
    const TargetFormat* const pFormat = std::ranges::find(kTargetFormats, ulDepth, &TargetFormat::ulDepth);
    return pFormat == std::end(kTargetFormats) ? nullptr : pFormat;
}

// Coordinates are for kFlatTextureDivisor, and wrap around when they are negative.
struct TextureAxis {
    ULONG ulSizeClass;
    ULONG ulSizeWord;
    ULONG ulStart;
    ULONG ulStep;

    // Lays the texels from `lFirst` up to `lEnd`, of `cTexels` in all, over so many pixels.
    constexpr TextureAxis(ULONG cTexels, LONG lFirst, LONG lEnd, LONG cPixels, bool bMirrored)
        : ulSizeClass{SizeClass(cTexels)},
          ulSizeWord{ScaledTextureSizeWord(lEnd, ulSizeClass)},
          ulStart{(bMirrored ? lEnd - 1 : lFirst) * TexelStep(ulSizeClass)},
          ulStep{(lEnd - lFirst) * TexelStep(0) / cPixels >> ulSizeClass} {
        if (bMirrored) ulStep = -ulStep;
    }

    constexpr ULONG At(LONG iPixel) const { return ulStart + iPixel * ulStep; }
};

// Any writer will do. The divisor's packet is left to the caller, who has a place to fill in it.
void WriteTextureAxes(auto& out, const TextureAxis& u, LONG iColumn, const TextureAxis& v, LONG iLine) {
    out.template Packet<Reg::TextureWidth, Reg::TextureUPerPixel, Reg::TextureUStart, Reg::TextureHeight>(
        u.ulSizeWord, u.ulStep, u.At(iColumn), v.ulSizeWord);
    out.template Packet<Reg::TextureVPerLine, Reg::TextureVStart, Reg::TextureUPerLine,
                        Reg::TextureVPerPixel>(v.ulStep, v.At(iLine), 0, 0);
}
