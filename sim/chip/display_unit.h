// The chip's display side: both controllers, the first one's indexed registers, and the hardware cursor.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "chip/crtc.h"
#include "sim/chip/crtc.h"
#include "sim/chip/hardware_cursor.h"
#include "sim/chip/overlay_scaler.h"

namespace sim {

class DisplayUnit {
public:
    DisplayUnit(const Clock& clock, std::span<const std::uint8_t> videoMemory);

    Crtc& Controller(int crtc) { return crtcs_.at(crtc); }
    OverlayScaler& Overlay() { return overlay_; }

    // Nothing, or false, when the register is none of the display's.
    std::optional<std::uint8_t> Read(ByteReg reg) const;
    bool Write(ByteReg reg, std::uint8_t value);

    std::uint8_t Read(CrtcReg reg) const { return Bank(reg.bank).values[reg.jIndex]; }
    void Write(CrtcReg reg, std::uint8_t value);

    // When a vertical blank next begins or ends, on either controller.
    std::uint64_t NextEdgeAt() const;

    Picture ScanOut(int crtc) const;

private:
    struct IndexedBank {
        std::uint8_t index = 0;
        std::array<std::uint8_t, 256> values{};
    };

    const IndexedBank& Bank(CrtcBank bank) const {
        return bank == CrtcBank::Standard ? standard_ : extension_;
    }
    std::uint32_t IndexedStart() const;

    const std::span<const std::uint8_t> videoMemory_;
    std::array<Crtc, kCrtcs> crtcs_;
    IndexedBank standard_;
    IndexedBank extension_;
    HardwareCursor cursor_;
    OverlayScaler overlay_;
};

}  // namespace sim
