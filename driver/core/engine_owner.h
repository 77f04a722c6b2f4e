// One drawing engine serves both heads, DirectDraw, Direct3D and the OpenGL client. This is how they hand
// it over, and how the 2-D state comes back.
#pragma once

#include "core/pdev.h"

// Reg::TextureStage as the 2-D code and DirectDraw expect to find it.
constexpr ULONG kIdleTextureStage = 0x80;

// Waits and reloads as the old and the new owner need. False when the owner is the same.
bool SwitchEngineOwner(PDEV& pdev, EngineOwner owner);

// For an owner that loads the engine's state itself.
void SetEngineOwner(PDEV& pdev, EngineOwner owner);

// Loads the state that the 2-D code takes for granted, and waits until the chip has it.
void ReloadEngineState(PDEV& pdev);

// Waits until the engine has finished what it was given; chip type 11 needs some coaxing for that.
void SettleEngine(PDEV& pdev);

// The same, after everything in the DMA channel (if there is one) has been fetched.
void DrainEngine(PDEV& pdev);
