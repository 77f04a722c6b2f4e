/*
 * Keeps a baseline flag and a working flag in the PDEV's mode: a sync copies the working flag into
 * the baseline, and later changes touch only the working one.
 */
#include "display_config/mode_selection.h"

#include "core/pdev.h"

void SyncModeSelection(PDEV& pdev) {
    // Must run before a withdrawal: syncing afterwards would store false as the baseline, and
    // Restore could no longer bring back true.
    pdev.mode.bSelectionCurrent = pdev.mode.bSelectionRequested;
}

bool SetModeSelection(PDEV& pdev, ModeSelectionChange change) {
    DisplayMode& mode = pdev.mode;
    switch (change) {
        case ModeSelectionChange::Claim:
            if (!mode.bSelectionCurrent) return false;
            mode.bSelectionRequested = true;
            break;
        case ModeSelectionChange::Keep: break;
        case ModeSelectionChange::Restore: mode.bSelectionRequested = mode.bSelectionCurrent; break;
        case ModeSelectionChange::Withdraw: mode.bSelectionRequested = false; break;
    }
    return true;
}

bool QueryModeSelection(const PDEV& pdev, ModeSelectionChange change) {
    switch (change) {
        case ModeSelectionChange::Claim: return pdev.mode.bSelectionCurrent;
        case ModeSelectionChange::Keep:
        case ModeSelectionChange::Withdraw: return true;
        case ModeSelectionChange::Restore: return false;
    }
    return false;
}
