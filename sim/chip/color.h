// Colours as 0xAARRGGBB, and the pixel formats that drawing, texturing and scan-out have in common.
#pragma once

#include <algorithm>
#include <cstdint>

namespace sim {

using Argb = std::uint32_t;

constexpr std::uint32_t kFullLevel = 0xFF;
constexpr Argb kWhiteRgb = 0x00FFFFFF;

constexpr Argb MakeArgb(std::uint32_t alpha, std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return alpha << 24 | red << 16 | green << 8 | blue;
}

constexpr std::uint32_t AlphaOf(Argb color) {
    return color >> 24;
}
constexpr std::uint32_t RedOf(Argb color) {
    return color >> 16 & kFullLevel;
}
constexpr std::uint32_t GreenOf(Argb color) {
    return color >> 8 & kFullLevel;
}
constexpr std::uint32_t BlueOf(Argb color) {
    return color & kFullLevel;
}

constexpr std::uint32_t ClampLevel(int level) {
    return std::clamp<int>(level, 0, kFullLevel);
}

constexpr Argb AllChannels(std::uint32_t level) {
    return MakeArgb(level, level, level, level);
}

constexpr Argb WithAlpha(Argb color, std::uint32_t alpha) {
    return (color & kWhiteRgb) | MakeArgb(alpha, 0, 0, 0);
}

// The nearest level to a product of two levels, or to a sum of such products.
constexpr std::uint32_t LevelOfProduct(std::uint32_t product) {
    return std::min((product + kFullLevel / 2) / kFullLevel, kFullLevel);
}

// A format by the widths of its channels, which lie in this order from the top down.
template <int kAlpha, int kRed, int kGreen, int kBlue>
struct ChannelWidths {
    static constexpr int kRedShift = kGreen + kBlue;
    static constexpr int kAlphaShift = kRed + kRedShift;

    // A channel that is absent reads as full; a narrow one repeats its bits downwards.
    template <int kWidth>
    static constexpr std::uint32_t Widen(std::uint32_t bits) {
        if constexpr (kWidth == 0) {
            return kFullLevel;
        } else {
            std::uint32_t level = bits << (8 - kWidth) & kFullLevel;
            for (int filled = kWidth; filled < 8; filled *= 2) level |= level >> filled;
            return level;
        }
    }

    static constexpr Argb Unpack(std::uint32_t pixel) {
        return MakeArgb(Widen<kAlpha>(pixel >> kAlphaShift), Widen<kRed>(pixel >> kRedShift),
                        Widen<kGreen>(pixel >> kBlue), Widen<kBlue>(pixel));
    }

    static constexpr std::uint32_t Pack(Argb color) {
        return AlphaOf(color) >> (8 - kAlpha) << kAlphaShift | RedOf(color) >> (8 - kRed) << kRedShift |
               GreenOf(color) >> (8 - kGreen) << kBlue | BlueOf(color) >> (8 - kBlue);
    }
};

struct ColorFormat {
    int bytes;
    Argb (*unpack)(std::uint32_t pixel);
    std::uint32_t (*pack)(Argb color);  // truncates
};

template <int... kWidths>
inline constexpr ColorFormat kFormatOf{(kWidths + ...) / 8, ChannelWidths<kWidths...>::Unpack,
                                       ChannelWidths<kWidths...>::Pack};

inline constexpr ColorFormat kRgb332 = kFormatOf<0, 3, 3, 2>;
inline constexpr ColorFormat kArgb1555 = kFormatOf<1, 5, 5, 5>;
inline constexpr ColorFormat kRgb565 = kFormatOf<0, 5, 6, 5>;
inline constexpr ColorFormat kArgb4444 = kFormatOf<4, 4, 4, 4>;
inline constexpr ColorFormat kRgb888 = kFormatOf<0, 8, 8, 8>;
inline constexpr ColorFormat kArgb8888 = kFormatOf<8, 8, 8, 8>;

}  // namespace sim
