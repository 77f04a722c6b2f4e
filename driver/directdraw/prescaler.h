// The overlay's prescaler: the drawing engine halves a source that the scaler could not shrink enough.
#pragma once

#include "platform/ddraw.h"

struct DdSurfaceRecord;
struct PDEV;

// PrescaleState::dwPrescaleState.
namespace prescale_state {
constexpr ULONG kOff = 0;
constexpr ULONG kScaling = 0x1;  // the video port's factors apply to the overlay's source rectangle
}  // namespace prescale_state

struct PrescaleState {
    ULONG dwPrescaleState;     // prescale_state
    ULONG ulHorizontalFactor;  // the video port's, 0 to leave the rectangle as it is
    ULONG ulVerticalFactor;
};

// For a packed YUV source: the buffer in which it is split into planes, and the two prescale buffers.
bool AllocPrescaleScratch(PDEV& pdev, SIZEL sizl, DWORD dwFourCC);

bool AllocPrescaleBuffers(PDEV& pdev, ULONG cjPitch, ULONG cjBuffer, DWORD dwFourCC, ULONG cBitsPerPixel);
void FreePrescaleBuffers(PDEV& pdev);

// Forgets the buffers without freeing them.
void ResetPrescaleState(PDEV& pdev);

// For an overlay surface whose pixels have changed.
void MarkPrescaleDirty(PDEV& pdev, DdSurfaceRecord& record);
