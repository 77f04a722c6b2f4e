// The overlay's prescaler: the drawing engine halves a source that the scaler could not shrink enough.
#pragma once

#include <array>

#include "directdraw/surface_record.h"
#include "platform/ddraw.h"

struct DD_FLIPDATA;
struct PDEV;

constexpr ULONG kPrescaleBuffers = 2;

// PrescaleState::dwPrescaleState.
namespace prescale_state {
constexpr ULONG kOff = 0;
constexpr ULONG kScaling = 0x1;  // the video port's factors apply to the overlay's source rectangle
constexpr ULONG kActive = 0x3;
}  // namespace prescale_state

struct PrescaleState {
    ULONG dwPrescaleState;   // prescale_state
    ULONG dwPrescaleFactor;  // a power of two, 1 while off
    RECTL rclSource;         // the whole source
    RECTL rclPrescaled;      // what the factor leaves of it across
    ULONG dwPrescaleBuffer;  // that holds, or is to receive, the picture
    ULONG dwPrescaleFormat;  // the overlay's code for the source's format
    ULONG cSourceWidth;
    ULONG cSourceHeight;
    ULONG ulHorizontalFactor;  // the video port's, 0 to leave the rectangle as it is
    ULONG ulVerticalFactor;

    DdSurfaceRecord scratch;  // where a packed source is split into planes
    VidMemAllocation* pPrescaleScratch;
    std::array<DdSurfaceRecord, kPrescaleBuffers> aBuffers;  // pAllocation null while not allocated
    std::array<const DdSurfaceRecord*, kPrescaleBuffers> apLastSource;
};

// The overlay's source and its window, as the scaler would be programmed without prescaling.
struct PrescaleWindow {
    RECTL rclSource;  // in and out
    RECTL rclBounds;  // what the scaler reads of the surface, one field of a woven one; in and out
    RECTL rclDest;
    ULONG ulFormat;  // the overlay's format code
};

// Where the scaler is to read instead.
struct PrescaledSource {
    ULONG ulBase;  // tagged chip address
    LONG lPitchPixels;
};

// Before the scaler is programmed: false when the source is shown as it is. Otherwise the window is
// narrowed to the prescaled picture, which is made ready unless it is already.
bool PrescaleDecision(PDEV& pdev, DdSurfaceRecord& source, PrescaleWindow& window,
                      PrescaledSource& prescaled);

// For an overlay flip while prescaling: the buffer that shows the flip's target, prescaled there if needed.
ULONG PrescaleForFlip(PDEV& pdev, DdSurfaceRecord& target, const DD_FLIPDATA& data);

// For an overlay surface whose pixels have changed.
void MarkPrescaleDirty(PDEV& pdev, DdSurfaceRecord& record);

// Halves the source into that buffer, by the kind of its format.
void PrescaleBlit(PDEV& pdev, DdSurfaceRecord& source, ULONG iBuffer);

// For a packed YUV source: the buffer in which it is split into planes, and the two prescale buffers.
bool AllocPrescaleScratch(PDEV& pdev, SIZEL sizl, DWORD dwFourCC);

bool AllocPrescaleBuffers(PDEV& pdev, ULONG cjPitch, ULONG cjBuffer, DWORD dwFourCC, ULONG cBitsPerPixel);
void FreePrescaleBuffers(PDEV& pdev);

// Forgets the buffers without freeing them.
void ResetPrescaleState(PDEV& pdev);

constexpr bool IsPrescaleActive(const PrescaleState& prescale) {
    return prescale.dwPrescaleState == prescale_state::kActive;
}
