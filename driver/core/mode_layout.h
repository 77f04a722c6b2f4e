// What the drawing and the pointer code need to know of a mode once it has been set.
#pragma once

#include "platform/types.h"

struct HeadMode;
struct PDEV;

// Fills the rest of PDEV::mode from what the display manager made of the request, and presets the engine.
void ComputeModeLayout(PDEV& pdev, const HeadMode& shown, ULONG ulRefresh);
