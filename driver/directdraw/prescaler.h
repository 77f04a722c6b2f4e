// The overlay's prescaler: the drawing engine halves a source that the scaler could not shrink enough.
#pragma once

#include "platform/ddraw.h"

struct DdSurfaceRecord;
struct PDEV;

// For a packed YUV source: the buffer in which it is split into planes, and the two prescale buffers.
bool AllocPrescaleScratch(PDEV& pdev, SIZEL sizl, DWORD dwFourCC);

bool AllocPrescaleBuffers(PDEV& pdev, ULONG cjPitch, ULONG cjBuffer, DWORD dwFourCC, ULONG cBitsPerPixel);
void FreePrescaleBuffers(PDEV& pdev);

// Forgets the buffers without freeing them.
void ResetPrescaleState(PDEV& pdev);

// For an overlay surface whose pixels have changed.
void MarkPrescaleDirty(PDEV& pdev, DdSurfaceRecord& record);
