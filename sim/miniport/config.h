// The board and the system that a simulated miniport finds when it starts.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "platform/adapter_info.h"
#include "platform/miniport.h"
#include "platform/miniport_heads.h"

namespace sim {

enum class RegistryProfile {
    Installed,  // as the set-up program leaves it: bus mastering, AGP, device bitmaps and 3-D are on
    Empty,      // turns every feature off
};

struct MiniportConfig {
    RegistryProfile registry = RegistryProfile::Installed;

    // Each size is offered at all five depths and at each rate, as far as memory and bandwidth reach.
    // Head 0 also offers the desktops that merging two of these pictures makes.
    std::vector<SIZEL> sizes = {{320, 240},  {400, 300},   {640, 480},  {800, 600},
                                {1024, 768}, {1280, 1024}, {1600, 1200}};
    std::vector<BYTE> refreshRates = {60, 75, 85};
    SIZEL secondPipeLimit = {1280, 1024};
    ULONG dacBits = 8;
    ULONG addressing = addressing::kLinearDestinations | addressing::kLinearSources;

    // Head 0 gets the video memory below head 1's. Unless set, each has half.
    std::optional<ULONG> secondHeadMemory{};
    ULONG bandwidth = 2000;  // MB/s for both heads; half is kept for head 1

    // What each pipe holds besides itself. Two usages that hold the same resource conflict.
    std::array<ULONG, kHeadCount> pipeResources = {0, layout::kSecondCrtc | layout::kSecondOutput};

    // A layout for which this is true neither validates, nor is listed, nor can be set.
    std::function<bool(const HeadModeRecord&, const HeadLayout&)> refusesLayout{};

    std::array<std::vector<UsageType>, kHeadCount> defaultUsages = {
        {{UsageType::Standard}, {UsageType::Standard}}};
    bool tvAttached = false;
    ULONG cursorType = cursor_type::kVideoMemory;

    bool busMaster = true;
    bool vsyncIrq = true;
    ULONG busMemory = bus_memory::kPci | bus_memory::kAgp;
    ULONG chipset = 0;  // chipset:: bits
    ULONG caps = 0;     // info_caps:: bits
};

}  // namespace sim
