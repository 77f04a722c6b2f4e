// Pointer panning: the head shows a window of the desktop, the desktop's size divided by the zoom divisor,
// and the window follows the pointer.
#pragma once

#include "display_config/mirror.h"
#include "display_config/usage_mode.h"

// TODO: the pan controller over one monitor's share of the desktop, and SetParam, ApplySelf and
// OnPointerMove, which drive it and signal the head's events. Until then the mode cannot be switched on.
class PointerPanning final : public UsageMode {
public:
    PointerPanning()
        : UsageMode{{UsageType::PointerPanning, ListClass::Additive,
                     usage::kSelfApplying | usage::kPansWithPointer, mirror_output::kOther}} {}
};
