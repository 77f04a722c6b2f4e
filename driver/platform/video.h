// The platform's standard video I/O controls and their records: modes, mappings, reset and colours.
#pragma once

#include "platform/io_control.h"

constexpr DWORD IOCTL_VIDEO_QUERY_AVAIL_MODES = 0x230400;
constexpr DWORD IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES = 0x230404;
constexpr DWORD IOCTL_VIDEO_RESET_DEVICE = 0x230410;
constexpr DWORD IOCTL_VIDEO_SET_COLOR_REGISTERS = 0x23041C;
constexpr DWORD IOCTL_VIDEO_MAP_VIDEO_MEMORY = 0x230458;
constexpr DWORD IOCTL_VIDEO_UNMAP_VIDEO_MEMORY = 0x23045C;
constexpr DWORD IOCTL_VIDEO_QUERY_PUBLIC_ACCESS_RANGES = 0x230460;
constexpr DWORD IOCTL_VIDEO_FREE_PUBLIC_ACCESS_RANGES = 0x230464;
constexpr DWORD IOCTL_VIDEO_SHARE_VIDEO_MEMORY = 0x230474;
constexpr DWORD IOCTL_VIDEO_UNSHARE_VIDEO_MEMORY = 0x230478;
constexpr DWORD IOCTL_VIDEO_SET_COLOR_LUT_DATA = 0x23047C;

constexpr ULONG VIDEO_MODE_COLOR = 0x1;
constexpr ULONG VIDEO_MODE_GRAPHICS = 0x2;
constexpr ULONG VIDEO_MODE_PALETTE_DRIVEN = 0x4;
constexpr ULONG VIDEO_MODE_MANAGED_PALETTE = 0x8;

struct VIDEO_NUM_MODES {
    ULONG NumModes;
    ULONG ModeInformationLength;
};

struct VIDEO_MODE_INFORMATION {
    ULONG Length;
    ULONG ModeIndex;
    ULONG VisScreenWidth;
    ULONG VisScreenHeight;
    ULONG ScreenStride;
    ULONG NumberOfPlanes;
    ULONG BitsPerPlane;
    ULONG Frequency;
    ULONG XMillimeter;
    ULONG YMillimeter;
    ULONG NumberRedBits;
    ULONG NumberGreenBits;
    ULONG NumberBlueBits;
    ULONG RedMask;
    ULONG GreenMask;
    ULONG BlueMask;
    ULONG AttributeFlags;
    ULONG VideoMemoryBitmapWidth;
    ULONG VideoMemoryBitmapHeight;
    ULONG DriverSpecificAttributeFlags;
};
ASSERT_SIZE(VIDEO_MODE_INFORMATION, 80);

struct VIDEO_PUBLIC_ACCESS_RANGES {
    ULONG InIoSpace;
    ULONG MappedInIoSpace;
    void* VirtualAddress;
};

struct VIDEO_MEMORY {
    void* RequestedVirtualAddress;
};

struct VIDEO_MEMORY_INFORMATION {
    void* VideoRamBase;
    ULONG VideoRamLength;
    void* FrameBufferBase;
    ULONG FrameBufferLength;
};

struct VIDEO_SHARE_MEMORY {
    HANDLE ProcessHandle;
    ULONG ViewOffset;
    ULONG ViewSize;
    void* RequestedVirtualAddress;
};

struct VIDEO_SHARE_MEMORY_INFORMATION {
    ULONG SharedViewOffset;
    ULONG SharedViewSize;
    void* VirtualAddress;
};

constexpr ULONG kClutEntries = 256;

struct VIDEO_CLUTDATA {
    UCHAR Red;
    UCHAR Green;
    UCHAR Blue;
    UCHAR Unused;
};

// The miniport wants a whole palette and one entry more, however few entries are set.
struct VIDEO_CLUT {
    USHORT NumEntries;
    USHORT FirstEntry;
    VIDEO_CLUTDATA LookupTable[kClutEntries];
    VIDEO_CLUTDATA Spare;
};

constexpr ULONG VIDEO_COLOR_LUT_DATA_FORMAT_RGB256WORDS = 1;

struct VIDEO_LUT_RGB256WORDS {
    USHORT Red[kClutEntries];
    USHORT Green[kClutEntries];
    USHORT Blue[kClutEntries];
};

struct VIDEO_COLOR_LUT_DATA {
    ULONG Length;  // of LutData
    ULONG LutDataFormat;
    VIDEO_LUT_RGB256WORDS LutData;
    UCHAR Spare[3];
};

// The miniport wants the spare bytes but not the record's padding.
constexpr ULONG kColorLutInputSize = 1547;
ASSERT_SIZE(VIDEO_COLOR_LUT_DATA, kColorLutInputSize + 1);

namespace ioctl {

using QueryNumAvailModes = IoControl<IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, NoBuffer, VIDEO_NUM_MODES>;
using QueryAvailModes = IoControl<IOCTL_VIDEO_QUERY_AVAIL_MODES, NoBuffer, SizedByCaller>;
using ResetDevice = IoControl<IOCTL_VIDEO_RESET_DEVICE, NoBuffer, NoBuffer>;
using SetColorRegisters = IoControl<IOCTL_VIDEO_SET_COLOR_REGISTERS, VIDEO_CLUT, NoBuffer>;
using SetColorLutData =
    IoControl<IOCTL_VIDEO_SET_COLOR_LUT_DATA, VIDEO_COLOR_LUT_DATA, NoBuffer, kColorLutInputSize>;
using MapVideoMemory = IoControl<IOCTL_VIDEO_MAP_VIDEO_MEMORY, VIDEO_MEMORY, VIDEO_MEMORY_INFORMATION>;
using UnmapVideoMemory = IoControl<IOCTL_VIDEO_UNMAP_VIDEO_MEMORY, VIDEO_MEMORY, NoBuffer>;
using QueryPublicAccessRanges =
    IoControl<IOCTL_VIDEO_QUERY_PUBLIC_ACCESS_RANGES, NoBuffer, VIDEO_PUBLIC_ACCESS_RANGES>;
using FreePublicAccessRanges = IoControl<IOCTL_VIDEO_FREE_PUBLIC_ACCESS_RANGES, VIDEO_MEMORY, NoBuffer>;
using ShareVideoMemory =
    IoControl<IOCTL_VIDEO_SHARE_VIDEO_MEMORY, VIDEO_SHARE_MEMORY, VIDEO_SHARE_MEMORY_INFORMATION>;
using UnshareVideoMemory = IoControl<IOCTL_VIDEO_UNSHARE_VIDEO_MEMORY, VIDEO_SHARE_MEMORY, NoBuffer>;

ASSERT_BUFFERS(QueryNumAvailModes, 0, 8);
ASSERT_BUFFERS(SetColorRegisters, 1032, 0);
ASSERT_BUFFERS(MapVideoMemory, 4, 16);
ASSERT_BUFFERS(QueryPublicAccessRanges, 0, 12);
ASSERT_BUFFERS(ShareVideoMemory, 16, 12);

}  // namespace ioctl
