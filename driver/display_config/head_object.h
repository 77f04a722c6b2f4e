// A head's notification events: user-mode tools register them and are woken when the head changes.
#pragma once

#include "display_config/mp_list.h"
#include "platform/gdi.h"

struct PDEV;

// What an event waits for.
namespace notify {
constexpr FLONG kWindowPanned = 0x1;
constexpr FLONG kWindowMustPan = 0x2;  // the tool is to move the window itself
constexpr FLONG kMonitor = 0x4;
constexpr FLONG kConfiguration = 0x8;
constexpr FLONG kAll = kWindowPanned | kWindowMustPan | kMonitor | kConfiguration;
}  // namespace notify

// Whatever a tool sends along with its event; the driver only keeps it.
struct CallerWords {
    ULONG aul[3];
};

struct NotifyEventRecord : MpObject {
    ListLink<NotifyEventRecord> link;
    HANDLE hUserEvent;
    CallerWords words;
    FLONG flMask;
    HDRVOBJ hDriverObject;
    PEVENT pEvent;
};

// Events are told apart by their user handle alone. Those still registered at the end are only forgotten:
// the graphics engine deletes their driver objects with their process.
class HeadObject : public MpObject {
public:
    void SetCurrentPdev(PDEV& pdev) { ppdev_ = &pdev; }

    // Adds the mask to what the event already waits for.
    bool RegisterNotifyEvent(const CallerWords& words, HANDLE hUserEvent, FLONG flMask, HANDLE hDriver);

    // The event is dropped with its last bit. False when it is not registered.
    bool UnregisterNotifyEvent(HANDLE hUserEvent, FLONG flMask);

    void SignalNotifyEvents(FLONG flMask) const;

    // Forgets every event without deleting its driver object.
    void ClearNotifyEvents() { events_.Clear(); }

private:
    NotifyEventRecord* Find(HANDLE hUserEvent) const;

    MpList<NotifyEventRecord> events_;
    PDEV* ppdev_ = nullptr;
};
