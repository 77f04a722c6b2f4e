// An event of a user-mode program, or of the miniport, that the driver can be asked to signal.
#pragma once

#include <memory>

#include "platform/gdi.h"
#include "sim/engine/live.h"

namespace sim {

class Event : public Live<Event> {
public:
    static constexpr char kName[] = "event";

    // What a program hands the driver to map.
    HANDLE UserHandle() { return this; }

    // What kernel-mode code hands the driver to signal as it is.
    PEVENT KernelEvent() { return reinterpret_cast<PEVENT>(this); }

    int TimesSignalled() const { return *signals_; }

    // Shared with the driver's mappings, which keep the event alive.
    const std::shared_ptr<int>& Signals() { return signals_; }

private:
    std::shared_ptr<int> signals_ = std::make_shared<int>(0);
};

}  // namespace sim
