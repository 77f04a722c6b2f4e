// The callbacks that hand a surface's memory to the processor and take it back.
#pragma once

#include "platform/ddraw_callbacks.h"

DWORD APIENTRY DdLock(DD_LOCKDATA* pData);
DWORD APIENTRY DdUnlock(DD_UNLOCKDATA* pData);
DWORD APIENTRY DdMapMemory(DD_MAPMEMORYDATA* pData);
