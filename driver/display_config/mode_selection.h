// Whether a head may use a hardware cursor. The mode decides, but a mirrored or cloned view would not show
// such a cursor, and so withdraws the permission for as long as it lasts.
#pragma once

struct PDEV;

enum class ModeSelectionChange { Withdraw, Restore };

// Called once a mode set has put the miniport's word into DisplayMode::bSelectionRequested.
void SyncModeSelection(PDEV& pdev);
void SetModeSelection(PDEV& pdev, ModeSelectionChange change);
