// The stand-in for the graphics engine: it owns whatever the driver asks its services for, and
// passes I/O controls on to the miniport. The services find it by Current(), so one is alive at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "sim/environment.h"

namespace sim {

struct EngineObjects;

struct FailedControl {
    DWORD code;
    std::vector<BYTE> input;
};

class Engine {
public:
    // The input is a copy, so it never overlaps the output. The result is NO_ERROR or an error code.
    using IoControl = std::function<DWORD(HANDLE device, DWORD code, std::span<const BYTE> in,
                                          std::span<BYTE> out, DWORD& returned)>;

    // What a pool block holds when it was not asked for zero-filled.
    static constexpr BYTE kPoison = 0xCD;

    explicit Engine(Environment& environment, int processorCount = 1);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& Current();

    void ConnectMiniport(IoControl miniport) { miniport_ = std::move(miniport); }
    void SetProcessorCount(int count) { processorCount_ = count; }
    int ProcessorCount() const { return processorCount_; }

    // One line for each thing that the driver has taken and not given back, sorted; empty when there is none.
    std::string LiveObjects() const;
    int LivePoolBlocks() const;
    // Ranges that EngSecureMem secured and EngUnsecureMem has yet to release.
    int LiveSecuredRanges() const;
    std::uint64_t LivePoolBytes() const;

    // The I/O controls that the plan of failures has kept from the miniport.
    std::vector<FailedControl>& FailedControls() { return failedControls_; }

    // Tells the driver of a change (WOC_ flags) to a window that it tracks. WOC_DELETE ends the tracking.
    void ChangeWindow(HWND window, FLONG change);
    void DeleteWindowsOn(const SURFOBJ& screen);

    // For the services.
    Environment& Surroundings() { return environment_; }
    EngineObjects& Objects() { return *objects_; }
    const IoControl& Miniport() const { return miniport_; }
    bool RefusesStep() { return environment_.failures.NextStepFails(); }
    bool RefusesAllocation();

private:
    Environment& environment_;
    int processorCount_;
    IoControl miniport_;
    std::vector<FailedControl> failedControls_;
    std::unique_ptr<EngineObjects> objects_;
};

}  // namespace sim
