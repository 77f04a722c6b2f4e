// The surface formats that Direct3D is offered, as DirectX 7 and as DirectX 8 want them listed.
#pragma once

#include <span>

#include "platform/adapter_info.h"
#include "platform/ddraw.h"

// Whether a CRTC feeds a TV or a panel, in which case no bump maps are offered.
bool UseAltTextureFormats(const AdapterInfo& info);

// Returns how many it has written; there are at most kMaxTextureFormats.
ULONG ListTextureFormats(const AdapterInfo& info, bool bPalettized, std::span<DDSURFACEDESC> list);

std::span<const DDPIXELFORMAT> GetD3DFormats8(const AdapterInfo& info);
