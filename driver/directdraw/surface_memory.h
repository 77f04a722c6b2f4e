// How a surface gets its record and its memory, and gives them back. An allocator works out a plan for its
// kind of surface, and one routine carries every plan out.
#pragma once

#include <optional>

#include "core/align.h"
#include "directdraw/surface_record.h"

// The drawing engine copies whole rectangles only into such pitches.
constexpr ULONG kPitchStep = 32;  // pixels

// Where a video or a private surface starts.
constexpr ULONG kVideoAlignment = 1024;

struct SurfacePlan {
    ULONG cjPitch;
    ULONGLONG cjSize;
    ULONG cjAlignment;
    FLONG flPlace;  // vidmem::
};

constexpr SurfacePlan PlanRows(ULONG cjPitch, ULONG cRows, ULONG cjAlignment, FLONG flPlace) {
    return {cjPitch, ULONGLONG{cjPitch} * cRows, cjAlignment, flPlace};
}

// The placement that the surface's own capabilities ask for.
FLONG PlacementAskedBy(const DD_SURFACE_LOCAL& surface);

// The same, unless the format or the registry sends it to AGP memory. Empty when the two clash.
std::optional<FLONG> PlacementFor(const PDEV& pdev, const DD_SURFACE_LOCAL& surface);

// Hangs an empty record on the surface. Null when the pool is exhausted, as for all of these.
DdSurfaceRecord* AttachRecord(DD_SURFACE_LOCAL& surface);

// The same with the memory of the plan. Nothing is left after a failure.
DdSurfaceRecord* AttachMemory(PDEV& pdev, DD_SURFACE_LOCAL& surface, const SurfacePlan& plan);

// Tells the runtime where the surface lies.
void PublishSurface(PDEV& pdev, DD_SURFACE_LOCAL& surface, bool bNonLocal, FLATPTR fpVidMem, ULONG cjPitch);

// For a surface that has its record and lies so far into an allocation: publishes it and fills the record in.
void PlaceSurface(PDEV& pdev, DD_SURFACE_LOCAL& surface, const VidMemAllocation& memory, ULONG ulOffset,
                  ULONG cjPitch);

// All of that, for a surface that starts where its own memory does.
DdSurfaceRecord* CommitSurface(PDEV& pdev, DD_SURFACE_LOCAL& surface, const SurfacePlan& plan);

// For a chain that lies in one block. Its first level has the memory, and the later ones join that level.
bool StartChain(DdSurfaceRecord& first, ULONG cjLevel0, ULONG cTotalPixels);
DdSurfaceRecord* CommitChainLevel(PDEV& pdev, DD_SURFACE_LOCAL& level, const DdSurfaceRecord& first,
                                  ULONG ulOffset, ULONG cjPitch);

// Frees the record, if there is one, with everything that it owns.
void ReleaseSurfaceRecord(PDEV& pdev, DD_SURFACE_LOCAL& surface);
