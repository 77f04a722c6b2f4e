// What the driver tells the runtime of Direct3D: its capabilities, its formats and its entry points.
#pragma once

#include "d3d/texture_formats.h"
#include "platform/d3d.h"
#include "platform/d3d_caps.h"
#include "platform/ddraw_queries.h"

struct PDEV;

// For DD_HALINFO. They stay good for as long as the device record.
struct D3DHalInfo {
    const D3DHAL_GLOBALDRIVERDATA* pGlobalData;
    const D3DHAL_CALLBACKS* pCallbacks;
    const DD_D3DBUFCALLBACKS* pBufferCallbacks;
};

D3DHalInfo GetD3DHalInfo(PDEV& pdev);

D3DHAL_GLOBALDRIVERDATA GetD3DCaps(PDEV& pdev);
D3DHAL_D3DEXTENDEDCAPS GetD3DExtendedCaps();
D3DHAL_CALLBACKS GetD3DCallbacks();

// Both set their entries in the runtime's record and leave the runtime's others.
void GetD3DCallbacks2(D3DHAL_CALLBACKS2& callbacks);
void GetD3DCallbacks3(const PDEV& pdev, D3DHAL_CALLBACKS3& callbacks);

// Fills nothing when it fails.
HRESULT GetMiscellaneous2Callbacks(const PDEV& pdev, DD_MISCELLANEOUS2CALLBACKS& callbacks, ULONG cjExpected);

// With everything switched on; the caller takes out what the head does not offer.
D3DCAPS8 GetD3DCaps8();
