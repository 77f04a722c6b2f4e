// A usage mode is one way of using a head. It evaluates itself against the head's configuration: it asks the
// miniport for a routing and has the desktop that it wants checked. The display manager programs the result.
#pragma once

#include "display_config/display_config.h"
#include "display_config/head_object.h"
#include "display_config/mirror_buffers.h"

namespace usage {
constexpr FLONG kSharesDesktop = 0x1;    // with the other head; the miniport is told of these
constexpr FLONG kSelfApplying = 0x2;     // switched by ApplySelf rather than by programming the head
constexpr FLONG kKept = 0x4;             // stays in its list across a mode set
constexpr FLONG kPansWithPointer = 0x8;  // follows the pointer over whatever the head shows
}  // namespace usage

enum class ListClass {
    Exclusive,  // only the last one added is in force
    Additive,   // in force beside the exclusive one
    Command,    // stands for a request to the manager, and routes nothing itself
};
constexpr ULONG kListClasses = 3;

// The miniport is told these values. While a switch of the other head takes resources from this head or
// gives them back, an active mode is leaving and an idle one entering.
enum class UsageState : ULONG { Idle = 0, Active = 1, Leaving = 2, Entering = 3 };

struct UsageTraits {
    UsageType type;
    ListClass listClass;
    FLONG fl;  // usage::
    FLONG flMirrorOutput;
};

class UsageMode : public MpObject {
public:
    explicit UsageMode(const UsageTraits& traits) : traits_{traits} {}
    virtual ~UsageMode() = default;

    // The block that the mode works from, for the commands that have one.
    virtual void* GetParamBlock(DisplayConfig&) { return nullptr; }

    // Takes a parameter block of the mode's own kind while running. False leaves it to the manager.
    virtual bool SetParam(DisplayConfig&, const void* /*pvParams*/) { return false; }

    // True for the modes that take the second output.
    virtual bool IsOutputMode() const { return false; }

    virtual void OnPointerMove(DisplayConfig&, POINTL) {}
    virtual bool ApplySelf(DisplayConfig&, bool /*bOn*/) { return false; }

    // True when `evaluation` can be programmed now. False with change flags raised in the configuration
    // means that it can once the graphics engine has changed to the pending mode.
    virtual bool Evaluate(DisplayConfig&) { return true; }

    // Completes the mirror record that the miniport proposed for this mode.
    virtual bool SetupMirror(const DisplayConfig& config, MirrorRecord& record) const;

    // The head whose tools are told of what the mode does.
    void SetHeadObject(HeadObject* pHeadObject) { pHeadObject_ = pHeadObject; }
    void Notify(FLONG flMask) const {
        if (pHeadObject_) pHeadObject_->SignalNotifyEvents(flMask);
    }

    // A switch that moves the mode to or from the other head, and its undoing.
    void BeginTransition();
    void UndoTransition();
    bool InTransition() const { return state == UsageState::Leaving || state == UsageState::Entering; }

    UsageType Type() const { return traits_.type; }
    ListClass Class() const { return traits_.listClass; }
    bool Is(FLONG flUsage) const { return traits_.fl & flUsage; }
    bool HasMirror() const { return buffers.cBlocks != 0; }
    bool Needs(FLONG flLayout) const { return evaluation.layout.fl & flLayout; }

    HeadMode evaluation{.layout{}, .timing{}, .record{}, .ulTimingValue = kAnyTiming};
    UsageState state = UsageState::Idle;
    MirrorBuffers buffers{};
    ListLink<UsageMode> link{};

protected:
    // Fetches the miniport's record, and enters the routes and each head's memory and bandwidth.
    bool LoadHeadModeRecord(const DisplayConfig& config, HeadConfigKind kind,
                            std::initializer_list<Route> routes);

    // What the miniport makes of a layout under this mode's record.
    bool AdjustLayout(const DisplayConfig& config, const HeadLayout& wanted, HeadLayout& adjusted) const;

    // Takes the adjusted layout, with its timing block, as the evaluation. A failure changes nothing.
    bool ValidateHeadLayout(const DisplayConfig& config, HeadLayout wanted);

    // Makes the layout pending, with this mode's record.
    void Propose(DisplayConfig& config, const HeadLayout& proposed, FLONG flChanges) const;

    // Makes the whole evaluation pending. True when it can be programmed without a mode set.
    bool ProposeEvaluation(DisplayConfig& config, FLONG flChanges = 0) const;

private:
    const UsageTraits traits_;
    HeadObject* pHeadObject_ = nullptr;
};

// A timing value that stands for the hardware's default rate.
constexpr ULONG kDefaultTiming = 0;

constexpr HeadLayout LayoutOfSize(ULONG ulWidth, ULONG ulHeight, ULONG ulBitsPerPixel) {
    HeadLayout sized{};
    sized.ulWidth = ulWidth;
    sized.ulHeight = ulHeight;
    sized.ulBitsPerPixel = ulBitsPerPixel;
    return sized;
}

constexpr RECTL RectOf(const HeadLayout& headLayout) {
    return {0, 0, static_cast<LONG>(headLayout.ulWidth), static_cast<LONG>(headLayout.ulHeight)};
}

// How a desktop of one size makes another: what one monitor shows of a split desktop, or the desktop that
// two monitors make side by side or one above the other.
enum class Derivation { SingleMonitor = 1, SideBySide = 2, Stacked = 3 };

// Takes the size and depth of `source` and turns them by its split. False when the split does not allow
// the derivation; `derived` then has the source's size.
bool DeriveLayout(Derivation how, const HeadLayout& source, HeadLayout& derived);

// A rate that the layout does not allow is left to the miniport's choice.
ULONG NormalizeTimingValue(ULONG ulTimingValue, const HeadLayout& headLayout);
