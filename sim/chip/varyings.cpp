/*
 * Prepares the three corners of a primitive once, in fixed point, and then gives depth, colours
 * and texture coordinates for the weights of a pixel. Depth takes the weights on the screen as
 * they are; colours and coordinates take what InSpace makes of them, so a caller goes through
 * InSpace first. A pixel may lie outside the primitive, which is why the results are clamped.
 */
#include "sim/chip/varyings.h"

#include <limits>

namespace sim {
namespace {

constexpr int kDepthFractionBits = 16;
constexpr std::int64_t kFarthest = std::numeric_limits<std::uint32_t>::max();
// With 20 bits of fraction this is just under 1024 spans of a texture, and the difference of two
// such values still fits in 32 bits.
constexpr std::int64_t kCoordinateLimit = (1 << 30) - 1;

template <typename Value, typename ValueOf>
Varying<Value> Across(const Corners& corners, ValueOf valueOf) {
    const auto at = [&](int corner) { return static_cast<Value>(valueOf(corners[corner])); };
    return Varying<Value>{{at(0), at(1), at(2)}};
}

Varying<std::int32_t> Channel(const Corners& corners, DWORD HwVertex::*color,
                              std::uint32_t (*levelOf)(Argb)) {
    return Across<std::int32_t>(corners, [=](const HwVertex& vertex) { return levelOf(vertex.*color); });
}

Varying<std::int32_t> Coordinate(const Corners& corners, int unit, float HwTextureSlot::*coordinate) {
    return Across<std::int32_t>(corners, [=](const HwVertex& vertex) {
        return FloatParts{vertex.aUnit[unit].*coordinate}.Fixed(TexturePoint::kBits, kCoordinateLimit);
    });
}

std::int32_t Limited(std::int64_t coordinate) {
    return std::clamp(coordinate, -kCoordinateLimit, kCoordinateLimit);
}

// The largest is scaled to 30 bits. Unless all three make sense, they count as equal.
std::array<std::int32_t, 3> NearnessOf(const Corners& corners) {
    constexpr int kBits = 30;
    const std::array rhw{FloatParts{corners[0].rhw}, FloatParts{corners[1].rhw}, FloatParts{corners[2].rhw}};
    // A 1 / w that is zero, negative or not finite gives no usable ratio. The three zeros returned
    // here are equal, so InSpace leaves the weights alone.
    if (!std::ranges::all_of(rhw, [](const FloatParts& w) { return w.finite && w.mantissa > 0; })) return {};
    const int largest = std::ranges::max(rhw, {}, &FloatParts::exponent).exponent;
    // One scale for all three keeps their ratios: 1, 0.5 and 0.25 come out as 4 to 2 to 1.
    const auto scaled = [&](int corner) {
        return static_cast<std::int32_t>(
            rhw[corner].Fixed(kBits - 1 - FloatParts::kMantissaBits - largest, 1 << kBits));
    };
    return {scaled(0), scaled(1), scaled(2)};
}

}  // namespace

// flat_ reads first_, so first_ must stay declared before it.
ColorVarying::ColorVarying(const Corners& corners, DWORD HwVertex::*color)
    : first_{corners[0].*color},
      flat_{corners[1].*color == first_ && corners[2].*color == first_},
      alpha_{Channel(corners, color, AlphaOf)},
      red_{Channel(corners, color, RedOf)},
      green_{Channel(corners, color, GreenOf)},
      blue_{Channel(corners, color, BlueOf)} {}

Argb ColorVarying::At(Weights weights) const {
    if (flat_) return first_;
    return MakeArgb(ClampLevel(alpha_.At(weights)), ClampLevel(red_.At(weights)),
                    ClampLevel(green_.At(weights)), ClampLevel(blue_.At(weights)));
}

CoordinateVarying::CoordinateVarying(const Corners& corners, int unit)
    : s_{Coordinate(corners, unit, &HwTextureSlot::s)},
      t_{Coordinate(corners, unit, &HwTextureSlot::t)},
      q_{Coordinate(corners, unit, &HwTextureSlot::q)} {}

TexturePoint CoordinateVarying::At(Weights weights, bool projected) const {
    const std::int64_t s = s_.At(weights);
    const std::int64_t t = t_.At(weights);
    const std::int64_t q = projected ? q_.At(weights) : 0;
    // An unprojected set takes this way too, and a projected q of 0 is never divided by.
    if (q == 0) return {Limited(s), Limited(t)};
    // The shift keeps the fraction through the division: an s of 0.5 is 1 << 19, a q of 2 is 1 <<
    // 21, and the result is 1 << 18, which is 0.25.
    return {Limited((s << TexturePoint::kBits) / q), Limited((t << TexturePoint::kBits) / q)};
}

Varyings::Varyings(const Corners& corners)
    : diffuse{corners, &HwVertex::dwDiffuse},
      specular{corners, &HwVertex::dwSpecular},
      coordinates{{corners, 0}, {corners, 1}},
      depth_{Across<std::int64_t>(
          corners,
          [](const HwVertex& vertex) { return FloatParts{vertex.z}.Fixed(kDepthFractionBits, kFarthest); })},
      nearness_{NearnessOf(corners)},
      hasPerspective_{nearness_[0] != nearness_[1] || nearness_[0] != nearness_[2]} {}

std::uint32_t Varyings::DepthAt(Weights onScreen) const {
    return std::clamp<std::int64_t>(depth_.At(onScreen), 0, kFarthest);
}

// The neighbours of a pixel may lie outside the primitive, and even beyond its horizon.
Weights Varyings::InSpace(Weights onScreen) const {
    constexpr std::int64_t kLimit = 4 * Weights::kWhole;
    if (!hasPerspective_) return onScreen;
    // Each weight is multiplied by its corner's nearness and divided by the sum. Halfway between
    // two corners of nearness 4 and 1, the second gets 0.5 / 2.5, or a fifth.
    const std::int64_t first =
        std::int64_t{Weights::kWhole - onScreen.second - onScreen.third} * nearness_[0];
    const std::int64_t second = std::int64_t{onScreen.second} * nearness_[1];
    const std::int64_t third = std::int64_t{onScreen.third} * nearness_[2];
    // Beyond the horizon the sum drops to 0 or below; the floor of 1 rules out a division by zero
    // and a change of sign.
    const std::int64_t sum = std::max<std::int64_t>((first + second + third) >> Weights::kBits, 1);
    const auto share = [=](std::int64_t part) {
        return static_cast<std::int32_t>(std::clamp(part / sum, -kLimit, kLimit));
    };
    return {share(second), share(third)};
}

}  // namespace sim
