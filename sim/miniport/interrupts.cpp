/*
 * Serves the chip's interrupts on behalf of the miniport and provides the lock that guards the
 * channel. An interrupt first passes vertical blanks to the flip service, then looks up the status
 * record that a trap names and carries out its request. After that the record is marked done and
 * the chip is restarted, unless the request waits for a flip; then a later interrupt tries again.
 * If the driver holds the channel's lock at that moment, the restart is left to it, and the lock
 * word carries that news to the release.
 */
#include "sim/miniport/interrupts.h"

#include <algorithm>
#include <utility>

#include "core/channel.h"
#include "sim/fault.h"

namespace sim {
namespace {

// The values of a lock word.
constexpr ULONG kFree = 0;
constexpr ULONG kHeld = 1;
// Resume puts this into the lock word, and the release returns it to the holder, who then has the
// restart to do.
constexpr ULONG kHeldOwingRestart = 2;

// The lock routine is given no context, so it asks every board whether the lock is its channel's.
std::vector<InterruptService*> services;

// The video port's lock is held for as long as the port exists, and a second creation tries it once.
bool IsVideoPortLock(const volatile ULONG* lock) {
    return std::ranges::any_of(
        services, [=](const InterruptService* service) { return service->OwnsVideoPortLock(lock); });
}

}  // namespace

InterruptService::InterruptService(Chip& chip, AdapterShared& shared, FlipService& flips)
    : chip_{chip}, shared_{shared}, flips_{flips} {
    // The list and the interrupt handler both keep this object's address, so it must stay in place
    // until the destructor withdraws both.
    services.push_back(this);
    chip.ConnectInterrupt([this] { OnInterrupt(); });
}

InterruptService::~InterruptService() {
    chip_.ConnectInterrupt({});
    std::erase(services, this);
}

SharedLockRoutine InterruptService::LockRoutine() {
    return Lock;
}

bool InterruptService::OwnsVideoPortLock(const volatile ULONG* lock) const {
    return lock == &shared_.ulVideoPortLock;
}

// There is one thread, so whoever finds a lock held would wait for himself.
CALLED_BY_DRIVER ULONG APIENTRY InterruptService::Lock(volatile ULONG* lock, LockOperation operation) {
    const ULONG before = *lock;
    if (operation == LockOperation::Release) {
        if (before == kFree) Fault("a lock is released that is not held");
        *lock = kFree;
        // The word is free again by now, so the copy in before is what still tells whether a
        // restart is owed.
        return before == kHeldOwingRestart ? kHeldOwingRestart : kLockReleased;
    }
    // This must come before the fault below: a second try at the video port's lock is an expected
    // case and gets an answer.
    if (before != kFree && IsVideoPortLock(lock)) return kHeld;
    if (before != kFree) Fault("a lock is taken that is already held");
    *lock = kHeld;
    // The word is already kHeld here, so a trap served during this call finds the channel locked.
    for (InterruptService* service : services) service->OnLockTaken(lock);
    return kLockTaken;
}

void InterruptService::OnLockTaken(const volatile ULONG* lock) {
    // Resume does not lower the trap count while the lock is held. The loop below therefore
    // normally ends when Resume changes the word to kHeldOwingRestart.
    if (!interruptsUnderLock || !shared_.pChannel || lock != &shared_.pChannel->lock.ulLock) return;
    while (shared_.pChannel->cTrapsOutstanding > 0 && *lock == kHeld) chip_.Pause();
}

void InterruptService::OnInterrupt() {
    const ULONG sources = chip_.Peek(Reg::Status);
    chip_.Poke(Reg::InterruptClear, interrupt::kVerticalSync);

    // Blanks go before the trap. A flip that is due now empties its slot before the trap may
    // request the next one, which would fault on a full slot, and a flip requested by this trap
    // waits for a later blank.
    if (sources & status::kFirstBlankPending) flips_.OnVerticalBlank(0);
    if (sources & status::kSecondBlankPending) {
        flips_.OnVerticalBlank(1);
        TickMirror();
    }
    if (sources & status::kTrapPending) ServeTrap();
    // The request may stem from an earlier interrupt: one that waits for a flip is looked at again
    // here after each blank.
    if (reached_) LetChipGoOn();
}

// Once a frame of the second output, what was drawn into the view's source asks for a refresh.
void InterruptService::TickMirror() {
    if (!mirror || !mirror->bAttached) return;
    if (mirror->bDrawn) {
        mirror->bDrawn = FALSE;
        mirror->bRefreshPending = TRUE;
    }
    ++mirror->cIdleFrames;
}

void InterruptService::ServeTrap() {
    DmaChannel* channel = shared_.pChannel;
    if (!channel) Fault("a trap is reached, and the board has no channel");
    if (channel->cTrapsOutstanding <= 0) Fault("a trap is reached that the channel has not counted");

    chip_.Poke(Reg::InterruptClear, interrupt::kTrap);
    reached_ = &RecordAt(chip_.Peek(Reg::Trap));
    CarryOut(*reached_);
}

void InterruptService::LetChipGoOn() {
    // The chip stays at its trap, and the record stays unmarked, until the flip has taken effect.
    if (reached_->Request() == StatusRequest::WaitForFlip && flips_.IsFirstFlipPending()) return;
    StatusRecord& record = *std::exchange(reached_, nullptr);
    // RecordAt faults on a done record, so a trap that names this one again before it is refilled
    // is caught.
    record.MarkDone();
    Resume(*shared_.pChannel, record.ulResumeAddress);
}

StatusRecord& InterruptService::RecordAt(ULONG offset) const {
    // An offset of twice the record size gives index 2, and one that falls inside a record faults.
    const ULONG index = offset / sizeof(StatusRecord);
    if (offset % sizeof(StatusRecord) != 0 || index >= kStatusRecordCount) {
        Fault("a trap names offset %#x, where no status record starts", offset);
    }
    StatusRecord& record = shared_.statusPage.pPage[index];
    if (record.IsDone()) Fault("a trap names status record %u, which asks for nothing", index);
    return record;
}

void InterruptService::CarryOut(const StatusRecord& record) {
    switch (record.Request()) {
        case StatusRequest::SwitchBuffer:
        // Neither needs work here: the resume address does the switching, and LetChipGoOn does the
        // waiting.
        case StatusRequest::WaitForFlip: break;
        case StatusRequest::FlipFirstCrtc: flips_.Request(record.GetValues<FirstCrtcFlip>()); break;
        case StatusRequest::FlipSecondCrtc:
            // Two layouts share this request code, and a flag in the first word tells which one
            // the record holds.
            if (record.aulValues[0] & second_start::kRegisterSet) {
                flips_.Request(record.GetValues<SecondCrtcRegisters>());
            } else {
                flips_.Request(record.GetValues<SecondCrtcFlip>());
            }
            break;
        case StatusRequest::PostValue: postedValues.push_back(record.GetValues<ULONG>()); break;
        case StatusRequest::FlipOverlay: flips_.Request(record.GetValues<OverlayFlip>()); break;
        default: Fault("status request %u is not served", static_cast<ULONG>(record.Request()));
    }
}

void InterruptService::Resume(DmaChannel& channel, ULONG address) {
    // The address is stored in either case, so a holder who owes the restart finds it in the
    // channel.
    channel.ulRestartAddress = address;
    if (channel.lock.ulLock != kFree) {
        channel.lock.ulLock = kHeldOwingRestart;
        ++restartsLeftToDriver;
        return;
    }
    // Only a restart made here lowers the count; one left to the driver returns above with the
    // count unchanged.
    channel.cTrapsOutstanding = channel.cTrapsOutstanding - 1;
    chip_.Poke(Reg::CommandFetch, address);
    chip_.Poke(Reg::CommandEnd, channel.ulLastEndAddress);
}

}  // namespace sim
