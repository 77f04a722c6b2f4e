// Scenes: short clients of the driver that draw something worth looking at. A new one is a file in this
// folder and a row in scene.cpp; the demo and the tests find it there.
#pragma once

#include <array>
#include <span>

#include "sim/engine/display.h"
#include "sim/loader/driver_image.h"
#include "sim/machine.h"
#include "sim/picture.h"

namespace sim {

using Monitors = std::array<Picture, kHeadCount>;

struct Scene {
    const char* name;
    const char* summary;
    Monitors (*play)(Machine& machine, Driver& driver);

    // By how much a colour channel may differ between the two builds, whose floating point rounds
    // differently. It is 0 for every 2-D scene.
    int tolerance;
};

struct SceneResult {
    Monitors monitors;
    Counters counters;
};

std::span<const Scene> Scenes();

// Plays the scene on a new machine. Throws std::runtime_error when the driver refuses a step.
SceneResult RunScene(const Scene& scene, const DriverImage& image);

// For the scenes themselves: a step that must succeed, and what shows once the chip has caught up.
void Expect(bool succeeded, const char* step);
Monitors Photograph(Machine& machine);

}  // namespace sim
