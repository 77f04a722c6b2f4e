// The miniport's interrupt service, which carries out traps and restarts the transfer, and the lock
// routine through which the driver keeps it away from the channel.
#pragma once

#include <vector>

#include "core/adapter_shared.h"
#include "platform/miniport.h"
#include "platform/mirror_record.h"
#include "sim/chip/chip.h"
#include "sim/miniport/flips.h"

namespace sim {

class InterruptService {
public:
    InterruptService(Chip& chip, AdapterShared& shared, FlipService& flips);
    ~InterruptService();

    static SharedLockRoutine LockRoutine();
    bool OwnsVideoPortLock(const volatile ULONG* lock) const;

    // Lets the chip run to its next trap whenever the channel's lock has just been taken, as if another
    // processor served the interrupt at the worst moment.
    bool interruptsUnderLock = false;

    std::vector<ULONG> postedValues;  // by request or by control, in order
    MirrorRecord* mirror = nullptr;   // the one that the driver handed over
    int restartsLeftToDriver = 0;

private:
    static ULONG APIENTRY Lock(volatile ULONG* lock, LockOperation operation);
    void OnLockTaken(const volatile ULONG* lock);
    void OnInterrupt();
    void ServeTrap();
    void TickMirror();
    void LetChipGoOn();
    StatusRecord& RecordAt(ULONG offset) const;
    void CarryOut(const StatusRecord& record);
    void Resume(DmaChannel& channel, ULONG address);

    Chip& chip_;
    AdapterShared& shared_;
    FlipService& flips_;
    StatusRecord* reached_ = nullptr;  // the request at whose trap the chip stands
};

}  // namespace sim
