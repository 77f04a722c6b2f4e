#include "display_config/mode_selection.h"

#include "core/pdev.h"

void SyncModeSelection(PDEV& pdev) {
    pdev.mode.bSelectionCurrent = pdev.mode.bSelectionRequested;
}

void SetModeSelection(PDEV& pdev, ModeSelectionChange change) {
    pdev.mode.bSelectionRequested = change == ModeSelectionChange::Restore && pdev.mode.bSelectionCurrent;
}
