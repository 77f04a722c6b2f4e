// The values in the drawing registers. A register that packs two others is stored in those two. The texture
// registers exist twice: plain indexing gives those of unit 0.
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
    std::uint32_t OfUnit(int unit, Reg reg) const {
        return (unit ? ofUnit1_ : values_)[IndexOfRegister(reg)];
    }
    std::int32_t Signed(Reg reg) const { return (*this)[reg]; }
    int Coordinate(Reg reg) const { return static_cast<std::int16_t>((*this)[reg]); }
    int Length() const { return static_cast<std::uint16_t>((*this)[Reg::Length]); }
    bool ControlHas(std::uint32_t flags) const { return ((*this)[Reg::DrawControl] & flags) == flags; }

private:
    void StoreHalves(Reg high, Reg low, std::uint32_t value);

    using Values = std::array<std::uint32_t, 2 * packet_index::kBankRegisters>;
    Values values_{};
    Values ofUnit1_{};  // the texture registers only
};

}  // namespace sim
