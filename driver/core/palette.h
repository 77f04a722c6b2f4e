// A head's default palette and its copy of the colours in the DAC.
#pragma once

#include "platform/gdi_device.h"
#include "platform/video.h"

struct PDEV;

struct PaletteState {
    HPALETTE hpalDefault;
    PALETTEENTRY* pDefaultColors;          // at 8 bits a pixel only
    VIDEO_CLUTDATA aColors[kClutEntries];  // as the graphics engine gave them, not narrowed for the DAC
};

bool InitPalette(PDEV& pdev, DEVINFO& devInfo);
void DeletePalette(PDEV& pdev);

// Loads the default palette into the DAC. Above 8 bits a pixel there is nothing to load.
bool LoadColorRegisters(PDEV& pdev);
