// The choice of a new device's mode, and the description of the device that the graphics engine gets.
#pragma once

#include "platform/gdi_device.h"

struct PDEV;

// False when no mode answers the request. Fills everything but the default palette.
bool FillDeviceInfo(PDEV& pdev, GDIINFO& gdiInfo, DEVINFO& devInfo, const DEVMODEW& dm);
