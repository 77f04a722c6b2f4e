// The allocator of each kind of surface, with the pitch, the alignment and the placement that the kind needs.
// One that fails may leave a half-made record on its surfaces, for FreeSurfaceMemory to take away.
#pragma once

#include <span>

#include "platform/ddraw_objects.h"

using SurfaceList = std::span<DD_SURFACE_LOCAL* const>;

// What is shown and what is drawn into: display_surfaces.cpp.
bool AllocPrimarySurface(PDEV& pdev, DD_SURFACE_LOCAL& surface);
bool AllocFlipSurface(PDEV& pdev, DD_SURFACE_LOCAL& surface);
bool AllocZBuffer(PDEV& pdev, DD_SURFACE_LOCAL& surface);
bool AllocPlainSurface(PDEV& pdev, DD_SURFACE_LOCAL& surface);
void FreePrimarySurface(PDEV& pdev, DD_SURFACE_LOCAL& surface);
void ReleaseFramedPrimary(PDEV& pdev, DD_SURFACE_LOCAL& surface);

// texture_surfaces.cpp.
bool AllocTextureSurface(PDEV& pdev, DD_SURFACE_LOCAL& surface);
bool AllocMipmapChain(PDEV& pdev, SurfaceList levels);

// video_surfaces.cpp. Each of the overlay's keeps the count of overlay surfaces, and the first and the last
// surface start and end the prescaler and TV output.
bool AllocYuvSurface(PDEV& pdev, DD_SURFACE_LOCAL& surface);
bool AllocYv12Overlay(PDEV& pdev, DD_SURFACE_LOCAL& surface);
bool AllocRgbOverlaySurface(PDEV& pdev, DD_SURFACE_LOCAL& surface);
void ForgetOverlaySurface(PDEV& pdev);

// private_surfaces.cpp.
bool AllocZlm1Surface(PDEV& pdev, DD_SURFACE_LOCAL& surface);
bool AllocZlm4Surface(PDEV& pdev, DD_SURFACE_LOCAL& surface);
bool AllocZlm5Chain(PDEV& pdev, SurfaceList levels, const DDSURFACEDESC& desc);
bool FreeZlm1Surface(PDEV& pdev, DD_SURFACE_LOCAL& surface);
void UnlockZlm4Pages(PDEV& pdev, const DD_SURFACE_LOCAL& surface);
