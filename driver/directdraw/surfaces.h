// The callbacks that accept, create and destroy surfaces.
#pragma once

#include "platform/ddraw_callbacks.h"

DWORD APIENTRY DdCanCreateSurface(DD_CANCREATESURFACEDATA* pData);
DWORD APIENTRY DdCreateSurface(DD_CREATESURFACEDATA* pData);
DWORD APIENTRY DdDestroySurface(DD_DESTROYSURFACEDATA* pData);
DWORD APIENTRY DdSetColorKey(DD_SETCOLORKEYDATA* pData);
