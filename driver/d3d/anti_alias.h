// Full-scene anti-aliasing: drawing aimed at the flip chain goes into one larger buffer, which is filtered
// down at the end of each scene.
#pragma once

#include "platform/types.h"

struct D3DContext;
struct D3DSurfaceRecord;
struct PDEV;
struct VidMemAllocation;

// The mode word, which is 0 without anti-aliasing: these bits are in every mode, with one scale bit.
namespace aa_mode {
constexpr DWORD kResolve = 0x10;  // the buffer is filtered down at the end of a scene
constexpr DWORD kBase = 0x400 | kResolve;
constexpr DWORD kTwoByTwo = 0x10000;
constexpr DWORD kTwoByOne = 0x20000;
constexpr DWORD kOneAndAHalf = 0x40000;
constexpr DWORD kScales = kTwoByTwo | kTwoByOne | kOneAndAHalf;
}  // namespace aa_mode

// DeviceAntiAlias::dwAAFlags: the surfaces that have been registered.
namespace aa_surface {
constexpr DWORD kPrimary = 0x200;
constexpr DWORD kDepth = 0x20000;
constexpr DWORD kBack1 = 0x4;
constexpr DWORD kBack2 = 0x80000000;
}  // namespace aa_surface

// The device's record of the buffer and of the surfaces that it stands in for. Addresses are the chip's
// as a destination takes them.
struct DeviceAntiAlias {
    bool bAAActive;     // the buffer is allocated and in use
    bool bAAPrimary;    // a primary that Direct3D may draw into has been registered
    bool bAARequested;  // by the last context that changed D3DRENDERSTATE_ANTIALIAS
    DWORD dwAAWidth;    // of the primary
    DWORD dwAAHeight;
    DWORD dwAABpp;       // of the display mode
    DWORD dwAABufPitch;  // of the buffer, in pixels
    DWORD dwAABufWidth;  // the primary's width, widened where the 1.5 scale needs it
    DWORD dwAAFlags;
    DWORD dwAAMode;
    DWORD dwAAColorAddr;
    DWORD dwAAZAddr;
    BYTE* pAACpu;
    BYTE* pFrontCpu;
    DWORD dwFrontChip;
    BYTE* pZCpu;
    DWORD dwZChip;
    DWORD dwZBits;
    BYTE* pBack1Cpu;
    DWORD dwBack1Chip;
    BYTE* pBack2Cpu;
    DWORD dwBack2Chip;
    LONG lFrontPitch;
    LONG lBack1Pitch;
    LONG lBack2Pitch;
    DWORD dwAABufChip;
    BYTE* pAATargetCpu;  // of the surface whose drawing is redirected, which the resolve writes; null if none
    LONG lAATargetPitch;
    VidMemAllocation* pAAAlloc;
};

struct ContextAntiAlias {
    DWORD dwAntiAliasValue;   // the render state, as of its last change outside a scene
    DWORD dwAntiAliasResult;  // the device's mode at that time
    float afAAScale[2];
};

// Takes note of the context's request or of a new surface; with neither, tears everything down. Then makes or
// frees the buffer as the request and the primary now allow.
void SetupAntiAliasBuffer(PDEV& pdev, const D3DContext* pContext, const D3DSurfaceRecord* pRecord);

DWORD GetAntiAliasMode(const PDEV& pdev);

// Redirects the chip addresses and the pitch, and returns the mode; or changes nothing and returns 0.
// 0xFFFFFFFF stands for no surface.
DWORD RemapToAntiAliasBuffer(PDEV& pdev, DWORD& dwTarget, DWORD& dwDepth, DWORD& dwPitch);

// Filters the buffer down into the surface that was last drawn through it.
void ResolveAntiAliasBuffer(D3DContext& ctx);

// The buffer for the mode, of the primary's size scaled; false, with nothing held, when there is no room or
// the chip could not filter a buffer that large.
bool AllocAntiAliasBuffer(PDEV& pdev, DWORD dwFlags, DWORD dwMode, DWORD dwHeight, DWORD dwWidth,
                          DWORD dwBpp);
void FreeAntiAliasBuffer(PDEV& pdev);

// Where the buffer is read and the destination written; sizes in pixels.
struct DownsampleArea {
    DWORD dwTargetOffset;
    DWORD dwWidth;
    DWORD dwHeight;
    DWORD dwTargetPitch;
    DWORD dwBuffer;
    DWORD dwBufferWidth;
    DWORD dwBufferHeight;
    DWORD dwBufferPitch;
};

// A textured fill that samples the buffer; it leaves all of the context's state to be sent again.
void DownsampleAntiAliasBuffer(D3DContext& ctx, const DownsampleArea& area);
