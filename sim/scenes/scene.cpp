/*
 * Holds the table of scenes and plays one of them from start to photograph. RunScene builds a
 * machine and a driver for that one run and calls the function in the scene's row, which can check
 * its steps through Expect and take its pictures from Photograph. A refused step leaves as an
 * exception, so a result exists only for a scene that played to its end.
 */
#include "sim/scenes/scene.h"

#include <stdexcept>
#include <string>

namespace sim {

// Each function must match the type of Scene::play, and its definition must stay outside its
// file's unnamed namespace, or the table's reference to it does not link.
Monitors PlayDesktop(Machine& machine, Driver& driver);
Monitors PlayGdi(Machine& machine, Driver& driver);
Monitors PlayFlip(Machine& machine, Driver& driver);
Monitors PlaySoft3d(Machine& machine, Driver& driver);
Monitors PlayTnl(Machine& machine, Driver& driver);
Monitors PlayHostShader(Machine& machine, Driver& driver);
Monitors PlayShader(Machine& machine, Driver& driver);
Monitors PlayOpenGl(Machine& machine, Driver& driver);
Monitors PlayClone(Machine& machine, Driver& driver);
Monitors PlayMerge(Machine& machine, Driver& driver);
Monitors PlayZoom(Machine& machine, Driver& driver);
Monitors PlayOverlay(Machine& machine, Driver& driver);
Monitors PlayMultipass(Machine& machine, Driver& driver);
Monitors PlayAntiAlias(Machine& machine, Driver& driver);
Monitors PlayTv(Machine& machine, Driver& driver);

// The span refers to a static array, so it stays valid after the call. The number that ends a row
// is its tolerance: 1 for the Direct3D scenes, 0 for the others.
std::span<const Scene> Scenes() {
    static constexpr Scene kScenes[] = {
        {"desktop", "both heads in different modes, each with a test card", PlayDesktop, 0},
        {"gdi", "overlapping windows, in full colour and dithered", PlayGdi, 0},
        {"flip", "DirectDraw: keyed sprites over a stretched background, triple-buffered", PlayFlip, 0},
        {"soft3d",
         "Direct3D on the host: lit, textured, fogged land with a cut globe, glass, lines and points",
         PlaySoft3d, 1},
        {"tnl",
         "Direct3D on the vertex engine: land from a vertex buffer under three kinds of light, a bent arm, a "
         "mirror ball and a cage of lines",
         PlayTnl, 1},
        {"hostshader",
         "Direct3D 8 with a vertex shader on the host: a flag that waves in the light, from a vertex buffer",
         PlayHostShader, 1},
        {"shader",
         "Direct3D 8 with a vertex shader for the vertex engine: tentacles skinned over a palette of bones "
         "through the address register, and lit",
         PlayShader, 1},
        {"opengl",
         "the OpenGL client draws a window of hues through its own stream on head 0; head 1 has its own "
         "desktop",
         PlayOpenGl, 0},
        {"clone", "a configuration tool clones the first desktop onto the second monitor", PlayClone, 0},
        {"merge", "a configuration tool merges both monitors into one desktop, side by side", PlayMerge, 0},
        {"zoom",
         "a configuration tool zooms a rectangle of the first desktop onto the second monitor, and the "
         "pointer pans it",
         PlayZoom, 0},
        {"overlay", "video colour bars scaled into a keyed window, partly covered by another", PlayOverlay,
         0},
        {"multipass",
         "Direct3D with three texture stages in two passes: mosaic panels of a palettised texture, each "
         "under a "
         "light map and with grain",
         PlayMultipass, 1},
        {"antialias",
         "Direct3D with full-scene anti-aliasing: the same pinwheel of wedges and lines without it and with "
         "it",
         PlayAntiAlias, 1},
        {"tv", "moving colour bars flipped in a keyed window, and shown full-screen on the TV in their shape",
         PlayTv, 0},
    };
    return kScenes;
}

SceneResult RunScene(const Scene& scene, const DriverImage& image) {
    // Declared before the driver so that it outlives it: locals are destroyed in reverse order.
    Machine machine;
    Driver driver{image.EntryPoint()};
    Expect(driver.IsEnabled(), "start");
    // A braced list is evaluated from left to right, so the scene has played in full before the
    // counters are read. They go into the result by value, as the machine ends with this function.
    return {scene.play(machine, driver), machine.counters};
}

// The step completes the message, so it is worded as a verb phrase: a false "enable head 0" throws
// "the driver failed to enable head 0".
void Expect(bool succeeded, const char* step) {
    if (!succeeded) throw std::runtime_error{std::string{"the driver failed to "} + step};
}

Monitors Photograph(Machine& machine) {
    // Scanning out before the chip is idle could miss drawing that is still under way. Both heads
    // are read even if the scene enabled just one, as PlayOverlay does.
    machine.chip.RunUntilIdle();
    return {machine.chip.ScanOut(0), machine.chip.ScanOut(1)};
}

}  // namespace sim
