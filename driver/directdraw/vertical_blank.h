// The callbacks that tell where the beam is, and wait for it.
#pragma once

#include "platform/ddraw_callbacks.h"

DWORD APIENTRY DdWaitForVerticalBlank(DD_WAITFORVERTICALBLANKDATA* pData);
DWORD APIENTRY DdGetScanLine(DD_GETSCANLINEDATA* pData);
