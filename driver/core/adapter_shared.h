// The block that the miniport owns for a board and shares with both heads. It outlives the driver
// image, and the miniport's interrupt service and the chip write to it: its layout is binding.
#pragma once

#include "chip/chip_type.h"
#include "chip/registers.h"
#include "core/staging_ring.h"
#include "platform/adapter_info.h"
#include "platform/status_record.h"

struct BoardRecord;
struct CommandStream;
struct DmaChannel;
struct HeapBlock;

// Whose state the drawing engine's registers hold.
enum class EngineOwner : ULONG {
    None = 0,
    Gdi = 0x8,  // 2-D drawing and the mirror copies
    DirectDrawRegisters = 0x20,
    DirectDrawStream = 0x70,
    OpenGL = 0x100,
    Direct3D = 0x200,
};

// Where the second head finds the record that the first one made.
struct BoardSlot {
    BOOL bCreated;
    BoardRecord* pBoard;
    BoardRecord* pLastCreated;
};

// The groups of the status-record page, in the page's order.
enum class StatusGroup { Flips, SecondCrtc, FlipStatus, Overlay, Ring, Buffers };
constexpr ULONG kStatusGroups = 6;

struct StatusPage {
    StatusRecord* pPage;
    ULONG ulReserved;
    StatusRecord* apFirst[kStatusGroups];
    ULONG acRecords[kStatusGroups];  // the last group's size is in bytes
    ULONG aiNext[kStatusGroups];     // only the flips and the ring are taken in turn
};

// Why the second CRTC's start address is being written.
enum class SecondReason : ULONG { None = 0, TvVideo = 1, Clone = 2, OwnDesktop = 4, Mirror = 8 };

// FlipShared::dwFlipPending1 and dwFlipPending2. The driver sets the bits, and the miniport clears them.
namespace flip_pending {
constexpr FLONG kAtInterrupt = 0x1;  // for the next vertical interrupt
constexpr FLONG kQueued = 0x2;       // for the first one after the chip has got to the flip's request
constexpr FLONG kImmediate = 0x4;    // second CRTC only: for the request itself
constexpr FLONG kAny = kAtInterrupt | kQueued;
}  // namespace flip_pending

// FlipShared::dwSecondUpdate has a bit for each of the second CRTC's start registers: two fields of four
// planes.
constexpr ULONG kSecondStartRegisters = 8;
namespace second_start {
constexpr FLONG kOneField = 0x1;
constexpr FLONG kBothFields = 0x3;
constexpr FLONG kEarlyFieldOnly = 0x10000;  // written only where the coming field takes it up
constexpr FLONG kLateFieldOnly = 0x20000;   // written only where the field after it does
constexpr FLONG kAnyOneField = kEarlyFieldOnly | kLateFieldOnly;
// In a request record, this tells a set of registers from a flip: a flip's start never has it.
constexpr FLONG kRegisterSet = 0x80000000;
}  // namespace second_start

// The TV output's measure of the video's frame rate.
struct TvFrameRate {
    [[gnu::packed, gnu::aligned(4)]] LONGLONG llEnd;         // of the last measure
    [[gnu::packed, gnu::aligned(4)]] LONGLONG llTicksPerMs;  // of the performance counter
    ULONG ulMeasured;
    ULONG ulReserved;
    ULONG aulMeasures[5];
};

// Flips in progress, and what the miniport's interrupt service is to do for them.
struct FlipShared {
    ULONG dwPendingStart1;
    volatile ULONG dwFlipPending1;
    ULONG fpFlipFrom1;
    ULONG fpFlipTo1;
    BOOL bFlipWaitQueued;
    ULONG ulReserved0;
    ULONG dwFlipInterval1;
    ULONG aulReserved1[2];
    volatile ULONG dwFlipPending2;
    ULONG dwFlipLine2;
    ULONG dwRefresh2;
    ULONG ulReserved2;
    [[gnu::packed, gnu::aligned(4)]] LONGLONG qwFlipTime2;
    [[gnu::packed, gnu::aligned(4)]] LONGLONG qwFramePeriod2;
    ULONG dwSecondUpdate;
    ULONG adwSecondStart[kSecondStartRegisters];
    ULONG dwLatchLine2;
    ULONG fpFlipFrom2;
    ULONG fpFlipTo2;
    SecondReason dwSecondReason;
    ULONG dwFlipInterval2;
};

struct AdapterShared {
    ULONG ulReserved0;
    volatile ULONG ulFenceWord;  // the last fence that the chip has reached
    ULONG aulReserved1[6];
    ULONG ulFenceCounter;  // the last fence that was issued
    ULONG ulWriteBackAddress;
    AdapterInfo info;
    ULONG aulReserved2[37];
    BoardSlot boardSlot;
    ULONG aulReserved3[2];

    ChipType ulChipType;
    RegisterWindow* pRegisters;
    BYTE* pFrameBuffer;
    BOOL bVsyncIrq;
    EngineOwner engineOwner;
    ULONG ulLookupTableOwner;
    DmaChannel* pChannel;
    CommandStream* pDirectDrawStream;
    CommandStream* pDirect3DStream;
    CommandStream* pOpenGLStream;
    ULONG ulReserved4;

    FlipShared flip;
    ULONG aulReserved5[2];
    TvFrameRate tvFrameRate;
    ULONG aulReserved6[5];
    StatusPage statusPage;
    ULONG aulReserved7[3];

    BOOL bSignalOnEnable;
    HANDLE hEnableEvent;
    ULONG aulReserved8[4];
    BOOL bModeChanged;  // the overlay's limits must be looked up again
    BOOL bOverlayAutoFlip;
    StagingRing aStagingRings[2];

    // What the register-file writer remembers between packets.
    ULONG ulListStart;
    ULONG ulDrawOperation;

    volatile ULONG ulVideoPortLock;
    ULONG ulReserved9;
    volatile ULONG ulMirrorLock;
    ULONG ulTextureStage;  // the value last loaded into Reg::TextureStage
    ULONG ulAlphaBlendFence;
    ULONG ulBlockGeneration;
    ULONG ulDestinationId;  // the generation id of the block whose surface the engine draws into
    HeapBlock* pLastDestination;
    HeapBlock* pLastSource;
    BOOL bEngineLockInForce;  // a video port is running
    volatile ULONG ulEngineLock;
    ULONG cMicrocodePoolReferences;
};
ASSERT_OFFSET(AdapterShared, ulFenceWord, 0x004);
ASSERT_OFFSET(AdapterShared, ulFenceCounter, 0x020);
ASSERT_OFFSET(AdapterShared, ulWriteBackAddress, 0x024);
ASSERT_OFFSET(AdapterShared, info, 0x028);
ASSERT_OFFSET(AdapterShared, boardSlot, 0x8BC);
ASSERT_OFFSET(AdapterShared, ulChipType, 0x8D0);
ASSERT_OFFSET(AdapterShared, pRegisters, 0x8D4);
ASSERT_OFFSET(AdapterShared, pFrameBuffer, 0x8D8);
ASSERT_OFFSET(AdapterShared, bVsyncIrq, 0x8DC);
ASSERT_OFFSET(AdapterShared, engineOwner, 0x8E0);
ASSERT_OFFSET(AdapterShared, pChannel, 0x8E8);
ASSERT_OFFSET(AdapterShared, pDirectDrawStream, 0x8EC);
ASSERT_OFFSET(AdapterShared, pDirect3DStream, 0x8F0);
ASSERT_OFFSET(AdapterShared, pOpenGLStream, 0x8F4);
ASSERT_OFFSET(AdapterShared, flip, 0x8FC);
ASSERT_OFFSET(AdapterShared, flip.dwFlipPending2, 0x920);
ASSERT_OFFSET(AdapterShared, flip.qwFlipTime2, 0x930);
ASSERT_OFFSET(AdapterShared, flip.dwSecondReason, 0x970);
ASSERT_OFFSET(AdapterShared, tvFrameRate, 0x980);
ASSERT_OFFSET(AdapterShared, statusPage, 0x9C0);
ASSERT_OFFSET(AdapterShared, statusPage.acRecords, 0x9E0);
ASSERT_OFFSET(AdapterShared, statusPage.aiNext, 0x9F8);
ASSERT_OFFSET(AdapterShared, bSignalOnEnable, 0xA1C);
ASSERT_OFFSET(AdapterShared, hEnableEvent, 0xA20);
ASSERT_OFFSET(AdapterShared, bModeChanged, 0xA34);
ASSERT_OFFSET(AdapterShared, aStagingRings, 0xA3C);
ASSERT_OFFSET(AdapterShared, ulListStart, 0xA94);
ASSERT_OFFSET(AdapterShared, ulMirrorLock, 0xAA4);
ASSERT_OFFSET(AdapterShared, ulTextureStage, 0xAA8);
ASSERT_OFFSET(AdapterShared, ulBlockGeneration, 0xAB0);
ASSERT_OFFSET(AdapterShared, pLastSource, 0xABC);
ASSERT_OFFSET(AdapterShared, bEngineLockInForce, 0xAC0);
ASSERT_OFFSET(AdapterShared, ulEngineLock, 0xAC4);
ASSERT_OFFSET(AdapterShared, cMicrocodePoolReferences, 0xAC8);
ASSERT_SIZE(AdapterShared, 0xACC);

// AdapterShared::ulDestinationId when the engine's destination is no block that we know.
constexpr ULONG kNoDestination = 0xFFFFFFFF;
