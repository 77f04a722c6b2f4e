// The depth and stencil tests, and the buffer that they work on.
#pragma once

#include <cstdint>

#include "chip/pixel_tests.h"
#include "sim/chip/target.h"

namespace sim {

constexpr bool Passes(Comparison comparison, std::uint32_t value, std::uint32_t against) {
    switch (comparison) {
        case Comparison::Always: return true;
        case Comparison::Never: return false;
        case Comparison::Equal: return value == against;
        case Comparison::NotEqual: return value != against;
        case Comparison::Less: return value < against;
        case Comparison::LessEqual: return value <= against;
        case Comparison::Greater: return value > against;
        default: return value >= against;
    }
}

class DepthBuffer {
public:
    // What the tests make of a pixel. Nothing is stored yet, for the pixel may still be keyed out.
    struct Verdict {
        bool draws = true;
        bool changesCell = false;
        std::uint32_t cell = 0;
    };

    // Whether the registers ask for a test or a write. If not, the origin may be anything.
    static bool IsInUse(const DrawingRegisters& registers);

    DepthBuffer(const DrawingRegisters& registers, const ChipMemory& memory);

    int CellBytes() const { return layout_.bytes; }
    std::uint8_t* Cells(int y, const Span& span) const;

    // The depth is a fraction of 32 bits.
    Verdict Test(const std::uint8_t* cell, std::uint32_t depth) const;
    void Store(std::uint8_t* cell, const Verdict& verdict) const;

private:
    struct Layout {
        int bytes;
        std::uint32_t stencilBits;  // the depth has the bits above them
    };

    static Layout LayoutOf(const DrawingRegisters& registers);
    std::uint32_t WithStencil(std::uint32_t cell, CodeField<StencilAction> action) const;
    std::uint32_t StencilAfter(StencilAction action, std::uint32_t stencil) const;

    const ChipMemory& memory_;
    const Region region_;
    const int pitch_;
    const Layout layout_;
    const Comparison depthTest_;
    const bool writesDepth_;
    const std::uint32_t stencilOperation_;
    const std::uint32_t reference_;
    const std::uint32_t readMask_;
    const std::uint32_t writeMask_;
};

}  // namespace sim
