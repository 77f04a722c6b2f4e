// Runs a step when its scope ends, unless dismissed: the undoing of something that has no guard of its own.
#pragma once

template <typename Step>
class [[nodiscard]] ScopeExit {
public:
    explicit ScopeExit(Step step) : step_{step} {}
    ~ScopeExit() {
        if (bArmed_) step_();
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

    void Dismiss() { bArmed_ = false; }

private:
    Step step_;
    bool bArmed_ = true;
};
