// What DirectDraw keeps for a head, gathered from the parts that own it.
#pragma once

#include "directdraw/derived_surface.h"
#include "directdraw/flip_status.h"
#include "directdraw/frame.h"
#include "directdraw/frame_period.h"
#include "directdraw/overlay.h"
#include "directdraw/prescaler.h"
#include "directdraw/private_command.h"
#include "directdraw/stretch.h"
#include "directdraw/surface_record.h"
#include "directdraw/tv_out.h"
#include "directdraw/video_memory.h"
#include "directdraw/video_port.h"

struct ClientCallback {
    void(APIENTRY* pfnNotify)(ULONG ulNotice, void* pvContext, ULONG ulReserved);  // null without a client
    void* pvContext;
};

struct DirectDrawState {
    bool bExclusive;           // a client has the whole display to itself
    ULONG cjVideoMemoryTotal;  // what was free when DirectDraw was enabled
    ULONG cBumpSurfaces;       // that need the buffer of two-pass texturing
    ClientCallback client;
    NonLocalHeap agp;
    DerivedSurfacePool derivedSurfaces;

    FramePeriod period;
    MergedDesktopRecord merged;
    FrameState frame;
    TimedFlip timedFlip;
    TearAvoidance tearAvoidance;
    ULONG cjLastZlm4Base;  // where in a client's pages the last copy into them began
    OverlayState overlay;
    PrescaleState prescale;
    OverlayTracker tracker;
    IntrusiveList<PageList, &PageList::link> zlm4Pages;  // that clients may name in their blit requests
    TvOutState tv;
    VideoPortState videoPort;
};
