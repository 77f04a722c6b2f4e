/*
 * Moves modes on and off a head's lists and keeps their states in step. The last exclusive mode is
 * the top of the stack; Add makes it idle before appending another, and Raise takes a mode out and
 * adds it again.
 */
#include "display_config/usage_mode_list.h"

UsageMode* UsageModeList::Find(UsageType type) const {
    return FindFirst([&](const UsageMode& mode) { return mode.Type() == type; });
}

UsageMode* UsageModeList::Current() const {
    return Top() && Top()->state == UsageState::Active ? Top() : nullptr;
}

UsageMode* UsageModeList::InTransition() const {
    return FindFirst([](const UsageMode& mode) { return mode.InTransition(); });
}

UsageMode* UsageModeList::SuccessorOf(const UsageMode& mode) const {
    if (mode.Class() != ListClass::Exclusive) return nullptr;
    return &mode == Top() ? MpList<UsageMode>::Previous(mode) : Top();
}

void UsageModeList::Add(std::unique_ptr<UsageMode> pMode) {
    if (pMode->Class() == ListClass::Exclusive && Top()) Top()->state = UsageState::Idle;
    pMode->state = UsageState::Active;
    MpList<UsageMode>& list = ListOf(*pMode);
    list.Append(std::move(pMode));
}

void UsageModeList::Raise(UsageMode& mode) {
    if (mode.Class() == ListClass::Exclusive) Add(ListOf(mode).Remove(mode));
}

void UsageModeList::Remove(UsageMode& mode) {
    // The successor is looked up while the mode is still linked, because a top mode finds the one
    // below through its own link.
    if (UsageMode* pSuccessor = SuccessorOf(mode)) pSuccessor->state = UsageState::Active;
    ListOf(mode).Remove(mode);
}
