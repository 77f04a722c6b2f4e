// The fields of the drawing engine's control, pixel-format, direction and origin registers.
#pragma once

#include "platform/types.h"

// The chip's raster operation is a truth table: bit (2 * source + destination) is the result.
constexpr ULONG kRopClear = 0x0;
constexpr ULONG kRopInvert = 0x5;
constexpr ULONG kRopKeep = 0xA;
constexpr ULONG kRopCopy = 0xC;
constexpr ULONG kRopSet = 0xF;

// Reg::DrawControl.
namespace draw {
constexpr ULONG kOperationMask = 0xF;
constexpr ULONG kLineFromTerms = 0x0;
constexpr ULONG kLineFromPoints = 0x1;
constexpr ULONG kLineWithLastPixel = 0x2;  // from the setup engine
constexpr ULONG kFill = 0x4;
constexpr ULONG kTexturedFill = 0x6;
constexpr ULONG kBlit = 0x8;
constexpr ULONG kImageLoad = 0x9;

// How the destination is written; with none of these, it is simply replaced.
constexpr ULONG kWriteMask = 0x70;
constexpr ULONG kReadModifyWrite = 0x10;
constexpr ULONG kLinearWrite = 0x40;   // faster, but only on a surface whose control mask allows it
constexpr ULONG kInterpolated = 0x70;  // shaded or textured
constexpr ULONG kWriteDepth = 0x30;    // the same, and the depth is stored

constexpr ULONG kLinearSource = 0x80;
constexpr ULONG kSolid = 0x800;
constexpr ULONG kUprightEdges = 0x1000;
constexpr ULONG kIgnoreDirection = 0x2000;
constexpr ULONG kIgnorePatternOffset = 0x4000;
constexpr ULONG kNoPixels = 0x00F00000;  // the operation only flushes the pipeline
constexpr ULONG kColorSource = 0x04000000;
constexpr ULONG kSetupLine = kColorSource;  // marks the control word of lines and wireframe edges
constexpr ULONG kMonoHighBitFirst = 0x08000000;
constexpr ULONG kColorPattern = 0x20000000;
constexpr ULONG kTransparent = 0x40000000;
constexpr ULONG kNoClip = 0x80000000;

constexpr ULONG kRopShift = 16;
constexpr ULONG kRopMask = 0xF << kRopShift;

constexpr ULONG Rop(ULONG ulTruthTable) {
    return ulTruthTable << kRopShift & kRopMask;
}

// Left to right and top to bottom, with no pattern offset: what nearly every operation asks for.
constexpr ULONG kForward = kIgnoreDirection | kIgnorePatternOffset;
constexpr ULONG kSolidRectangle = kFill | kSolid | kUprightEdges | kForward;
}  // namespace draw

// Written to Start(Reg::Length), this draws nothing and lets the registers before it take effect.
constexpr ULONG kSynchronizeOnly = 0x80000000;

// Reg::PixelFormat.
namespace pixel_format {
constexpr ULONG kSizeMask = 0x3;
constexpr ULONG kOneByte = 0x0;
constexpr ULONG kTwoBytes = 0x1;
constexpr ULONG kFourBytes = 0x2;
constexpr ULONG kThreeBytes = 0x3;
constexpr ULONG kDepthMask = 0x18;
constexpr ULONG kDepth16 = 0x0;
constexpr ULONG kDepth32 = 0x8;
constexpr ULONG kDepth15Stencil1 = 0x10;
constexpr ULONG kDepth24Stencil8 = 0x18;
constexpr ULONG kFog = 0x04000000;
constexpr ULONG kTableLoad = 0x20000000;  // an image load fills the texture look-up table
constexpr ULONG kNoDither = 0x40000000;
constexpr ULONG kFiveBitGreen = 0x80000000;
}  // namespace pixel_format

// Reg::PlaneMask.
constexpr ULONG kAllPlanes = 0xFFFFFFFF;

// Reg::TargetPitch.
constexpr ULONG kTargetPitchMask = 0x7FFF;

// Patterns are square. Reg::PatternOffset holds the column of x = 0 and, shifted, the row of y = 0.
namespace pattern {
constexpr ULONG kSize = 8;
constexpr ULONG kRowOffsetShift = 4;
constexpr ULONG kColorPitch = 32;  // pixels between the rows of a colour pattern in video memory
}  // namespace pattern

// Reg::Direction.
namespace direction {
constexpr ULONG kRightToLeft = 0x1;
constexpr ULONG kBottomToTop = 0x4;

constexpr ULONG kLineXMajor = 0x1;
constexpr ULONG kLineXFalls = 0x2;
constexpr ULONG kLineYFalls = 0x4;
constexpr ULONG kLineTiesToSmaller = 0x80000000;
}  // namespace direction

// The low bits of a source, target or texture origin say which memory the address lies in.
namespace origin {
constexpr ULONG kBusMemory = 0x1;
constexpr ULONG kAgpMemory = 0x2;
constexpr ULONG kSpaceMask = kBusMemory | kAgpMemory;
// In a texture's: the levels from this one on are one block, and the next origin holds this level's bytes.
constexpr ULONG kPackedLevels = 0x4;
}  // namespace origin
