// What exists once for the loaded driver, whatever the number of boards and heads.
#pragma once

#include "platform/gdi.h"

// Held while a Direct3D context is made or destroyed.
HSEMAPHORE DriverSemaphore();
