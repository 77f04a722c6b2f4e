// Stretching copies of video pictures by the planes that they are made of, for the overlay's prescaler and
// for TV output of video.
#pragma once

#include "directdraw/engine_blit.h"

struct DdSurfaceRecord;
struct PDEV;

// Which lines of an interlaced source are read.
struct FieldRule {
    bool bSecondLine = false;  // start a line further down, in the other field
    bool bOneField = false;    // every other line: the pitch is doubled and the rows halved
};

// A 4:2:0 picture of three 8-bit planes: the luma, and after it two chroma planes of half its pitch and
// height, each following the one before.
struct PlaneSet {
    ULONG ulAddress;  // of the luma; tagged for a source
    LONG lPitchPixels;
    ULONG cRows;  // of the luma
};

PlaneSet SourcePlanesOf(const DdSurfaceRecord& record, ULONG cRows);
PlaneSet TargetPlanesOf(const DdSurfaceRecord& record, ULONG cRows);

// One plane, or a packed picture, read by the field rule.
bool StretchPlane(PDEV& pdev, const BlitSource& src, FieldRule rule, const BlitTarget& dst,
                  const BlitParams& params);

// The luma, then each chroma plane with every coordinate halved; stops at the first copy that fails.
bool StretchPlanes(PDEV& pdev, const PlaneSet& src, const RECTL& rclSrc, FieldRule rule, const PlaneSet& dst,
                   const RECTL& rclDst, const RECTL& rclClip, const BlitParams& params);
