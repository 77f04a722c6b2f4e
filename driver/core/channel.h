// The DMA channel: a board's one path for drawing-engine commands. The record lives in the miniport's
// memory, where the interrupt service reads it, and outlives the driver image.
#pragma once

#include "platform/miniport.h"
#include "platform/status_record.h"

struct AdapterShared;
struct DmaChannel;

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
    LONG cFree;              // in dwords; negative only while a writer is making room
    ULONG* pulRead;          // register file only: the first dword that the chip has not been given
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

inline bool IsBusMaster(const DmaChannel& channel) {
    return channel.mode != ChannelMode::RegisterFile;
}

inline void WaitIdle(DmaChannel& channel) {
    channel.ops.WaitIdle(channel);
}
