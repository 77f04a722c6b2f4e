/*
 * Brings up one head with the DirectDraw runtime on it, and faults when the driver declines.
 */
#include "tests/support/directdraw_rig.h"

#include "sim/fault.h"

DirectDrawRig::DirectDrawRig(const RigConfig& config, const sim::Mode& mode, int head,
                             const std::function<void(Rig&)>& prepare)
    : Rig{config}, directDraw{Head(head)} {
    if (prepare) prepare(*this);
    Enable(head, mode);
    if (!directDraw.IsEnabled()) sim::Fault("the driver declines DirectDraw");
}

std::function<void(Rig&)> WithOption(const char16_t* name, ULONG value) {
    // Captures the pointer, not the text, so the name must outlive the returned function.
    return [=](Rig& rig) { rig.Option(name) = value; };
}
