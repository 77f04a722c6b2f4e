// The usage modes of one head, at most one of each type. The exclusive ones form a stack: the top is in
// force, and the one below returns when it is switched off.
#pragma once

#include "display_config/usage_mode.h"

constexpr ULONG kUsageTypeCount = 8;

// Types, unlike the objects, stay valid while modes are switched and replaced.
class UsageTypes {
public:
    void Append(UsageType type) {
        if (cTypes_ < std::size(aTypes_)) aTypes_[cTypes_++] = type;
    }
    bool IsEmpty() const { return cTypes_ == 0; }
    UsageType Last() const { return IsEmpty() ? UsageType::None : aTypes_[cTypes_ - 1]; }
    UsageType TakeLast() { return aTypes_[--cTypes_]; }

    const UsageType* begin() const { return aTypes_; }
    const UsageType* end() const { return aTypes_ + cTypes_; }

private:
    UsageType aTypes_[kUsageTypeCount]{};
    ULONG cTypes_ = 0;
};

class UsageModeList {
public:
    UsageMode* Find(UsageType type) const;

    // The top of the stack, unless the other head has displaced it.
    UsageMode* Current() const;

    // The first mode that a switch of the other head is moving.
    UsageMode* InTransition() const;

    // The mode that is in force once this one has gone. Null for all but exclusive modes.
    UsageMode* SuccessorOf(const UsageMode& mode) const;

    // Exclusive modes from the bottom up, then the additive ones, then the commands.
    template <typename Predicate>
    UsageTypes Enumerate(Predicate matches) const {
        UsageTypes types;
        for (const MpList<UsageMode>& list : aLists_) {
            for (const UsageMode& mode : list) {
                if (matches(mode)) types.Append(mode.Type());
            }
        }
        return types;
    }

    // Both make the mode active, and the exclusive one that it covers idle.
    void Add(std::unique_ptr<UsageMode> pMode);
    void Raise(UsageMode& mode);

    // Deletes the mode, and makes the one that it uncovers active.
    void Remove(UsageMode& mode);

private:
    template <typename Predicate>
    UsageMode* FindFirst(Predicate matches) const {
        for (const MpList<UsageMode>& list : aLists_) {
            if (UsageMode* pMode = list.Find(matches)) return pMode;
        }
        return nullptr;
    }

    MpList<UsageMode>& ListOf(const UsageMode& mode) { return aLists_[static_cast<ULONG>(mode.Class())]; }
    UsageMode* Top() const { return aLists_[static_cast<ULONG>(ListClass::Exclusive)].Last(); }

    MpList<UsageMode> aLists_[kListClasses];
};
