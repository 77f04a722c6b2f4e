// DirectDraw's blits: the choice among fills, copies, stretches, uploads and the private operations.
#pragma once

#include "platform/ddraw_callbacks.h"

DWORD APIENTRY DdBlt(DD_BLTDATA* pData);
DWORD APIENTRY DdGetBltStatus(DD_GETBLTSTATUSDATA* pData);
