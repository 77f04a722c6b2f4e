// An image load in progress: it takes its data a dword at a time and draws each line once that is complete.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/chip/operations.h"

namespace sim {

// The registers must stay as they are until the load is done.
class ImageLoad {
public:
    ImageLoad(const DrawingRegisters& registers, const ChipMemory& memory, TextureTable& table);

    std::size_t DwordsWanted() const { return (area_.lines - linesDone_) * line_.size() - dwordsInLine_; }
    void Take(std::uint32_t dword);

private:
    void PlanPixels();
    void PlanTable();
    void DrawLine() const;

    const DrawingRegisters& registers_;
    TextureTable& table_;
    const bool fillsTable_;
    const Target target_;
    Area area_;
    std::vector<std::uint32_t> line_;
    std::size_t dwordsInLine_ = 0;
    int linesDone_ = 0;
};

}  // namespace sim
