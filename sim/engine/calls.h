// The arguments of the drawing calls, made to be named at the call:
//     BitBlt(screen, {.rect = {0, 0, 64, 48}, .rop = kPatternCopy, .brush = &brush, .clip = &clip});
#pragma once

#include <optional>
#include <vector>

#include "platform/gdi.h"
#include "sim/engine/palette.h"

namespace sim {

// The same three-operand code where the mask is set and where it is clear.
constexpr ROP4 Rop4(BYTE rop3) {
    return rop3 << 8 | rop3;
}

constexpr ROP4 kSourceCopy = Rop4(0xCC);
constexpr ROP4 kPatternCopy = Rop4(0xF0);

// The same R2_ code for foreground and background.
constexpr MIX Mix(ULONG rop2) {
    return rop2 << 8 | rop2;
}

struct Blit {
    RECTL rect{};
    ROP4 rop = kSourceCopy;
    SURFOBJ* source = nullptr;
    POINTL from{};
    XLATEOBJ* translation = nullptr;
    BRUSHOBJ* brush = nullptr;
    POINTL brushOrigin{};
    SURFOBJ* mask = nullptr;  // 1 bpp; without one, a code with two different bytes uses the brush's
    POINTL maskFrom{};
    const CLIPOBJ* clip = nullptr;
};

struct Copy {
    RECTL rect{};
    SURFOBJ* source = nullptr;
    POINTL from{};
    XLATEOBJ* translation = nullptr;
    const CLIPOBJ* clip = nullptr;
};

// This and the next stretch when their two rectangles differ in size.
struct KeyedCopy {
    RECTL rect{};
    SURFOBJ* source = nullptr;
    RECTL sourceRect{};
    Pixel key = 0;  // in the source's format
    XLATEOBJ* translation = nullptr;
    const CLIPOBJ* clip = nullptr;
};

struct Blend {
    RECTL rect{};
    SURFOBJ* source = nullptr;
    RECTL sourceRect{};
    BYTE alpha = 255;
    bool perPixelAlpha = false;  // the source has 32 bpp and is premultiplied
    XLATEOBJ* translation = nullptr;
    const CLIPOBJ* clip = nullptr;
};

struct Gradient {
    std::vector<TRIVERTEX> vertices{};
    std::vector<ULONG> mesh{0, 1};  // the corners of each shape, as indices into the vertices
    ULONG mode = GRADIENT_FILL_RECT_H;
    const CLIPOBJ* clip = nullptr;
};

constexpr int CornersPerShape(ULONG gradientMode) {
    return gradientMode == GRADIENT_FILL_TRIANGLE ? 3 : 2;
}

constexpr TRIVERTEX Vertex(POINTL at, Rgb color) {
    const auto widen = [](USHORT level) -> USHORT { return level << 8; };
    return {at.x, at.y, widen(Red(color)), widen(Green(color)), widen(Blue(color)), 0};
}

struct Line {
    POINTL from{};
    POINTL to{};
    Pixel color = 0;
    MIX mix = Mix(R2_COPYPEN);
    const CLIPOBJ* clip = nullptr;
};

struct Stroke {
    PATHOBJ* path = nullptr;
    Pixel color = 0;
    MIX mix = Mix(R2_COPYPEN);
    LINEATTRS* style = nullptr;  // null is solid; the call moves its state on
    const CLIPOBJ* clip = nullptr;
};

struct Writing {
    STROBJ* text = nullptr;
    Pixel color = 0;
    std::optional<RECTL> opaqueRect{};
    Pixel opaqueColor = 0;
    const CLIPOBJ* clip = nullptr;
};

}  // namespace sim
