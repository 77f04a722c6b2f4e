/*
 * Moves the debug settings between the registry and memory, with one list of fields for both
 * directions so that names and sizes stay the same.
 */
#include "display_config/debug_settings.h"

#include "core/pdev.h"
#include "display_config/registry.h"

namespace {

// Nothing reads this, so the attribute keeps the compiler from dropping it.
[[gnu::used]] DebugSettings gLastDebugSettings;

// Settings is const for a write, which makes each field pointer const too.
template <typename Settings, typename Visit>
void ForEachDebugValue(Settings& settings, Visit visit) {
    const auto visitField = [&](const char* pszName, auto& field) {
        visit(RegBlockName{RegScope::Debug, nullptr, pszName}, sizeof field, &field);
    };
    visitField("DBGOutLevel", settings.ulLevel);
    visitField("DBGOutModules", settings.flModules);
    visitField("DBGOutOptions", settings.flOptions);
    visitField("DBGOutFileListInvert", settings.bInvertFileList);
    visitField("DBGOutFiles", settings.szFiles);
}

}  // namespace

void ReadDebugSettings(const PDEV& pdev, DebugSettings& settings) {
    settings = {};
    settings.flModules = kAllDebugModules;
    ForEachDebugValue(settings, [&](const RegBlockName& name, ULONG cj, void* pv) {
        RegReadBlock(pdev.hDriver, name, cj, pv);
    });
    // A stored list that fills all 256 bytes would otherwise have no end.
    settings.szFiles[kDebugFileListSize - 1] = '\0';
}

void WriteDebugSettings(const PDEV& pdev, const DebugSettings& settings) {
    ForEachDebugValue(settings, [&](const RegBlockName& name, ULONG cj, const void* pv) {
        RegWriteBlock(pdev.hDriver, name, cj, pv);
    });
}

void StoreDebugSettings(const DebugSettings& settings) {
    gLastDebugSettings = settings;
}
