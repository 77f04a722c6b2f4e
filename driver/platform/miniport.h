// The miniport's private I/O controls for the adapter as a whole: identity, memory, locks and CRTC access.
// Those for routing the heads, for the outputs and for the registry are in the headers beside this one.
#pragma once

#include "platform/io_control.h"

struct AdapterShared;

struct HeadInfo {
    ULONG ulBoard;
    BOOL bFirstCrtc;
    ULONG ulHead;  // 0 for the first head
};

// Sent as {kAdapterSharedBlock, nullptr}; the reply comes in the same buffer.
struct SharedBlockQuery {
    ULONG ulBlock;
    AdapterShared* pAdapterShared;
};
constexpr ULONG kAdapterSharedBlock = 1;

enum class LockOperation : ULONG { Release = 0, Take = 1 };

// Take answers kLockTaken or must be tried again. Release answers kLockReleased, unless an interrupt found
// the channel's lock held and left the restart of the transfer to its holder.
using SharedLockRoutine = ULONG(APIENTRY*)(volatile ULONG* pulLock, LockOperation operation);
constexpr ULONG kLockTaken = 0;
constexpr ULONG kLockReleased = 1;

struct EngineLockInfo {
    SharedLockRoutine pfnLock;
    ULONG aulOpaque[2];
};

// The memory service hands out whole pages that the chip can reach. The first dword of a fresh block holds
// its bus address.
enum class MemoryOperation : ULONG { AllocPci = 3, FreePci = 5, AllocAgp = 13, FreeAgp = 14 };
enum class MemoryPlacement : ULONG { ChannelRecord = 0, ReadByChip = 1 };
constexpr ULONG kMemoryServiceTag = 0xBADABE01;

struct MemoryServiceRequest {
    MemoryOperation operation;
    const void* pvInput;
    ULONG cjInput;
    void* pvOutput;
    ULONG cjOutput;
};

struct AllocPagesInput {
    ULONG ulTag;
    ULONG cPages;
    MemoryPlacement placement;
};
ASSERT_SIZE(AllocPagesInput, 12);

struct AllocPagesOutput {
    ULONG ulReservedHead;
    void* pvMemory;
    ULONG ulReservedTail;
};
ASSERT_SIZE(AllocPagesOutput, 12);

// Both ways of freeing have one ULONG of output, which says nothing.
struct FreePciInput {
    ULONG ulTag;
    void* pvMemory;
    ULONG aulReserved[2];
};
ASSERT_SIZE(FreePciInput, 16);

struct FreeAgpInput {
    ULONG ulTag;
    void* pvMemory;
};
ASSERT_SIZE(FreeAgpInput, 8);

// The reply comes in the same buffer, with pvBuffer set and the list filled with one address a page.
struct LockedPages {
    void* pvBuffer;
    ULONG* pulPageList;
    ULONG cPages;
};

// A block of the DirectDraw runtime's AGP heap is mapped for the processor on request.
struct AgpMappingRequest {
    ULONG ulBusAddress;
    ULONG ulBusAddressHigh;
    ULONG cjSize;
    BYTE bCached;
};

struct AgpMapping {
    void* pvAddress;
    ULONG cjSize;
};

// A locked buffer or a chunk of the OpenGL client's stream, mapped into the client's process.
struct ClientMapRequest {
    ULONG ulBusAddress;  // of the buffer, or the chunk's identifier, which is its bus address
    ULONG ulSize;        // a buffer's page count shifted by kClientMapPageShift, or a chunk's bytes
    ULONG ulKind;        // client_map_kind:: for a buffer, the stream's channel mode for a chunk
};
constexpr ULONG kClientMapPageShift = 17;

// As the channel's modes number them, so that a chunk's kind is its stream's mode.
namespace client_map_kind {
constexpr ULONG kRegisterWindowChunk = 1;  // PCI memory that the processor pushes to the chip
constexpr ULONG kPci = 2;
constexpr ULONG kAgp = 3;
}  // namespace client_map_kind

enum class CrtcOperation : ULONG { Read = 1, Write = 2, ReadExtension = 3, WriteExtension = 4 };

struct CrtcAccess {
    CrtcOperation operation;
    BYTE jIndex;
    BYTE jValue;
    BYTE ajReserved[2];
};

namespace cursor_type {
constexpr ULONG kMask = 0xF000;
constexpr ULONG kDac = 0x4000;
constexpr ULONG kVideoMemory = 0x7000;
constexpr ULONG kSecondDac = 0x9000;
}  // namespace cursor_type

struct CursorInfo {
    ULONG ulType;  // cursor_type
    ULONG aulReserved[2];
    POINTL ptlOffset;  // added to every position of a hardware cursor
};

namespace ioctl {

using QueryCursorInfo = IoControl<0x232000, NoBuffer, CursorInfo>;
using QueryChipType = IoControl<0x232004, NoBuffer, ULONG>;
using QueryMiscValue = IoControl<0x232018, NoBuffer, ULONG>;
using MemoryService = IoControl<0x232078, MemoryServiceRequest, NoBuffer>;
using QuerySharedBlock = IoControl<0x23207C, SharedBlockQuery, SharedBlockQuery>;
using MapAgpBlock = IoControl<0x232080, AgpMappingRequest, void*>;
using UnmapAgpBlock = IoControl<0x232084, AgpMapping, NoBuffer>;
using RefreshAdapterInfo = IoControl<0x232088, NoBuffer, NoBuffer>;
using AllocLockedPages = IoControl<0x23208C, LockedPages, LockedPages>;
using FreeLockedPages = IoControl<0x232090, void*, NoBuffer>;
using QueryEngineLock = IoControl<0x232094, NoBuffer, EngineLockInfo>;
using AccessCrtc = IoControl<0x232098, CrtcAccess, BYTE>;
using PostValue = IoControl<0x23209C, ULONG, NoBuffer>;
using QueryHeadInfo = IoControl<0x2320A0, NoBuffer, HeadInfo>;
using SetSurfaceEnabled = IoControl<0x2320AC, BOOL, NoBuffer>;
using SetModeIndex = IoControl<0x2320B4, ULONG, NoBuffer>;
using AllocateMemory = IoControl<0x23224C, ULONG, void*>;  // takes a size in bytes
using ReleaseMemory = IoControl<0x232250, void*, NoBuffer>;
using MapClientMemory = IoControl<0x232058, ClientMapRequest, void*>;
using PassThrough = IoControl<0x232064, SizedByCaller, SizedByCaller>;

ASSERT_BUFFERS(QueryCursorInfo, 0, 20);
ASSERT_BUFFERS(MemoryService, 20, 0);
ASSERT_BUFFERS(QuerySharedBlock, 8, 8);
ASSERT_BUFFERS(MapAgpBlock, 16, 4);
ASSERT_BUFFERS(UnmapAgpBlock, 8, 0);
ASSERT_BUFFERS(MapClientMemory, 12, 4);
ASSERT_BUFFERS(AllocLockedPages, 12, 12);
ASSERT_BUFFERS(QueryEngineLock, 0, 12);
ASSERT_BUFFERS(AccessCrtc, 8, 1);
ASSERT_BUFFERS(QueryHeadInfo, 0, 12);

}  // namespace ioctl
