#include "directdraw/prescaler.h"

// TODO: prescale. No buffers are asked for while the overlay is not usable.

bool AllocPrescaleScratch(PDEV&, SIZEL, DWORD) {
    return false;
}

bool AllocPrescaleBuffers(PDEV&, ULONG, ULONG, DWORD, ULONG) {
    return false;
}

void FreePrescaleBuffers(PDEV&) {}

void ResetPrescaleState(PDEV&) {}

void MarkPrescaleDirty(PDEV&, DdSurfaceRecord&) {}
