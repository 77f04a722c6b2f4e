/*
 * Reserves most of a test's video heap and finds the offscreen surface behind a SURFOBJ.
 */
#include "tests/support/offscreen.h"

#include <gtest/gtest.h>

void LeaveVideoMemory(PDEV& pdev, ULONG bytes) {
    OffscreenHeap& heap = pdev.offscreen.videoHeap;
    ASSERT_TRUE(HeapAllocBlock(heap, heap.freeBlocks.Last()->cjSize - bytes, 0, placement::kPermanent));
}

OffscreenSurface& SurfaceOf(SURFOBJ& surface) {
    return *surface.dhsurf->pSurface;
}
