// The values in the drawing registers. A register that packs two others is stored in those two.
#pragma once

#include <array>
#include <cstdint>

#include "chip/packet.h"

namespace sim {

class DrawingRegisters {
public:
    DrawingRegisters();

    // Faults on a register that the model does not know.
    void Store(Reg reg, std::uint32_t value);

    std::uint32_t operator[](Reg reg) const { return values_[IndexOfRegister(reg)]; }
    std::int32_t Signed(Reg reg) const { return (*this)[reg]; }
    int Coordinate(Reg reg) const { return static_cast<std::int16_t>((*this)[reg]); }
    int Length() const { return static_cast<std::uint16_t>((*this)[Reg::Length]); }
    bool ControlHas(std::uint32_t flags) const { return ((*this)[Reg::DrawControl] & flags) == flags; }

private:
    void StoreHalves(Reg high, Reg low, std::uint32_t value);

    std::array<std::uint32_t, 2 * packet_index::kBankRegisters> values_{};
};

}  // namespace sim
