// A request that the miniport carries out when the chip reaches a trap in the command stream.
// The records fill one page of the miniport's, and a trap names its record by the offset in that page.
#pragma once

#include <cstring>

#include "platform/types.h"

struct PDEV;

enum class StatusRequest : ULONG {
    FlipFirstCrtc = 1,
    FlipSecondCrtc = 2,
    WaitForFlip = 3,
    FlipOverlay = 4,
    SwitchBuffer = 5,
    PostValue = 6,
};

constexpr ULONG kStatusRequestMask = 0xFFFF;
constexpr ULONG kStatusDone = 0x10000;  // free, or carried out
constexpr ULONG kStatusValueCount = 10;

// The values of the two flip requests. That of PostValue is one ULONG.
struct FirstCrtcFlip {
    BOOL bImmediate;
    ULONG ulStart;  // in the CRTC's units
    ULONG ulReserved;
};

struct SecondCrtcFlip {
    ULONG cjStart;
    PDEV* ppdev;
};

// The values of FlipOverlay: the set to load in the next vertical blank, and the control word that shows it.
struct OverlayFlip {
    ULONG iBuffer;
    ULONG ulControl;
    ULONG aulPlanes[3];  // addresses of planes A, B and C
};

// The other form of FlipSecondCrtc: registers of the second CRTC to be written in its next blank.
struct SecondCrtcRegisters {
    FLONG flRegisters;   // a bit for each register, and the field and form bits
    ULONG aulValues[8];  // those of the registers named, in order
    ULONG ulTvHeight;
};

struct StatusRecord {
    volatile ULONG ulStatus;  // a StatusRequest, and kStatusDone
    ULONG ulResumeAddress;    // the bus address at which the transfer goes on
    ULONG ulBufferStart;      // for SwitchBuffer: the bus addresses of the buffer left and of its last dword
    ULONG ulBufferLast;
    ULONG aulValues[kStatusValueCount];  // for the other requests

    bool IsDone() const { return ulStatus & kStatusDone; }
    StatusRequest Request() const { return StatusRequest{ulStatus & kStatusRequestMask}; }
    void MarkDone() { ulStatus = ulStatus | kStatusDone; }

    template <typename Values>
    void SetValues(const Values& values) {
        static_assert(sizeof values <= sizeof aulValues);
        std::memcpy(aulValues, &values, sizeof values);
    }

    template <typename Values>
    Values GetValues() const {
        Values values;
        std::memcpy(&values, aulValues, sizeof values);
        return values;
    }

    // Also clears the done bit, which hands the record to the miniport.
    void SetRequest(StatusRequest request) { ulStatus = static_cast<ULONG>(request); }
};
ASSERT_SIZE(StatusRecord, 56);

// The groups of the page, in order.
constexpr ULONG kFlipRecordCount = 2;
constexpr ULONG kSecondCrtcRecordCount = 4;
constexpr ULONG kFlipWaitRecordCount = 2;
constexpr ULONG kOverlayRecordCount = 2;
constexpr ULONG kRingRecordCount = 32;
constexpr ULONG kFirstBufferRecord =
    kFlipRecordCount + kSecondCrtcRecordCount + kFlipWaitRecordCount + kOverlayRecordCount + kRingRecordCount;
constexpr ULONG kBufferRecordBytes = kPageSize - kFirstBufferRecord * sizeof(StatusRecord);

constexpr ULONG kStatusRecordCount = kPageSize / sizeof(StatusRecord);
static_assert(kBufferRecordBytes == 1744 && kStatusRecordCount == 73);
