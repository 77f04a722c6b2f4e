/*
 * Keeps the SoftPipe settings as named values in one registry section, with a table row for each
 * option that supplies its name and default. Readers either report an absent value or fall back to
 * the row's default, while SP_CheckOptions writes defaults back. The accesses use the handle that
 * SP_SetRegistryHandle stores, so that call has to come first.
 */
#include "vertex_engine/options.h"

#include <algorithm>
#include <string_view>

#include "display_config/registry.h"

namespace {

using namespace std::string_view_literals;

struct OptionRow {
    const char* pszName;
    ULONG ulDefault;
    std::string_view defaultText = {};  // empty for a number
    bool bSparedByRepair = false;
};

// RowOf indexes this table by the option's number, so the rows must stay in the order of
// PipelineOption.
constexpr OptionRow kOptions[] = {
    {"", 0, "SoftPipe"sv},
    {"Status", 0},
    {"Optimizer", 1},
    {"Dataset", 0, "\\SystemRoot\\System32\\Q770.zds"sv},
    {"AGP", 1},
    {"PostMortem", 0},
    {"Verbose", 0},
    {"Cntr", 0, {}, true},
};

constexpr char kSection[] = "SoftPipe";
constexpr ULONG kStatusAsksForReset = 0xFFFFFFFF;
constexpr ULONG kLongestValue = 256;

HANDLE g_hRegistry;

const OptionRow& RowOf(PipelineOption option) {
    return kOptions[static_cast<ULONG>(option)];
}

bool ReadValue(PipelineOption option, void* pv, ULONG cj) {
    return ReadMiniportRegistryValue(g_hRegistry, kSection, RowOf(option).pszName, cj, pv) == RegResult::Done;
}

bool WriteValue(PipelineOption option, const void* pv, ULONG cj) {
    return WriteMiniportRegistryValue(g_hRegistry, kSection, RowOf(option).pszName, cj, pv) ==
           RegResult::Done;
}

void SP_ResetAllOptions() {
    // Runs from the last row to the first, so a reset request in Status is overwritten only after
    // the six rows behind it.
    for (ULONG i = std::size(kOptions); i-- != 0;) SP_ResetOption(PipelineOption{i});
}

// The instance count is left alone: other instances may be relying on it.
bool SP_RepairOptions() {
    for (const PipelineOption option :
         {PipelineOption::ClassName, PipelineOption::Status, PipelineOption::InstanceCount}) {
        BYTE ajValue[kLongestValue];
        // Being readable is enough; the contents are not examined.
        if (ReadValue(option, ajValue, sizeof ajValue) || SP_WriteDefaultOption(option, true)) continue;
        SP_ResetAllOptions();
        return false;
    }
    return true;
}

}  // namespace

void SP_SetRegistryHandle(HANDLE hDriver) {
    g_hRegistry = hDriver;
}

std::optional<ULONG> SP_ReadOption(PipelineOption option) {
    ULONG ulValue = 0;
    if (!ReadValue(option, &ulValue, sizeof ulValue)) return std::nullopt;
    return ulValue;
}

ULONG SP_ReadOptionOrDefault(PipelineOption option) {
    return SP_ReadOption(option).value_or(RowOf(option).ulDefault);
}

void SP_ReadTextOption(PipelineOption option, std::span<char> text) {
    std::ranges::fill(text, '\0');
    // Keeps the last character zero, so text must not be empty. An 8-character buffer receives
    // "SoftPip" from the default "SoftPipe".
    const ULONG cchMax = text.size() - 1;
    if (ReadValue(option, text.data(), cchMax)) return;

    const std::string_view defaultText = RowOf(option).defaultText;
    std::copy_n(defaultText.data(), std::min<ULONG>(defaultText.size(), cchMax), text.data());
}

bool SP_WriteOption(PipelineOption option, ULONG ulValue) {
    return WriteValue(option, &ulValue, sizeof ulValue);
}

bool SP_WriteDefaultOption(PipelineOption option, bool bSpareInRepair) {
    const OptionRow& row = RowOf(option);
    if (bSpareInRepair && row.bSparedByRepair) return true;
    if (row.defaultText.empty()) return SP_WriteOption(option, row.ulDefault);
    // The extra byte is the literal's terminating zero: "SoftPipe" is written as 9 bytes.
    return WriteValue(option, row.defaultText.data(), row.defaultText.size() + 1);
}

bool SP_ResetOption(PipelineOption option) {
    return SP_WriteDefaultOption(option, false);
}

bool SP_CheckOptions() {
    const std::optional<ULONG> status = SP_ReadOption(PipelineOption::Status);
    if (status == kStatusAsksForReset) {
        SP_ResetAllOptions();
    } else if (status) {
        // Tests presence, not value, so a stored 0 passes here and only a missing Status goes
        // straight to the repair.
        return true;
    }
    return SP_RepairOptions();
}

bool SP_QueryAGP() {
    return SP_ReadOptionOrDefault(PipelineOption::Agp) != 0;
}
