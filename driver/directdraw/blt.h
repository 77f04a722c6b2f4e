// DirectDraw's blits: fills, copies, stretches and uploads.
#pragma once

#include "directdraw/surface_record.h"
#include "platform/ddraw_callbacks.h"

DWORD APIENTRY DdBlt(DD_BLTDATA* pData);
DWORD APIENTRY DdGetBltStatus(DD_GETBLTSTATUSDATA* pData);

// False without a command stream.
bool FillSurfaceRect(DdSurfaceRecord& record, const RECTL& rcl, ULONG ulColor, ULONG ulPlaneMask);
