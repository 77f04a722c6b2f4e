// How much of everything a Direct3D context has.
#pragma once

#include "platform/types.h"

constexpr ULONG kTextureStages = 3;
constexpr ULONG kTextureUnits = 2;
constexpr ULONG kLevelOrigins = 5;  // registers that a unit has for the addresses of mip levels
constexpr ULONG kTexCoordSets = 8;
constexpr ULONG kUserClipPlanes = 6;
constexpr ULONG kMaxDrawnLights = 8;
constexpr ULONG kBlendMatrices = 32;
constexpr ULONG kMaxMatricesPerVertex = 4;
constexpr ULONG kShaderConstants = 96;
constexpr ULONG kMaxPointSize = 128;
