/*
 * Keeps the one running engine, which the services reach through Current, and reports on what the
 * driver still holds. The objects live in tables inside EngineObjects: the services add and remove
 * them, while the functions here count them, describe them or pass window changes to the driver's
 * callbacks. An engine must exist before a service is called.
 */
#include "sim/engine/engine.h"

#include <algorithm>
#include <vector>

#include "sim/driver_stack.h"
#include "sim/engine/objects.h"
#include "sim/fault.h"

namespace sim {
namespace {

Engine* current = nullptr;

std::string Details(const PoolBlock& block) {
    // The tag is a number whose bytes, in memory order, are its characters. It has no terminator,
    // so the length is given.
    const std::string tag{reinterpret_cast<const char*>(&block.tag), sizeof block.tag};
    return " '" + tag + "' of " + std::to_string(block.size) + " bytes";
}

std::string Details(const Surface& surface) {
    return " of " + std::to_string(surface.sizlBitmap.cx) + " x " + std::to_string(surface.sizlBitmap.cy) +
           (surface.locks > 0 ? ", locked" : "");
}

std::string Details(const Semaphore& semaphore) {
    return semaphore.depth > 0 ? ", held" : "";
}

// Taken for kinds of object that have no overload of their own above; their line is just the kind.
std::string Details(const auto&) {
    return {};
}

template <typename... Tables>
std::string Describe(const Tables&... tables) {
    std::vector<std::string> lines;
    const auto list = [&](const auto& table) {
        for (const auto* object : table.All()) lines.push_back(table.Kind() + Details(*object) + '\n');
    };
    (list(tables), ...);
    // Sorting makes the text independent of the order in which the tables list their objects, so
    // two reports can be compared.
    std::ranges::sort(lines);

    std::string text;
    for (const std::string& line : lines) text += line;
    return text;
}

}  // namespace

Engine::Engine(Environment& environment, int processorCount)
    : environment_{environment},
      processorCount_{processorCount},
      objects_{std::make_unique<EngineObjects>()} {
    if (current) Fault("a second graphics engine");
    current = this;
}

Engine::~Engine() {
    current = nullptr;
}

Engine& Engine::Current() {
    if (!current) Fault("a service was called while no graphics engine runs");
    return *current;
}

std::string Engine::LiveObjects() const {
    const EngineObjects& all = *objects_;
    return Describe(all.pool, all.semaphores, all.eventMappings, all.securedRanges, all.floatingPointStates,
                    all.surfaces, all.palettes, all.clips, all.windows);
}

int Engine::LivePoolBlocks() const {
    return objects_->pool.All().size();
}

int Engine::LiveSecuredRanges() const {
    return objects_->securedRanges.All().size();
}

std::uint64_t Engine::LivePoolBytes() const {
    std::uint64_t cBytes = 0;
    for (const PoolBlock* block : objects_->pool.All()) cBytes += block->size;
    return cBytes;
}

void Engine::ChangeWindow(HWND window, FLONG change) {
    for (TrackedWindow* tracked : objects_->windows.All()) {
        if (tracked->window != window) continue;
        // The callback comes before the removal, because it is handed the tracked window and has
        // to find it still there.
        CallDriver(tracked->onChange, tracked, change);
        if (change & WOC_DELETE) objects_->windows.Remove(tracked);
    }
}

void Engine::DeleteWindowsOn(const SURFOBJ& screen) {
    for (const TrackedWindow* tracked : objects_->windows.All()) {
        if (tracked->psoOwner == &screen) ChangeWindow(tracked->window, WOC_DELETE);
    }
}

bool Engine::RefusesAllocation() {
    // Counted before the decision, so refused requests are included.
    ++environment_.counters.allocations;
    return RefusesStep();
}

}  // namespace sim
