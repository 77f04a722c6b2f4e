/*
 * Turns a colour into an 8 x 8 pattern, either of palette indexes or of black and white bits. In
 * colour, SharesOf picks up to four pure colours with their pixel counts, ComputeDitherVertices
 * drops the empty ones, and FillDitherPattern deals out the pixels by rank. In monochrome,
 * brightness alone decides how many of the lowest ranks are set. Both ways go through
 * kPixelOfRank, which scatters consecutive ranks over the pattern.
 */
#include "gdi2d/dither.h"

#include <algorithm>
#include <utility>

#include "platform/ddi.h"

namespace {

// clang-format off
constexpr BYTE kRankOfPixel[kDitherPixels] = {
     0, 32,  8, 40,  2, 34, 10, 42,
    48, 16, 56, 24, 50, 18, 58, 26,
    12, 44,  4, 36, 14, 46,  6, 38,
    60, 28, 52, 20, 62, 30, 54, 22,
     3, 35, 11, 43,  1, 33,  9, 41,
    51, 19, 59, 27, 49, 17, 57, 25,
    15, 47,  7, 39, 13, 45,  5, 37,
    63, 31, 55, 23, 61, 29, 53, 21,
};
// clang-format on

constexpr auto kPixelOfRank = [] {
    // Inverts kRankOfPixel, which works because each rank from 0 to 63 occurs there once. Rank 1
    // stands in row 4, column 4, so order[1] is 36.
    std::array<BYTE, kDitherPixels> order{};
    for (ULONG iPixel = 0; iPixel < kDitherPixels; ++iPixel) order[kRankOfPixel[iPixel]] = iPixel;
    return order;
}();

// A pure colour has some of the components, all at half or all at full intensity.
namespace pure {
constexpr ULONG kBlack = 0;
constexpr ULONG kRed = 0x1;
constexpr ULONG kGreen = 0x2;
constexpr ULONG kBlue = 0x4;
constexpr ULONG kBright = 0x8;
constexpr ULONG kGrey = kRed | kGreen | kBlue;
constexpr ULONG kWhite = kGrey | kBright;

// Indexed by the component bits and kBright. SharesOf never yields kBright without a component, so
// entry 8 is not reached.
constexpr BYTE kPaletteIndex[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xF8,
                                  0x07, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
}  // namespace pure

constexpr LONG kFullLevel = 256;
constexpr LONG kWhole = kDitherPixels;

struct Component {
    LONG lLevel;
    ULONG flPure;
};

constexpr std::array<Component, 3> ComponentsOf(ULONG rgb) {
    const auto level = [=](ULONG iByte) -> LONG { return static_cast<BYTE>(rgb >> 8 * iByte); };
    return {{{level(0), pure::kRed}, {level(1), pure::kGreen}, {level(2), pure::kBlue}}};
}

// How many pixels at full intensity make up a level.
constexpr LONG PixelsFor(LONG lLevel) {
    // The added 1 lets level 255 reach all 64 pixels. Level 128 gives 32, and levels 0 to 2 give
    // none.
    return (lLevel + 1) / (kFullLevel / kWhole);
}

struct Share {
    LONG cPixels;
    ULONG flPure;
};

// The pure colours cut the colour cube into tetrahedra. These are the corners of the one that holds the
// colour, weighted so that they average to it.
std::array<Share, 4> SharesOf(ULONG rgb) {
    using namespace pure;
    auto [high, middle, low] = ComponentsOf(rgb);
    // Equal levels may end up in either order, since a corner that tells them apart gets no
    // pixels.
    if (low.lLevel > high.lLevel) std::swap(low, high);
    if (low.lLevel > middle.lLevel) std::swap(low, middle);
    if (middle.lLevel > high.lLevel) std::swap(middle, high);

    const LONG cHigh = PixelsFor(high.lLevel);
    const LONG cMiddle = PixelsFor(middle.lLevel);
    const LONG cLow = PixelsFor(low.lLevel);
    const ULONG flOne = high.flPure;
    const ULONG flTwo = high.flPure | middle.flPure;

    // In each case the four counts add up to 64. Red at 64 and nothing else gives cHigh = 16,
    // hence 32 pixels of black and 32 of half red.
    if (high.lLevel <= kFullLevel / 2) {
        return {{{kWhole - 2 * cHigh, kBlack},
                 {2 * (cHigh - cMiddle), flOne},
                 {2 * (cMiddle - cLow), flTwo},
                 {2 * cLow, kGrey}}};
    }
    // The bound keeps the first share from going negative: levels 200 and 56 give 50 + 14 pixels,
    // which leaves it 0.
    if (high.lLevel + middle.lLevel <= kFullLevel) {
        return {{{2 * (kWhole - cHigh - cMiddle), flOne},
                 {2 * (cMiddle - cLow), flTwo},
                 {2 * cLow, kGrey},
                 {2 * cHigh - kWhole, flOne | kBright}}};
    }
    if (high.lLevel + low.lLevel <= kFullLevel) {
        return {{{2 * (kWhole - cHigh - cLow), flTwo},
                 {2 * cLow, kGrey},
                 {cHigh - cMiddle, flOne | kBright},
                 {cHigh + cMiddle - kWhole, flTwo | kBright}}};
    }
    return {{{2 * (kWhole - cHigh), kGrey},
             {cHigh - cMiddle, flOne | kBright},
             {cMiddle - cLow, flTwo | kBright},
             {cHigh + cLow - kWhole, kWhite}}};
}

LONG BrightnessOf(ULONG rgb) {
    constexpr LONG kRedWeight = 77;
    constexpr LONG kGreenWeight = 151;
    constexpr LONG kBlueWeight = 28;
    const auto [red, green, blue] = ComponentsOf(rgb);
    // The weights add up to 256, so white stays at 255 and sets the whole pattern. Full red alone
    // comes to 76, which is 19 pixels.
    return (kRedWeight * red.lLevel + kGreenWeight * green.lLevel + kBlueWeight * blue.lLevel) /
           (kRedWeight + kGreenWeight + kBlueWeight);
}

// The rows of the graphics engine's bitmap are a dword apart.
void DitherToBlackAndWhite(ULONG* pulRows, ULONG rgb) {
    BYTE ajRows[pattern::kSize];
    FillMonoDitherPattern(ajRows, 0, PixelsFor(BrightnessOf(rgb)));
    std::ranges::copy(ajRows, pulRows);
}

}  // namespace

// The span points into the caller's list, which must outlive it.
std::span<const DitherVertex> ComputeDitherVertices(ULONG rgb, DitherList& list) {
    auto itEnd = list.begin();
    for (const Share& share : SharesOf(rgb)) {
        if (share.cPixels > 0)
            *itEnd++ = {static_cast<BYTE>(share.cPixels), pure::kPaletteIndex[share.flPure]};
    }
    return {list.begin(), itEnd};
}

void FillDitherPattern(BYTE* pjPattern, std::span<const DitherVertex> vertices) {
    // The rank runs on from vertex to vertex, so the shares must not exceed 64 in total. Two
    // shares of 32 make a checkerboard.
    ULONG iRank = 0;
    for (const DitherVertex& vertex : vertices) {
        for (ULONG i = 0; i < vertex.cPixels; ++i) pjPattern[kPixelOfRank[iRank++]] = vertex.iColor;
    }
}

void FillMonoDitherPattern(BYTE* pjRows, ULONG iFirstRank, ULONG iEndRank) {
    constexpr BYTE kLeftmostBit = 0x80;
    std::fill_n(pjRows, pattern::kSize, 0);
    for (ULONG iRank = iFirstRank; iRank < iEndRank; ++iRank) {
        const ULONG iPixel = kPixelOfRank[iRank];
        // Rank 1 is pixel 36, which sets 0x80 >> 4 = 0x08 in row 4.
        pjRows[iPixel / pattern::kSize] |= kLeftmostBit >> iPixel % pattern::kSize;
    }
}

ULONG APIENTRY DrvDitherColor(DHPDEV, ULONG iMode, ULONG rgb, ULONG* pul) {
    if (iMode == DM_MONOCHROME) {
        DitherToBlackAndWhite(pul, rgb);
    } else {
        DitherList list;
        FillDitherPattern(reinterpret_cast<BYTE*>(pul), ComputeDitherVertices(rgb, list));
    }
    return DCR_DRIVER;
}
