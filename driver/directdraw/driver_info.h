// The further interfaces and capabilities that the DirectDraw runtime asks for by GUID.
#pragma once

#include "core/pdev.h"
#include "platform/ddraw_queries.h"

// What the runtime is asked to start a surface on, where it places one itself.
constexpr ULONG kRuntimeAlignment = 1024;

inline bool IsDirect3DOffered(const PDEV& pdev) {
    return !(pdev.flState & state::kDualView) || pdev.options.bD3DOnDualView;
}

DWORD APIENTRY DdGetDriverInfo(DD_GETDRIVERINFODATA* pData);
