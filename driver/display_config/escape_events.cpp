// The private requests through which the tools are woken and told: the event records of a PDEV, the
// head's notification events, the notice of the last change, and the screen lock.

#include "core/pdev.h"
#include "display_config/head_object.h"
#include "display_config/mp_wrappers.h"
#include "display_config/private_escape.h"
#include "display_config/tool_events.h"

namespace {

// A record request is exactly a header and three words, and its reply two words.
constexpr ULONG kEventRequestBytes = 24;
constexpr ULONG kEventReplyBytes = 8;

enum EventWord : ULONG { kRegisterFlag = 3, kUserEvent = 4, kRecordHandle = 5 };

// Register: {1, the record's handle}. Remove: whether the mapping went.
void RegisterOrRemoveEvent(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    if (request.cjIn() != kEventRequestBytes || request.cjOut() != kEventReplyBytes) return;
    if (request[kRegisterFlag] == 0) {
        reply[0] = RemoveToolEvent(pdev, request[kRecordHandle]);
        return;
    }
    const auto hUserEvent = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(request[kUserEvent]));
    if (const ULONG ulHandle = RegisterToolEvent(pdev, hUserEvent)) {
        reply[0] = 1;
        reply[1] = ulHandle;
    }
}

// From now on Direct3D is told of the hardware transform and lighting.
void RevealTnLCaps(PDEV& pdev, const EscRequest&, EscReply& reply) {
    pdev.d3d.bTnLCapsHidden = false;
    reply[0] = 1;
}

constexpr EscCodeRow kEventCodes[] = {
    {0x90000001, RegisterOrRemoveEvent},
    {0x9000ffff, RevealTnLCaps},
};

enum NotifyWord : ULONG {
    kNotifyWhat = 3,
    kNotifyRegister = 4,
    kCallerWords = 5,  // three
    kNotifyEvent = 9,
};
constexpr ULONG kNotifyOfConfiguration = 1;

void RegisterNotifyEvent(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    const FLONG flMask = request[kNotifyWhat] == kNotifyOfConfiguration ? notify::kConfiguration : 0;
    const auto hUserEvent = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(request[kNotifyEvent]));
    HeadObject& head = *pdev.pHeadObject;
    if (request[kNotifyRegister] == 0) {
        reply[0] = head.UnregisterNotifyEvent(hUserEvent, flMask);
        return;
    }
    const CallerWords words{{request[kCallerWords], request[kCallerWords + 1], request[kCallerWords + 2]}};
    head.SetCurrentPdev(pdev);
    reply[0] = head.RegisterNotifyEvent(words, hUserEvent, flMask, pdev.hDriver);
}

// A notice is told once.
void TakeNotice(PDEV& pdev, const EscRequest&, EscReply& reply) {
    const EscNotice notice = pdev.escapes.notice;
    pdev.escapes.notice = {};
    reply[0] = 1;
    reply[1] = notice.flPending;
    if (notice.ulWidth == 0 || notice.ulHeight == 0) return;
    reply[2] = notice.ulWidth;
    reply[3] = notice.ulHeight;
    reply[4] = notice.ulReserved;
    reply[5] = notice.ulRefresh;
}

enum class ScreenLockAction : ULONG { Query = 1, Set = 2 };
constexpr ULONG kScreenLockArgument = 0;

void ScreenLock(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    switch (static_cast<ScreenLockAction>(request[3])) {
        case ScreenLockAction::Query: {
            ULONG ulLock = 0;
            if (MpGetScreenLock(pdev.hDriver, kScreenLockArgument, ulLock)) reply[0] = ulLock;
            return;
        }
        case ScreenLockAction::Set: {
            ScreenLockReply lock{};
            if (MpSetScreenLock(pdev.hDriver, kScreenLockArgument, lock) && lock.bValid)
                reply[0] = lock.ulValue;
            return;
        }
    }
}

constexpr EscCodeRow kNoticeCodes[] = {
    {0x10001, RegisterNotifyEvent},
    {0x10002, TakeNotice},
    {0x10003, ScreenLock},
};

}  // namespace

std::span<const EscCodeRow> EscEventCodes() {
    return kEventCodes;
}

std::span<const EscCodeRow> EscNoticeCodes() {
    return kNoticeCodes;
}
