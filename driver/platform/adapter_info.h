// The miniport's information area: what the board is, what it can do and what its two CRTCs are showing.
// It lies in the block that the miniport shares with the driver. The gaps are the miniport's own.
#pragma once

#include "platform/mode_timing.h"
#include "platform/types.h"

constexpr ULONG kCrtcCount = 2;

namespace crtc_state {
constexpr ULONG kOff = 0x100000;
constexpr ULONG kFeedsTv = 0x20000000;
constexpr ULONG kFeedsPanel = 0x40000000;
}  // namespace crtc_state

struct CrtcInfo {
    ULONG aulReservedHead[3];
    ULONG ulWidth;
    ULONG ulHeight;
    ULONG aulReservedSize[2];
    ULONG ulBitsPerPixel;
    ULONG flState;  // crtc_state::
    ULONG ulReservedState;
    ModeTiming timing;
    ULONG ulReservedTiming;
    ULONG ulPitch;  // in pixels
    ULONG aulReservedTail[4];
};
ASSERT_SIZE(CrtcInfo, 0x80);
ASSERT_OFFSET(CrtcInfo, ulWidth, 0x0C);
ASSERT_OFFSET(CrtcInfo, flState, 0x20);
ASSERT_OFFSET(CrtcInfo, timing, 0x28);
ASSERT_OFFSET(CrtcInfo, ulPitch, 0x6C);

// Reported to the configuration tools.
struct DacInfo {
    ULONG aulClockLimits[5];  // kHz
    ULONG ulType;
    ULONG ulRevision;
};

// Bits of AdapterInfo::flFitted. The tools are told of the others in bits 0x200-0x10000 as they are.
namespace fitted {
constexpr ULONG kVideoDecoder = 0x20;
constexpr ULONG kVideoInput = 0x40;
constexpr ULONG kTvEncoder = 0x80;
constexpr ULONG kTvEncoderModule = 0x100;
constexpr ULONG kEnhancedOverlay = 0x100000;
}  // namespace fitted

// Fields of AdapterInfo::flStraps.
namespace straps {
constexpr ULONG kBusShift = 5;
constexpr ULONG kMemorySpeedShift = 14;
constexpr ULONG kFieldMask = 0x7;
}  // namespace straps

// A bit of AdapterInfo::flOptionsEnabled and flOptionsPresent.
constexpr ULONG kDualHeadOption = 0x20000;

// A bit of AdapterInfo::flCursorCaps: chip type 18 has no usable cursor of its own without it.
constexpr ULONG kCursorUsable = 0x40;

// Bits of AdapterInfo::flCaps.
namespace info_caps {
constexpr ULONG kNoStateExtension = 0x5;  // chip type 13 needs a longer state reload with neither bit
constexpr ULONG kSurfacesWithoutAgpBit = 0x8;
constexpr ULONG kStagingWithoutAgpBit = 0x100000;
constexpr ULONG kStartupProgramLoaded = 0x400000;  // set by the driver, cleared when the chip loses it
}  // namespace info_caps

// A bit of AdapterInfo::fj3DCaps.
constexpr BYTE kDrawPrimitivesUsable = 0x2;

// Bits of AdapterInfo::flChipset: what the system's bus bridge needs.
namespace chipset {
constexpr ULONG kNoAgpWrites = 0x8;  // the chip writes to PCI memory only
constexpr ULONG kReadBackFlush = 0x10;
constexpr ULONG kConfigFlush = 0x20;
constexpr ULONG kAlignedEnd = 0x400;
constexpr ULONG kAlign64 = 0x800;
}  // namespace chipset

// Bits of AdapterInfo::flBusMemory: what the memory service can hand out.
namespace bus_memory {
constexpr ULONG kPci = 0x1;
constexpr ULONG kAgp = 0x2;
}  // namespace bus_memory

struct AdapterInfo {
    CrtcInfo aCrtc[kCrtcCount];
    BYTE ajGapAfterCrtcs[0x1C];
    ULONG ulBoardId;
    ULONG ulBoardRevision;
    ULONG ulBoardLocation;
    BYTE ajGapAfterBoard[0x8];
    DacInfo aDac[kCrtcCount];
    BYTE ajGapAfterDacs[0x4];
    ULONG ulBiosVersion;
    ULONG flBios;
    ULONG ulProductId;
    ULONG ulBuildDate;
    WCHAR awcSerialNumber[16];
    ULONG flFitted;  // fitted::
    ULONG flStraps;  // straps::
    ULONG ulBusType;
    ULONG flOptionsEnabled;
    ULONG flOptionsPresent;
    ULONG ulMemoryType;
    ULONG cjMemoryOnBoard;
    ULONG cjMemoryAdded;
    BYTE ajGapAfterMemory[0x4];
    ULONG ulBandwidth;  // what both heads together may use for scan-out
    BYTE ajGapAfterBandwidth[0x2D8];
    ULONG ulPanelWidth;
    ULONG ulPanelHeight;
    BYTE ajGapAfterPanel[0xD];
    BYTE jTvStandard;
    BYTE ajGapAfterTv[0x3A];
    BYTE bVideoPort;
    BYTE ajGapAfterVideoPort[0xB7];
    ULONG flCursorCaps;
    BYTE ajGapAfterCursor[0x18C];
    ULONG flCaps;  // info_caps::
    ULONG ulChipGeneration;
    BYTE ajGapAfterGeneration[0x8];
    ULONG ulMaxWidth;  // of a surface, in pixels
    BYTE ajGapAfterMaxWidth[0x10];
    POINTL ptlFrameOffset;  // of the picture inside a framed mode
    BYTE ajGapAfterFrame[0x8];
    BYTE bHardwareCursor;  // the mode selection word
    BYTE ajGapAfterSelection[0xB];
    BYTE bPrimaryAdapter;
    BYTE bWriteCombining;
    BYTE bBusMaster;
    BYTE bBusMasterBroken;
    BYTE bVsyncIrq;
    BYTE fj3DCaps;
    BYTE ajGapAfterSwitches[0x5E];
    ULONG ulDeviceId;
    ULONG ulSubsystemId;
    BYTE ajGapAfterIds[0x4];
    ULONG flChipset;  // chipset::
    BYTE ajGapAfterChipset[0x4];
    ULONG flBusMemory;  // bus_memory::
    BYTE ajGapAtEnd[0x10];
};
ASSERT_SIZE(AdapterInfo, 2048);
ASSERT_OFFSET(AdapterInfo, ulBoardId, 0x11C);
ASSERT_OFFSET(AdapterInfo, aDac, 0x130);
ASSERT_OFFSET(AdapterInfo, ulBiosVersion, 0x16C);
ASSERT_OFFSET(AdapterInfo, flFitted, 0x19C);
ASSERT_OFFSET(AdapterInfo, cjMemoryOnBoard, 0x1B4);
ASSERT_OFFSET(AdapterInfo, ulBandwidth, 0x1C0);
ASSERT_OFFSET(AdapterInfo, ulPanelWidth, 0x49C);
ASSERT_OFFSET(AdapterInfo, jTvStandard, 0x4B1);
ASSERT_OFFSET(AdapterInfo, bVideoPort, 0x4EC);
ASSERT_OFFSET(AdapterInfo, flCursorCaps, 0x5A4);
ASSERT_OFFSET(AdapterInfo, flCaps, 0x734);
ASSERT_OFFSET(AdapterInfo, ulMaxWidth, 0x744);
ASSERT_OFFSET(AdapterInfo, ptlFrameOffset, 0x758);
ASSERT_OFFSET(AdapterInfo, bHardwareCursor, 0x768);
ASSERT_OFFSET(AdapterInfo, bPrimaryAdapter, 0x774);
ASSERT_OFFSET(AdapterInfo, ulDeviceId, 0x7D8);
ASSERT_OFFSET(AdapterInfo, flChipset, 0x7E4);
ASSERT_OFFSET(AdapterInfo, flBusMemory, 0x7EC);
