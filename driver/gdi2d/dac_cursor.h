// The monochrome cursor of boards with an external DAC, which keeps the image in a memory of its own.
#pragma once

#include "platform/types.h"

struct PDEV;

enum class DacKind { First, Second };

struct DacCursor {
    bool bFastWrites;  // the image port needs no pause between bytes
    LONG cRowsLoaded;  // below these the image is transparent
};

void InitDacCursor(PDEV& pdev, DacKind kind);
