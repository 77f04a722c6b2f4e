// What a head keeps for Direct3D: a few words in its device record, and a block of their own for the
// options and everything bulky.
#pragma once

#include "chip/registers.h"
#include "core/options.h"
#include "platform/ddraw_caps.h"

struct D3DDeviceBlock {
    Options3D options;
    Settings3D settings;
    RegisterWindow* pRegisters;
    PDEV* ppdev;
    DD_HALINFO halInfo;  // as DirectDraw last got it
};

struct Direct3DState {
    D3DDeviceBlock* pBlock;

    // While both are set, the hardware transform and lighting capabilities are withheld.
    bool bTnLCapsHidden;
    bool bTnLCapsDefault;
};
