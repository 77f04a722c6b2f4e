// The copy that stretches, mirrors, filters and converts: the source is set up as a texture, and the
// destination is drawn as a textured rectangle.
#pragma once

#include <optional>

#include "chip/texture.h"
#include "platform/types.h"

struct PDEV;

struct BlitSource {
    ULONG ulAddress;  // tagged
    LONG lPitchPixels;
    ULONG cBitsPerPixel;
    TextureFormat format;
    RECTL rcl;
};

struct BlitTarget {
    ULONG ulAddress;
    LONG lPitchPixels;
    ULONG ulDepth;  // 8, 15, 16 or 32
    RECTL rcl;      // what the source's rectangle is laid over
    RECTL rclClip;  // the part of it that is drawn
};

enum class BlitFilter { Automatic, Nearest, Bilinear, Averaging };

// BlitParams::fl.
namespace blit {
constexpr FLONG kFence = 0x2;
constexpr FLONG kLoadPalette = 0x10;    // the head's, for table indices that go into 16 bits a pixel
constexpr FLONG kHalfStepRight = 0x20;  // and average, whatever the filter
constexpr FLONG kMirrorX = 0x40;
constexpr FLONG kMirrorY = 0x80;
constexpr FLONG kHalfTexelUp = 0x100;
}  // namespace blit

constexpr ULONG kBlitOffsetFractionBits = 30;

struct BlitParams {
    FLONG fl = 0;
    BlitFilter filter = BlitFilter::Automatic;
    std::optional<ULONG> key{};  // source pixels of this value are left out
    ULONG ulForeground = 0;
    POINTL ptlOffset{};  // added to the source's position: texels, with kBlitOffsetFractionBits
};

// Reg::PixelFormat for a destination of that depth (8, 15, 16 or 32); none for another.
std::optional<ULONG> TargetPixelFormat(ULONG ulDepth);

// Not an empty rectangle, three bytes a pixel, or anything beyond the largest texture.
bool CanBeTexture(const BlitSource& src);

// False, with nothing written, for a source or a target that will not do, and without DirectDraw's stream.
bool DdEngineBlit(PDEV& pdev, const BlitSource& src, const BlitTarget& dst, const BlitParams& params = {});
