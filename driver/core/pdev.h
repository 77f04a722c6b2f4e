// The device record of one head. Besides what everybody needs it holds one sub-record for each owner,
// declared in that owner's header. It is plain data: the mode trial runs on a bytewise copy.
#pragma once

#include <type_traits>

#include "core/adapter_shared.h"
#include "core/identity.h"
#include "core/mode.h"
#include "core/offscreen_memory.h"
#include "core/options.h"
#include "core/palette.h"
#include "core/pixel_formats.h"
#include "core/surface.h"
#include "d3d/device_block.h"
#include "directdraw/live_window.h"
#include "directdraw/state.h"
#include "display_config/escape_state.h"
#include "display_config/tool_events.h"
#include "display_config/views.h"
#include "gdi2d/alpha_blend.h"
#include "gdi2d/brush_cache.h"
#include "gdi2d/glyph_cache.h"
#include "gdi2d/pointer.h"
#include "platform/gdi.h"
#include "platform/miniport.h"
#include "platform/mirror_record.h"

struct DisplayConfig;
class HeadObject;

// PDEV::flState.
namespace state {
constexpr FLONG kGlyphCache = 0x1;
constexpr FLONG kBrushCache = 0x2;
constexpr FLONG kEnginePointer = 0x4;  // the pointer is drawn into the primary by the drawing engine
constexpr FLONG kDirectDrawUsable = 0x8;
constexpr FLONG kEngineNot2D = 0x20;
constexpr FLONG kMirrorAttached = 0x40;
constexpr FLONG kDualView = 0x100;
constexpr FLONG kSplitViews = 0x200;
constexpr FLONG kEngineLock = 0x400;  // a video port is running
}  // namespace state

// PDEV::flEnginePath: how commands reach the chip.
namespace engine_path {
constexpr FLONG kOlderRegisters = 0x1;
constexpr FLONG kNewerRegisters = 0x2;
constexpr FLONG kOlderBusMaster = 0x4;
constexpr FLONG kNewerBusMaster = 0x8;
constexpr FLONG kAgp = 0x1000;
constexpr FLONG kNewer = kNewerRegisters | kNewerBusMaster;
constexpr FLONG kBusMaster = kOlderBusMaster | kNewerBusMaster;
}  // namespace engine_path

struct PDEV {
    AdapterShared* pAdapterShared;
    AdapterInfo* pInfo;
    BoardRecord* pBoard;
    DisplayConfig* pConfig;
    HeadObject* pHeadObject;
    MirrorRecord* pMirrorState;  // the mirrored view that is attached to this head, if any
    MirrorStartPair aMirrorStarts[kMirrorRingSize];  // the second CRTC's, for each of its ring buffers

    HANDLE hDriver;
    HDEV hdev;
    RegisterWindow* pRegisters;
    BYTE* pFrameBuffer;
    EngineLockInfo engineLock;

    bool bPdevEnabled;
    bool bSurfaceEnabled;  // and the head is in graphics mode
    bool bAgp;
    FLONG flState;
    FLONG flEnginePath;
    FLONG flHooks;
    FLONG ulInfoCaps;
    FLONG flChipset;            // chipset::, as of the last surface enable
    ULONG ulEnginePixelFormat;  // Reg::PixelFormat as the last state reload left it
    ROP4 ulLastRop4;            // that copies between surfaces draw with; a source copy between calls
    POINTL ptlDeviceOrigin;
    ULONG ulResetCount;  // the mode changes that led to this record

    AdapterIdentity identity;
    DriverOptions options;
    DisplayMode mode;
    PixelFormatTable pixelFormats;  // for OpenGL, by the mode's depth
    PrimarySurface primary;
    OffscreenMemory offscreen;
    StagingRings staging;
    PaletteState palette;
    GlyphCache glyphs;
    BrushCache brushCache;
    AlphaPacketPage alphaPage;
    PointerState pointer;
    LiveWindows liveWindows;
    DirectDrawState directDraw;
    Direct3DState d3d;
    PrimaryViews views;
    PrivateRequestState escapes;
    ToolEvents toolEvents;
};
static_assert(std::is_trivially_copyable_v<PDEV>);
