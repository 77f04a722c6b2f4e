// The video port, which captures fields from an external source into DirectDraw surfaces. The adapter has
// one: while it exists, the miniport's interrupt service flips its buffers, so every path that programs the
// engine takes the engine lock.
#pragma once

#include <array>

#include "platform/ddraw_video_port.h"

struct PDEV;

constexpr ULONG kVideoPortBuffers = 4;

// Addresses of the four buffers that the port fills in turn, A to D.
using BufferAddresses = std::array<ULONG, kVideoPortBuffers>;

struct VideoPortState {
    bool bCreationFailed;  // the head's last creation found the port taken; its updates do nothing
    bool bInvertPolarity;  // the source sends its fields the other way round
    DWORD dwLastFlags;     // dwFlags of the last update
    DWORD dwLastVpFlags;   // DDVP_ flags of the last update
    bool bDoubleClock;
    bool bFeedsOverlay;  // the port fills the overlay's buffers, which the interrupt service flips
    bool bOverlayBases;  // its first buffer is an overlay, whose sets take the buffers as their bases
    ULONG ulFieldSelect;
    ULONG ulControl;
    std::array<ULONG, 2> aulPitch;
    std::array<ULONG, 2> aulVbiPitch;
    BufferAddresses lastVideo;  // as last programmed
    BufferAddresses lastVbi;
    BufferAddresses buffers;
    bool bInterleaved;  // the last update had both fields woven into one surface
    std::array<FLATPTR, kVideoPortBuffers> afpSlots;  // the surfaces that the running port writes to
};

// VideoPortState::ulFieldSelect.
namespace field_select {
constexpr ULONG kBoth = 0x12;
constexpr ULONG kFirstOnly = 0x1122;
constexpr ULONG kSecondOnly = 0x2112;
constexpr ULONG kInverted = 0x10000;
constexpr ULONG kSingleSurface = 0x1;
constexpr ULONG kAutoFlip = 0x2;  // set in all three autoflip words
}  // namespace field_select

DWORD APIENTRY DdVideoPortCanCreate(DD_CANCREATEVPORTDATA* pData);
DWORD APIENTRY DdVideoPortCreate(DD_CREATEVPORTDATA* pData);
DWORD APIENTRY DdVideoPortDestroy(DD_DESTROYVPORTDATA* pData);
DWORD APIENTRY DdVideoPortUpdate(DD_UPDATEVPORTDATA* pData);
DWORD APIENTRY DdVideoPortFlip(DD_FLIPVPORTDATA* pData);
DWORD APIENTRY DdVideoPortGetBandwidth(DD_GETVPORTBANDWIDTHDATA* pData);
DWORD APIENTRY DdVideoPortGetInputFormats(DD_GETVPORTINPUTFORMATDATA* pData);
DWORD APIENTRY DdVideoPortGetOutputFormats(DD_GETVPORTOUTPUTFORMATDATA* pData);
DWORD APIENTRY DdVideoPortGetConnectInfo(DD_GETVPORTCONNECTDATA* pData);
DWORD APIENTRY DdVideoPortGetField(DD_GETVPORTFIELDDATA* pData);
DWORD APIENTRY DdVideoPortGetSignalStatus(DD_GETVPORTSIGNALDATA* pData);
DWORD APIENTRY DdVideoPortWaitForSync(DD_WAITFORVPORTSYNCDATA* pData);
DWORD APIENTRY DdVideoPortGetFlipStatus(DD_GETVPORTFLIPSTATUSDATA* pData);

// Through the miniport, whose failures are not reported: the port goes on as if they had worked.
void VpStart(PDEV& pdev);
void VpStop(PDEV& pdev);
void VpConfigure(PDEV& pdev, ULONG ulMode, ULONG ulCount);

// Whether the running port writes to the surface.
bool IsVideoPortBuffer(const PDEV& pdev, const DD_SURFACE_LOCAL& surface);

// Before one of its buffers goes away.
void StopVideoPortForSurface(PDEV& pdev);
