// Whether a head may use a hardware cursor. The mode decides, but a mirrored or cloned view would not show
// such a cursor, and so withdraws the permission for as long as it lasts.
#pragma once

struct PDEV;

// What a caller does to the permission. A claim holds only where the mode allows a hardware cursor; a
// restore gives back what the mode allows.
enum class ModeSelectionChange { Claim, Keep, Restore, Withdraw };

// Called once a mode set has put the miniport's word into DisplayMode::bSelectionRequested.
void SyncModeSelection(PDEV& pdev);

// False for a claim that the mode does not allow, which changes nothing.
bool SetModeSelection(PDEV& pdev, ModeSelectionChange change);

// Whether a caller may make that change now: a claim where the mode allows the cursor, a keep or a
// withdrawal always. A restore only undoes a withdrawal, so it is never offered.
bool QueryModeSelection(const PDEV& pdev, ModeSelectionChange change);
