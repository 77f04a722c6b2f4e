// The fields of Reg::Combiner0 and Reg::Combiner1. For colour and for alpha, a combiner stage has a
// multiplier and an adder that work on two arguments, the first of which is always the texel of the stage's
// unit.
#pragma once

#include "platform/types.h"

namespace combine_color {
constexpr ULONG kMask = 0x007FFFFF;

constexpr ULONG kSecondMask = 0x3;
constexpr ULONG kSecondIsDiffuse = 0x0;
constexpr ULONG kSecondIsSpecular = 0x1;
constexpr ULONG kSecondIsFactor = 0x2;
constexpr ULONG kSecondIsPrevious = 0x3;

// The weight is an alpha that the multiplier can take in place of either argument.
constexpr ULONG kWeightMask = 0x1C;
constexpr ULONG kWeightIsDiffuse = 0x0;
constexpr ULONG kWeightIsFactor = 0x4;
constexpr ULONG kWeightIsTexel = 0x8;
constexpr ULONG kWeightIsPreviousTexel = 0xC;
constexpr ULONG kWeightIsPrevious = 0x10;

constexpr ULONG kFirstFromAlpha = 0x20;
constexpr ULONG kInvertFirst = 0x40;
constexpr ULONG kSecondFromAlpha = 0x80;
constexpr ULONG kInvertSecond = 0x100;
constexpr ULONG kInvertWeightOfSecond = 0x200;
constexpr ULONG kInvertWeightOfFirst = 0x400;

// The multiplier forms first times second, unless one of these is set.
constexpr ULONG kWeighSecond = 0x800;
constexpr ULONG kWeighFirst = 0x1000;
constexpr ULONG kProductTimes2 = 0x8000;
constexpr ULONG kProductTimes4 = 0x10000;

// The adder forms first minus second, unless some of these are set.
constexpr ULONG kProductForFirst = 0x2000;
constexpr ULONG kProductForSecond = 0x4000;
constexpr ULONG kAdd = 0x20000;
constexpr ULONG kSumTimes2 = 0x40000;
constexpr ULONG kSumLessHalf = 0x80000;
constexpr ULONG kBlend = 0x100000;  // each argument enters the adder with its own weight

constexpr ULONG kResultMask = 0x600000;
constexpr ULONG kResultIsFirst = 0x0;
constexpr ULONG kResultIsSecond = 0x200000;
constexpr ULONG kResultIsSum = 0x400000;
constexpr ULONG kResultIsProduct = 0x600000;
}  // namespace combine_color

namespace combine_alpha {
constexpr ULONG kMask = ~combine_color::kMask;

constexpr ULONG kInvertFirst = 0x00800000;

constexpr ULONG kSecondMask = 0x03000000;
constexpr ULONG kSecondIsDiffuse = 0x0;
constexpr ULONG kSecondIsFactor = 0x01000000;
constexpr ULONG kSecondIsPreviousTexel = 0x02000000;
constexpr ULONG kSecondIsPrevious = 0x03000000;
constexpr ULONG kInvertSecond = 0x04000000;

constexpr ULONG kAdd = 0x08000000;
constexpr ULONG kProductTimes2 = 0x10000000;
constexpr ULONG kProductTimes4 = 0x20000000;
constexpr ULONG kSumLessHalf = kProductTimes2;
constexpr ULONG kSumTimes2 = kProductTimes4;

constexpr ULONG kResultMask = 0xC0000000;
constexpr ULONG kResultIsFirst = 0x0;
constexpr ULONG kResultIsSecond = 0x40000000;
constexpr ULONG kResultIsSum = 0x80000000;
constexpr ULONG kResultIsProduct = 0xC0000000;
}  // namespace combine_alpha

// Reg::BumpMatrix holds four signed bytes, with this many bits of fraction less the matrix's exponent.
// Reg::BumpLuminance holds the luminance's scale likewise in its low byte, and the fields below.
namespace bump {
constexpr ULONG kFractionBits = 7;
constexpr ULONG kOffsetShift = 8;
constexpr ULONG kOffsetMask = 0x1FF;
constexpr LONG kOffsetUnit = 63;
constexpr LONG kLargestOffset = 255;
constexpr ULONG kScaleExponentShift = 17;
constexpr ULONG kLargestScaleExponent = 3;
constexpr ULONG kMatrixExponentShift = 19;
constexpr ULONG kLargestMatrixExponent = 7;
}  // namespace bump
