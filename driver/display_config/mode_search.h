// The modes that the miniport offers under a routing, and the search among them for a substitute when the
// mode that is wanted cannot be had.
#pragma once

#include <optional>
#include <span>

#include "display_config/display_config.h"

// The miniport's list ascends by depth and then by size.
class ModeList {
public:
    // Empty when the list cannot be read.
    static ModeList QueryModeList(const DisplayConfig& config, const HeadModeRecord& record);

    // Keeps the modes that the head's heap has room for.
    void FilterModesByMemory(const DisplayConfig& config);

    std::span<const HeadLayout> Modes() const { return {pModes_.get(), cModes_}; }

private:
    MpPtr<HeadLayout> pModes_;
    ULONG cModes_ = 0;
};

bool FitsInMemory(const DisplayConfig& config, const HeadLayout& mode);

enum class Nearest { Same, Above, Below };

struct ModeMatch {
    Nearest depth;
    Nearest size;  // goes by the width; Above includes the same width, and so does Below
};

const HeadLayout* FindClosestMode(std::span<const HeadLayout> modes, const HeadLayout& target,
                                  ModeMatch match);

struct ClosestMode {
    HeadLayout layout;
    ModeMatch match;
};

// The result of the first of the matches that finds a mode.
std::optional<ClosestMode> FindSubstitute(std::span<const HeadLayout> modes, const HeadLayout& target,
                                          std::span<const ModeMatch> matches);
