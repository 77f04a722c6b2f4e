// The setup engine: it gathers screen vertices into primitives, and holds the program that sets them up.
// The model runs no such program, but faults unless an undamaged one for the primitive was started.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "chip/hw_vertex.h"
#include "chip/setup_programs.h"
#include "sim/chip/drawing_registers.h"
#include "sim/chip/memory.h"

namespace sim {

class SetupUnit {
public:
    SetupUnit(const DrawingRegisters& registers, const ChipMemory& memory)
        : registers_{registers}, memory_{memory} {}

    // A program that is not fetched comes through both windows.
    void BeginLoad() { loaded_ = {}; }
    void Load(int window, std::uint32_t dword) { loaded_[window].push_back(dword); }

    // Takes a value of Reg::SetupProgram.
    void Control(std::uint32_t value);

    // Returns the vertices of the primitive that the dword completes, if it does.
    std::span<const HwVertex> Take(std::uint32_t dword);
    bool InsidePrimitive() const { return dwordsTaken_ != 0; }

    void CheckProgramFor(std::size_t vertices) const;
    bool MakesSprites() const;

private:
    std::size_t VerticesInSlot() const;

    const DrawingRegisters& registers_;
    const ChipMemory& memory_;
    std::array<std::vector<std::uint32_t>, 2> loaded_;
    std::optional<SetupProgramHeader> running_;
    std::array<HwVertex, 3> slot_{};
    std::size_t dwordsTaken_ = 0;
};

}  // namespace sim
