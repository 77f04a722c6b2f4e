// DirectDraw's share in enabling a surface and in switching modes.
#pragma once

struct PDEV;

// False when the CRTC's timing cannot be read.
bool DdEnableHardware(PDEV& pdev);
void DdAssertMode(PDEV& pdev, bool bEnable);

// Hands over what must outlive a mode change.
void DdResetPdev(const PDEV& pdevOld, PDEV& pdevNew);

// Looks the overlay's limits up again, if either head's mode has changed since they last were.
void RecheckOverlayLimits(PDEV& pdev);

// Tells a capture client that a 24-bit mode is about to change.
void NotifyClientCallback(const PDEV& pdev);
