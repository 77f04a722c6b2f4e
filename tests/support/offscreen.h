// Helpers for tests that put things into a head's offscreen memory.
#pragma once

#include "core/pdev.h"

// Takes all of the video heap's one free block but so many bytes, for good.
void LeaveVideoMemory(PDEV& pdev, ULONG bytes);

// Of the screen or of a device bitmap that has not been evicted.
OffscreenSurface& SurfaceOf(SURFOBJ& surface);
