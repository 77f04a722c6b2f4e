// The engine's stretching copy between DirectDraw surfaces, and its timing against the beam.
#pragma once

#include "directdraw/engine_blit.h"
#include "directdraw/surface_record.h"

// How a stretch into the primary keeps clear of the beam, as found by timing the first one of its size.
struct TearAvoidance {
    enum class Tactic {
        None,        // too slow for anything to help
        FollowBeam,  // slower than the beam: start just after it has entered the band
        AvoidBand,   // faster: start while it is elsewhere
    };

    Tactic tactic;
    ULONG cFollowLines;  // how far into the band the beam may have got
    SIZEL sizlBand;
};

inline BlitSource AsBlitSource(const DdSurfaceRecord& record, const RECTL& rcl) {
    return {record.ulChipAddrTagged, record.lPitchPixels, record.dwBpp, record.dwSurfaceFormat, rcl};
}

// Both stamp the two surfaces with the latest fence, which is this copy's own with blit::kFence.
bool StretchSurfaceRect(DdSurfaceRecord& src, const RECTL& rclSrc, DdSurfaceRecord& dst, const RECTL& rclDst,
                        const BlitParams& params);
bool StretchBltAvoidTearing(DdSurfaceRecord& src, const RECTL& rclSrc, DdSurfaceRecord& dst,
                            const RECTL& rclDst, const BlitParams& params);

// Lays the whole surface over the whole frame.
void StretchCopyFramedPrimary(PDEV& pdev, const DD_SURFACE_LOCAL& surface);
