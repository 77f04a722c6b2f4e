// The configuration tools' private request (escape 0x8009). A request names a code whose upper 16 bits
// select a group; the request is copied into a zero-filled work buffer, the group's row for the code answers
// it into a second one, and the reply is copied back within the escape's own buffers.
#pragma once

#include <span>

#include "platform/types.h"

struct PDEV;

constexpr ULONG kEscFrameBytes = 2048;
constexpr ULONG kEscFrameWords = kEscFrameBytes / sizeof(ULONG);

// Word 0 is the code, word 1 the bytes of the whole request, word 2 the bytes of the reply; the payload
// starts at word 3. Words that the request did not carry read as 0.
struct EscRequest {
    ULONG aulWords[kEscFrameWords];

    ULONG Code() const { return aulWords[0]; }
    ULONG cjIn() const { return aulWords[1]; }
    ULONG cjOut() const { return aulWords[2]; }
    ULONG operator[](ULONG i) const { return aulWords[i]; }
    const BYTE* Bytes(ULONG offset) const { return reinterpret_cast<const BYTE*>(aulWords) + offset; }
};

// Zero-filled before the handler runs.
struct EscReply {
    ULONG aulWords[kEscFrameWords];

    ULONG& operator[](ULONG i) { return aulWords[i]; }
    BYTE* Bytes(ULONG offset) { return reinterpret_cast<BYTE*>(aulWords) + offset; }
};

// One request code of a group.
using EscCodeHandler = void (*)(PDEV& pdev, const EscRequest& request, EscReply& reply);
struct EscCodeRow {
    ULONG dwCode;
    EscCodeHandler pfnHandle;
};

// For the codes that are known but answered with the zero-filled reply.
void EscReplyNothing(PDEV& pdev, const EscRequest& request, EscReply& reply);

struct EscGroupRow {
    ULONG iGroup;  // the code's upper 16 bits
    std::span<const EscCodeRow> (*pfnCodes)();
};

// Every group that the dispatcher knows.
std::span<const EscGroupRow> EscGroups();

// The codes of each group, by the group's number.
std::span<const EscCodeRow> EscInformationCodes();  // 0x0000
std::span<const EscCodeRow> EscHeadModeCodes();     // 0x1000
std::span<const EscCodeRow> EscOptionCodes();       // 0x2000
std::span<const EscCodeRow> EscMonitorCodes();      // 0x4000
std::span<const EscCodeRow> EscDebugCodes();        // 0x5000
std::span<const EscCodeRow> EscOutputCodes();       // 0x6000
std::span<const EscCodeRow> EscAdjustCodes();       // 0x7000
std::span<const EscCodeRow> EscMiniportCodes();     // 0x8000
std::span<const EscCodeRow> EscEventCodes();        // 0x9000
std::span<const EscCodeRow> EscNoticeCodes();       // 0x0001
std::span<const EscCodeRow> EscUsageCodes();        // 0x0004
std::span<const EscCodeRow> EscTestCodes();         // 0x0008

// The words of EscTestDisplayConfig's request and reply.
namespace test_config {
enum RequestWord : ULONG {
    kOn = 3,
    kOnCopy = 4,  // try it on a copy of the configuration: the TV output's query
    kVideoWidth = 5,
    kVideoHeight = 6,
    kVideoDepth = 7,
    kVideoBuffers = 9,
    kVideoExtra = 10,  // bytes
};
enum ReplyWord : ULONG {
    kApplied = 0,
    kPendingWidth = 1,
    kPendingHeight = 2,
    kPendingDepth = 3,
    kPendingPitch = 5,
    kOutputIsTv = 6,
    kTvSwitch = 7,
};
}  // namespace test_config

// Tries, or applies, a video mode of the second output for the request's video; the TV output of video
// asks it too. The reply tells the pending mode and the TV's state.
void EscTestDisplayConfig(PDEV& pdev, const EscRequest& request, EscReply& reply);

// The escape's result: 1 when the group knows the code, else 0; nothing is copied back on 0.
ULONG EscDispatch(PDEV& pdev, const void* pvRequest, ULONG cjRequest, void* pvReply, ULONG cjReply);
