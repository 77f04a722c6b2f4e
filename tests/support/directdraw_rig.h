// The fixture of the DirectDraw tests: a rig with one head enabled and the runtime on it.
//
//     DirectDrawRig rig{{}, SmallMode(16)};
//     auto surface = rig.Create({.size = {32, 32}});
#pragma once

#include <functional>

#include "sim/runtime/direct_draw.h"
#include "tests/support/rig.h"

class DirectDrawRig : public Rig {
public:
    // `prepare` runs before the head is enabled, which is when the registry is read.
    explicit DirectDrawRig(const RigConfig& config = {}, const sim::Mode& mode = SmallMode(), int head = 0,
                           const std::function<void(Rig&)>& prepare = nullptr);

    sim::SurfaceChain Create(const sim::SurfaceRequest& request) { return directDraw.Create(request); }

    sim::DirectDraw directDraw;
};

// As `prepare`: sets one registry value.
std::function<void(Rig&)> WithOption(const char16_t* name, ULONG value = 1);
