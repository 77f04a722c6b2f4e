// What a head keeps for Direct3D: a few words in its device record, and a block of their own for the
// options and everything bulky.
#pragma once

#include "chip/registers.h"
#include "core/options.h"
#include "d3d/anti_alias.h"
#include "d3d/handle_table.h"
#include "d3d/pointer_map.h"
#include "d3d/two_pass.h"
#include "platform/d3d.h"
#include "platform/d3d_caps.h"
#include "platform/ddraw_caps.h"

struct D3DBufferRecord;

constexpr ULONG kMaxTextureFormats = 13;

struct D3DDeviceBlock {
    Options3D options;
    Settings3D settings;
    RegisterWindow* pRegisters;
    PDEV* ppdev;
    DD_HALINFO halInfo;  // as DirectDraw last got it
    D3DHAL_GLOBALDRIVERDATA globalData;
    DDSURFACEDESC aTextureFormats[kMaxTextureFormats];
};

struct Direct3DState {
    D3DDeviceBlock* pBlock;
    ULONG cContexts;
    PointerMap* pSurfaceMap;  // from each DirectDraw local to its SurfaceTable; null while there is none
    HandleTable<D3DBufferRecord>* pBufferPool;
    DeviceAntiAlias antiAlias;
    PFND3DPARSEUNKNOWNCOMMAND pfnParseUnknownCommand;  // null until the runtime hands it over
    bool bExtendedCapsQueried;                         // stays set once the runtime has asked for them
    MultiPassBufferRecord multiPass;

    // While both are set, the hardware transform and lighting capabilities are withheld.
    bool bTnLCapsHidden;
    bool bTnLCapsDefault;
};
