// The fields of the setup engine's registers. That engine turns screen vertices into the drawing engine's
// spans, by a small program that must suit the primitive.
#pragma once

#include "platform/types.h"

// Reg::CoordinateControl and Reg::SecondCoordinateControl, by texture unit.
namespace coordinate_control {
constexpr ULONG kWrapU[] = {0x00020000, 0x00080000};
constexpr ULONG kWrapV[] = {0x00040000, 0x00100000};
constexpr ULONG kDither[] = {0x00400000, 0x00800000};
constexpr ULONG kProjected[] = {0x04000000, 0x08000000};
constexpr ULONG kClearedAtStart = 0x00010820;
}  // namespace coordinate_control

// Reg::PrimitiveSize.
namespace primitive_size {
constexpr ULONG kLastVertexDwordMask = 0xFF;
constexpr ULONG kDwordsShift = 8;

constexpr ULONG Word(ULONG cVertices, ULONG cVertexDwords) {
    return cVertices * cVertexDwords << kDwordsShift | (cVertexDwords - 1);
}

constexpr ULONG kAtStart = Word(3, 8);
}  // namespace primitive_size

// Reg::SetupProgram: these flags, under the program's bus address when the engine is to fetch it.
namespace setup_program {
constexpr ULONG kStop = 0x0;
constexpr ULONG kStart = 0x3;
constexpr ULONG kInAgpMemory = 0x4;
constexpr ULONG kFlagsMask = 0x7;
}  // namespace setup_program

// Bits of Reg::SetupStatus and Reg::SecondSetupStatus.
namespace setup_status {
constexpr ULONG kRunning = 0x6;
}  // namespace setup_status

// Reg::VertexEngineMode: how the engine gets its programs.
namespace engine_mode {
constexpr ULONG kProgramsWritten = 8;
constexpr ULONG kProgramsFetched = 11;
}  // namespace engine_mode

constexpr ULONG kSetupConfiguration = 0x000B0E00;
constexpr ULONG kSetupOptions = 0x18000000;

// Reg::SetupProjection while no unit's coordinates are projected; otherwise it is 0.
constexpr float kSetupWithoutProjection = 12800.0f;

// Reg::Unit0ScreenU and its like make a unit sample at the pixel's own position when they hold half a texel,
// in units of which this many span the texture.
constexpr ULONG kScreenTextureSpan = 0x100000;
