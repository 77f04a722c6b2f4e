#include "d3d/caps.h"

// TODO: the capabilities.

D3DHalInfo GetD3DHalInfo(PDEV&) {
    return {};
}

D3DHAL_GLOBALDRIVERDATA GetD3DCaps(PDEV&) {
    return {};
}

D3DHAL_D3DEXTENDEDCAPS GetD3DExtendedCaps() {
    return {};
}

D3DHAL_CALLBACKS GetD3DCallbacks() {
    return {};
}

D3DHAL_CALLBACKS2 GetD3DCallbacks2() {
    return {};
}

D3DHAL_CALLBACKS3 GetD3DCallbacks3(const PDEV&) {
    return {};
}

HRESULT GetMiscellaneous2Callbacks(const PDEV&, DD_MISCELLANEOUS2CALLBACKS&, ULONG) {
    return {};
}

bool UseAltTextureFormats(const AdapterInfo&) {
    return {};
}

D3DCAPS8 GetD3DCaps8() {
    return {};
}

std::span<const DDPIXELFORMAT> GetD3DFormats8(const AdapterInfo&) {
    return {};
}
