// TV output of video: the overlay's picture is also shown full-screen by the second CRTC.
#pragma once

#include <array>

#include "core/options.h"
#include "directdraw/mode_timing.h"
#include "platform/ddraw_callbacks.h"

struct DdSurfaceRecord;

constexpr bool IsTvVideoSupported(const DriverOptions& options) {
    return options.bTvSubPicture || options.ulKinoraSupport;
}

// TvOutState::dwTvState.
namespace tv_state {
constexpr ULONG kOn = 0x1;
constexpr ULONG kModeSet = 0x4;
constexpr ULONG kNoFrameYet = 0x10;
constexpr ULONG kBuffers = 0x20;
constexpr ULONG kEncoderHeld = 0x40;
constexpr ULONG kConfigured = 0x80;  // when the overlay surface was made
constexpr ULONG kFresh = kOn | kNoFrameYet;
}  // namespace tv_state

enum class TvStandard : ULONG {
    Frames25 = 0,
    Frames30 = 1,
    Fields = 2,  // the TV takes fields, each on its own
};

// The layout of the TV buffers, after the source's.
enum class TvFormat : ULONG { Rgb555 = 0, Rgb565 = 1, Rgb32 = 2, Packed = 3, PackedOther = 4, Planar = 5 };

constexpr ULONG kTvBuffers = 3;

struct TvBufferSlot {
    DdSurfaceRecord* pRecord;
    RECTL rclDrawn;  // the picture last drawn into it; the rest of it is black
};

struct TvOutState {
    ULONG dwTvState;  // tv_state
    TvStandard dwTvStandard;
    ULONG dwTvWidth;
    ULONG dwTvHeight;
    ULONG dwTvPitch;  // in pixels
    ULONG dwTvBpp;
    RECTL rcTvPicture;  // where the video goes in the TV's picture
    LONG dwDestAspect;  // of the overlay's destination, 16.16
    RECTL rcTvCrop;     // what of the source is shown
    TvFormat dwTvFormat;
    ULONG hTvEncoder;
    FLATPTR fpTvLastSource;
    bool bBob;
    bool bFirstField;  // the odd one
    bool bInterleaved;
    ULONG dwTvAspect;  // of the TV, 16.16
    ULONG dwKinoraFieldScaling;
    ULONG dwKinoraSyncMethod;
    ULONG dwKinoraPreserveAspect;
    ULONG dwKinoraPreserveCrop;
    ULONG dwTvBuffer;  // shown last
    std::array<TvBufferSlot, kTvBuffers> aSlots;

    // The frame rate of the video, measured over a number of frames.
    ULONG cFrames;
    FLONG flFieldSync;  // second_start::kEarlyFieldOnly when the video keeps to the TV's rate
    LONGLONG llStart;
    LONGLONG llEnd;
};

// Both choose the overlay's active limits for such a source.
void TvLimitsForCanCreate(PDEV& pdev, const DDSURFACEDESC& desc);
void TvLimitsForCreate(PDEV& pdev, const DD_SURFACE_LOCAL& surface);

// Before and after the first overlay surface gets its memory, and when one goes.
void TvOutSetup(PDEV& pdev, const DD_SURFACE_LOCAL& surface);
void TvOutEnable(PDEV& pdev);
void TvOutDisable(PDEV& pdev);

// From every overlay update while TV output is supported: the source, its crop and the overlay's window.
void TvOutUpdate(PDEV& pdev, const DD_SURFACE_LOCAL& source, const RECTL& rclCrop, const RECTL& rclDest);

// A new frame of the overlay's source, from an update, a flip (with its data) or an unlock.
void TvOutputFrame(PDEV& pdev, const DD_SURFACE_LOCAL& source, const DD_FLIPDATA* pFlip);

void TvOutOnUnlock(PDEV& pdev, const DD_UNLOCKDATA& data);

// DDERR_WASSTILLDRAWING while the second CRTC has yet to take up the buffer that shows the surface at
// that offset (0 for any), or the flip's target.
HRESULT TvOutGetFlipStatus(PDEV& pdev, FLATPTR fpSurface, const DD_FLIPDATA* pFlip);

// Whether the second CRTC has yet to take up the last buffer that it was pointed at.
bool IsTvFlipPending(PDEV& pdev);

// The TV's request of the display configuration: a query tries the mode and keeps what the TV would show.
struct TvConfigureRequest {
    bool bEnable;
    bool bQuery;
    ULONG cx;
    ULONG cy;
    ULONG cBitsPerPixel;
    TvFormat format;
    ULONG cjFrame;
    ULONG cjExtra;
};
bool TvOutConfigure(PDEV& pdev, const TvConfigureRequest& request);

// The bytes of one frame of the source, and what the prescaler needs beside them.
struct TvBufferBytes {
    ULONG cjFrame;
    ULONG cjExtra;
};
TvBufferBytes TvBufferSizes(PDEV& pdev, TvFormat format, ULONG cx, ULONG cy);

// 16.16, by KinoraPreserveAspect; 0 when it cannot be told.
ULONG SourceAspect(const PDEV& pdev, ULONG cx, ULONG cy);

// Where the video goes in the TV's picture, for a source and a TV of those aspects (16.16).
RECTL TvPictureRect(ULONG cxTv, ULONG cyTv, ULONG ulSourceAspect, ULONG ulTvAspect);
