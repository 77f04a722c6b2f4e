// DirectDraw's share in enabling a surface and in switching modes.
#pragma once

struct PDEV;

bool DdEnableHardware(PDEV& pdev);
void DdAssertMode(PDEV& pdev, bool bEnable);

// Hands over what must outlive a mode change.
void DdResetPdev(const PDEV& pdevOld, PDEV& pdevNew);

// Tells a capture client that the mode is about to change.
void NotifyClientCallback(PDEV& pdev);
