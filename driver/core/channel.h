// The DMA channel: a board's one path for drawing-engine commands. The record lives in the miniport's
// memory, where the interrupt service reads it, and outlives the driver image.
#pragma once

#include "chip/registers.h"
#include "core/mp_memory.h"
#include "platform/miniport.h"
#include "platform/status_record.h"

struct AdapterShared;
struct DmaChannel;
struct PDEV;

enum class ChannelMode : ULONG {
    RegisterFile = 1,  // packets are collected, and the processor writes them to the registers at a kick
    PciBusMaster = 2,
    AgpBusMaster = 3,
};

// DmaChannel::flFlags.
namespace channel_flag {
constexpr FLONG kReadBackFlush = 0x1;
constexpr FLONG kPadEnd = 0x2;
constexpr FLONG kLockKick = 0x4;
constexpr FLONG kRegisterFile = 0x8;
constexpr FLONG kTrapWritten = 0x10;
constexpr FLONG kTrapsOutstanding = 0x20;
constexpr FLONG kThrottle = 0x40;
constexpr FLONG kConfigFlush = 0x80;
constexpr FLONG kSingleBuffer = 0x100;
constexpr FLONG kNoAgpAttribute = 0x200;
constexpr FLONG kAlign64 = 0x400;
}  // namespace channel_flag

// One buffer of the channel's ring, which is sorted by bus address.
struct DmaBuffer {
    ULONG* pulBase;
    ULONG ulBusAddress;
    ULONG* pulLast;
    ULONG cDwords;
    ULONG ulLoadThreshold;
    ULONG* pulStart;
    ULONG ulBusStart;
    ULONG* pulStartLimit;
    LONG cStartFree;
    DmaBuffer* pNext;
    DmaBuffer* pPrevious;
    StatusRecord* pRecord;  // done once the chip has left the buffer
};
ASSERT_SIZE(DmaBuffer, 48);

struct ChannelLockBlock {
    BOOL bValid;
    volatile ULONG ulLock;
    EngineLockInfo routine;
};
ASSERT_SIZE(ChannelLockBlock, 20);

// Room for a secondary list, as the processor and as the chip address it.
struct SecondaryList {
    ULONG* pul;
    ULONG ulBusAddress;
};

// Installed by mode, and again at every enable: they point into the driver image.
struct ChannelOperations {
    bool (*Open)(DmaChannel&, HANDLE hDriver);
    void (*Close)(DmaChannel&, HANDLE hDriver);
    ULONG* (*MakeRoom)(DmaChannel&, LONG cDwords, ULONG* pulWrite);
    SecondaryList (*ReserveSecondary)(DmaChannel&, LONG cListDwords, LONG cMainDwords);
    void (*Kick)(DmaChannel&);
    void (*WaitIdle)(DmaChannel&);
    bool (*IsBusy)(DmaChannel&);
    void (*EmitTrap)(DmaChannel&, StatusRecord&);
    void (*SubmitStatusRecord)(DmaChannel&, StatusRecord&);
    void (*CopyCommands)(DmaChannel&, const ULONG* pulCommands, LONG cDwords);
    ULONG* (*CallSecondary)(DmaChannel&, LONG cDwords);
    bool (*AllocateBuffers)(DmaChannel&, HANDLE hDriver);
    void (*FreeBuffers)(DmaChannel&, HANDLE hDriver);
    DmaBuffer* (*AllocateBuffer)(DmaChannel&, ULONG cDwords, HANDLE hDriver);
    void (*FreeBuffer)(DmaChannel&, DmaBuffer*, HANDLE hDriver);
    void (*EnableInterrupt)(DmaChannel&);
    void (*DisableInterrupt)(DmaChannel&);
    bool (*TestDma)(DmaChannel&);
    void (*RestartBuffer)(DmaChannel&);
    void (*NextBuffer)(DmaChannel&);
};

struct DmaChannel {
    ULONG cjSize;
    ChannelMode mode;
    ULONG cOpens;
    BOOL bMultiBuffer;
    BOOL bBusy;
    ULONG flAddressAttributes;
    BOOL bMultiProcessor;
    ULONG cTrapsWritten;  // since the last kick

    // Shared with the miniport's interrupt service.
    volatile LONG cTrapsOutstanding;
    volatile ULONG ulRestartAddress;
    volatile ULONG ulLastEndAddress;
    ChannelLockBlock lock;

    ULONG cBuffers;
    DmaBuffer* pHead;
    DmaBuffer* pCurrent;
    ULONG* pulWrite;
    ULONG* pulReserveLimit;  // secondary lists are carved from the buffer's top, downwards
    LONG cFree;              // in dwords; padding may take it a little below 0
    ULONG* pulRead;          // where the write pointer was after the last kick
    ULONG ulSequence;        // counts the returns to the head buffer
    ULONG ulBusOffset;       // bus minus processor address of the current buffer, with the attributes
    FLONG flFlags;
    ULONG ulAlignmentMask;
    AdapterShared* pAdapterShared;
    void* pvEndRegister;
    ULONG cjBandLimit;  // the most that one image transfer may put into a buffer

    // The throttle keeps the queue short under heavy drawing, so that the pointer does not lag.
    ULONG cThrottleMoves;
    ULONG cThrottleLimit;
    ULONG ulLoadCounter;  // pixels copied since the last measurement
    ULONG cDwordsQueued;
    alignas(8) LONGLONG llTicksPerMillisecond;

    ChannelOperations ops;
};
ASSERT_OFFSET(DmaChannel, cTrapsOutstanding, 32);
ASSERT_OFFSET(DmaChannel, ulRestartAddress, 36);
ASSERT_OFFSET(DmaChannel, ulLastEndAddress, 40);
ASSERT_OFFSET(DmaChannel, lock.ulLock, 48);
ASSERT_SIZE(DmaChannel, 224);

// `flChipset` is AdapterInfo::flChipset. The channel has no buffers until it is opened. Null on failure.
DmaChannel* CreateDmaChannel(AdapterShared& shared, ChannelMode mode, bool bMultiProcessor, FLONG flChipset,
                             HANDLE hDriver);

// Closes the channel as often as it is open, and frees its record.
void DestroyDmaChannel(DmaChannel& channel, HANDLE hDriver);

void InstallDmaChannelMethods(DmaChannel& channel);

// For the board's channel and its command streams, as far as they exist.
void ReinstallChannelOperations(PDEV& pdev);

inline bool IsBusMaster(const DmaChannel& channel) {
    return channel.mode != ChannelMode::RegisterFile;
}

bool HasBusMasterChannel(const AdapterShared& shared);

constexpr ChipMemoryKind MemoryKindFor(ChannelMode mode) {
    return mode == ChannelMode::AgpBusMaster ? ChipMemoryKind::Agp : ChipMemoryKind::Pci;
}

// For the end address of any command list in the channel's kind of memory.
inline ULONG AgpAttribute(const DmaChannel& channel) {
    const bool bMarked =
        channel.mode == ChannelMode::AgpBusMaster && !(channel.flFlags & channel_flag::kNoAgpAttribute);
    return bMarked ? list::kEndInAgpMemory : 0;
}

// Of a dword in the current buffer.
inline ULONG BusAddressOf(const DmaChannel& channel, const ULONG* pul) {
    return reinterpret_cast<ULONG_PTR>(pul) + (channel.ulBusOffset & ~list::kAttributeMask);
}

// Every move of the pointer brings the end of a throttle nearer.
void CountThrottledMove(DmaChannel& channel);

inline void KickIfPending(DmaChannel& channel) {
    if (channel.pulRead != channel.pulWrite) channel.ops.Kick(channel);
}

// Returns when the chip has fetched everything that was written, kicked or not.
inline void WaitIdle(DmaChannel& channel) {
    channel.ops.WaitIdle(channel);
}
