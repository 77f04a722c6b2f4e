// DrawPrimitives2, through which the runtime hands a context a buffer of state changes and draws.
#pragma once

#include "platform/d3d.h"

DWORD APIENTRY DrawPrimitives2(D3DNTHAL_DRAWPRIMITIVES2DATA* pData);
