// The registry values that the miniport keeps for the driver. Tests read and change the maps directly.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "platform/miniport_heads.h"
#include "platform/miniport_registry.h"
#include "sim/miniport/config.h"

namespace sim {

struct RegistryBlockName {
    RegScope scope;
    std::u16string key;
    std::u16string name;

    // The check takes the comparison with 0 that a defaulted <=> makes for a null pointer.
    auto operator<=>(const RegistryBlockName&) const = default;  // NOLINT(modernize-use-nullptr)
};

using RegistryDwords = std::map<std::u16string, ULONG>;

struct Registry {
    explicit Registry(RegistryProfile profile);

    RegistryDwords dwords;
    std::array<RegistryDwords, kHeadCount> headDwords;
    std::map<RegistryBlockName, std::vector<BYTE>> blocks;
    bool readOnly = false;  // every write is answered with RegStatus::Refused
};

}  // namespace sim
