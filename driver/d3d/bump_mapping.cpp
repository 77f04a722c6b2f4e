/*
 * Turns the stages' bump matrix, luminance scale and luminance offset from float bits into packed
 * register images. SetBumpEnvMatrix sets the x87 rounding first, then has each stage recomputed
 * and marks the texture registers dirty. MapBumpStates also leaves jFullLuminance, which the
 * combiner code uses for bump maps without a luminance channel.
 */
#include "d3d/bump_mapping.h"

#include <algorithm>
#include <climits>

#include "chip/combiner.h"
#include "d3d/context.h"
#include "platform/x87.h"

namespace {

LONG FloorWithin(x87::Extended x, LONG lLowest, LONG lHighest) {
    // The upper limit is tested on the float itself, so a huge value never reaches the conversion
    // to an integer.
    return x >= lHighest ? lHighest : std::max<LONGLONG>(x87::Floor(x), lLowest);
}

// The bits that the whole part of the largest of the floats needs.
ULONG CommonExponent(std::span<const DWORD> values, ULONG ulLargest) {
    // ORing keeps the highest bit of each value: 0.5 and 2.5 give 0 | 2, whose width is 2. The
    // clamp holds the result at ulLargest or below.
    ULONG ulWholeBits = 0;
    for (const DWORD dwValue : values)
        ulWholeBits |= FloorWithin(x87::Abs(FloatFromBits(dwValue)), 0, (1 << ulLargest) - 1);
    return std::bit_width(ulWholeBits);
}

// The floats as signed bytes, the first one lowest.
DWORD PackFixedPoint(std::span<const DWORD> values, ULONG ulExponent) {
    // Each step of the exponent halves the unit, trading a fraction bit for range.
    const LONG lOne = 1 << (bump::kFractionBits - ulExponent);
    DWORD dwPacked = 0;
    for (ULONG i = 0; i < values.size(); ++i) {
        // The BYTE drops the sign extension; otherwise a -1 would set every bit above its place.
        const BYTE jValue = FloorWithin(x87::Extended{FloatFromBits(values[i])} * lOne, SCHAR_MIN, SCHAR_MAX);
        dwPacked |= DWORD{jValue} << i * CHAR_BIT;
    }
    return dwPacked;
}

void MapStageBump(D3DContext& ctx, ULONG iStage) {
    using namespace bump;
    const DWORD* const adwState = ctx.stages.adwTSS[iStage];
    const std::span matrix{&adwState[D3DTSS_BUMPENVMAT00], &adwState[D3DTSS_BUMPENVMAT11 + 1]};
    const std::span scale{&adwState[D3DTSS_BUMPENVLSCALE], 1};
    const ULONG ulMatrixExponent = CommonExponent(matrix, kLargestMatrixExponent);
    const ULONG ulScaleExponent = CommonExponent(scale, kLargestScaleExponent);
    const x87::Extended offset = FloatFromBits(adwState[D3DTSS_BUMPENVLOFFSET]);
    // Can be negative, so the word below masks it to keep the sign bits out of the exponent
    // fields.
    const LONG lOffset = FloorWithin(offset * kOffsetUnit, -kLargestOffset, kLargestOffset);

    ctx.hw.adwTexImageBC[iStage] = PackFixedPoint(matrix, ulMatrixExponent);
    ctx.hw.adwTexImageBD[iStage] =
        PackFixedPoint(scale, ulScaleExponent) | (lOffset & kOffsetMask) << kOffsetShift |
        ulScaleExponent << kScaleExponentShift | ulMatrixExponent << kMatrixExponentShift;
}

[[gnu::noinline]] void MapBumpStates(D3DContext& ctx) {
    for (ULONG iStage = 0; iStage < kTextureStages; ++iStage) MapStageBump(ctx, iStage);

    const DWORD* const adwFirst = ctx.stages.adwTSS[0];
    const x87::Extended luminance = x87::Extended{FloatFromBits(adwFirst[D3DTSS_BUMPENVLSCALE])} +
                                    FloatFromBits(adwFirst[D3DTSS_BUMPENVLOFFSET]);
    ctx.stages.jFullLuminance = FloorWithin(luminance * UCHAR_MAX, 0, UCHAR_MAX);
}

}  // namespace

void SetBumpEnvMatrix(D3DContext& ctx) {
    const x87::ControlWordGuard guard{x87::Rounding::TowardZero};
    MapBumpStates(ctx);
    ctx.hw.dwHwDirty |= HWDIRTY_TEXTURE;
}
