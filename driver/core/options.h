// The registry values that tune the driver. A value that is absent reads as 0, so every feature is off
// until the installation turns it on.
#pragma once

#include "platform/types.h"

struct PDEV;

// The value of DriverOptions::ulFiltering that allows every texture filter, and mip levels.
constexpr ULONG kFullFiltering = 1;

struct DriverOptions {
    // What the miniport says of the machine. The bytes are kept as they are: some uses want exactly 1.
    bool bPrimaryAdapter;
    bool bWriteCombining;
    BYTE bBusMaster;  // cleared at a surface enable when the miniport has no bus memory to give
    bool bBusMasterBroken;
    BYTE bVsyncIrq;

    bool bDeviceBitmapsCaching;
    bool bCenterDialogs;
    bool bSynchronizeDac;
    bool bSynchronizeEngine;
    bool bComplexBlt;
    bool bAlternateLines;
    ULONG ulFiltering;
    bool bAllIntegerLines;
    bool abClockwisePivot[2];  // one for each view

    bool bZBuffer;
    bool bDoubleBuffer;
    bool bSubpixel;
    bool bTextureMapping;
    bool bForceZ32;
    bool bUseZ32;
    ULONG ulAntiAlias;
    bool b3DEnable;
    bool bSwapVsync;
    bool bLiveWindow;
    bool bOffscreenBuffer;
    bool bD3DOnDualView;
    bool bOpenGLOnDualView;

    bool bBusMasteringOpenGL;
    bool bBusMastering2D;
    ULONG ulAgp;  // any value lets surfaces use AGP memory; the channel runs from it only with 1

    bool bVideoPort;
    bool bDeriveSurface;
    ULONG ulKinoraSupport;
    bool bTvSubPicture;

    bool bFastTrilinear;
    bool bFastAnisotropic;
    bool bTrilinearDither;

    ULONG ulOverlayTrack;
    bool b8bppIn32bpp;
    bool b16bppIn32bpp;
    bool b32bppIn16bpp;
    bool bForceOverlayBandwidthTable;
    bool bFlatPanelStretch;
    ULONG ulKinoraSyncMethod;
    ULONG ulKinoraPreserveAspect;
    ULONG ulKinoraPreserveCrop;
    ULONG ulKinoraAspectRatio;  // 16.16 fixed point
    ULONG ulKinoraFieldScaling;
};

// What the registry asks of Direct3D.
struct Options3D {
    bool bAgp;
    bool bMmx;
    bool b3DNow;
    bool bBusMastering;
    bool bTripleBuffering;
    bool bFlipOnVBlank;
    bool bFlipWaitVBlank;
    bool bFamily6;
    bool bWriteCombining;
    bool bForceAgp;
    ULONG ulKinoraSupport;
    bool bPrescaling;
    bool bSse;
    bool bVertexEngine;
    bool bUseZ32;
    ULONG ulAntiAlias;
    bool bTableFog;
    bool bSubpixel;
    bool bAnisotropic;
    bool bBumpMultiPass;
    bool bPalettizedTextures;
    bool bBumpFiltering;
    bool bGuardBand;
    ULONG ulTexCacheMode;
};

// What Direct3D is to do, given the options, the processor and the board.
struct Settings3D {
    bool bAgpTextures;  // narrowed to PDEV::bAgp at every surface enable
    bool bTripleBuffering;
    bool bFlipWait;
    bool bZ32;
    bool bAntiAlias;
    ULONG ulAntiAlias;
    bool bPrescaling;
    bool bTableFog;
    bool bVertexEngine;
    bool bSubpixel;
    bool bAnisotropic;
    bool bForceAgp;
    ULONG ulTvOutput;
    bool bBumpMultiPass;
    bool bBumpFiltering;
    bool bPalettizedTextures;
    bool bGuardBand;
    ULONG ulTexCacheMode;
    ULONG dwTexCacheModeBits;  // as the chip takes them

    bool bMmx;
    bool bSse;
    bool bFamily6;
    bool bWriteCombining;
    bool b3DNow;

    bool bBusMasterChannel;  // the option, until a surface enable knows which channel the board got
};

void ReadRegistryOptions(PDEV& pdev);

// At every mode switch, which is when changed values take effect. The derived 3-D settings stay as they
// were made for the device.
void RereadRegistryOptions(PDEV& pdev);

void Derive3DSettings(PDEV& pdev);

// Whether the options and the machine let 2-D drawing and the OpenGL client use bus mastering at all.
constexpr bool IsBusMasteringAllowed(const DriverOptions& options) {
    return options.bBusMastering2D && options.bBusMaster && !options.bBusMasterBroken;
}

// The channel and the staging rings need the miniport's interrupt service as well.
constexpr bool CanRunBusMaster(const DriverOptions& options) {
    return IsBusMasteringAllowed(options) && options.bBusMaster == 1 && options.bVsyncIrq == 1;
}
