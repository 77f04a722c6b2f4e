// The debug-output settings, which the configuration tools keep in the registry through the driver.
#pragma once

#include "platform/types.h"

struct PDEV;

constexpr ULONG kAllDebugModules = 0xFFFFFFFF;
constexpr ULONG kDebugFileListSize = 256;

struct DebugSettings {
    ULONG flModules;
    BOOL bInvertFileList;
    char szFiles[kDebugFileListSize];
    ULONG ulLevel;
    ULONG flOptions;
};

// A value that cannot be read means all modules, and otherwise zero.
void ReadDebugSettings(const PDEV& pdev, DebugSettings& settings);
void WriteDebugSettings(const PDEV& pdev, const DebugSettings& settings);

// Keeps a copy where a debugger can find it.
void StoreDebugSettings(const DebugSettings& settings);
