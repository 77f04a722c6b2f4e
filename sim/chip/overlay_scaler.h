// The overlay scaler: it lays a scaled window of a video surface over the first controller's picture,
// where the picture shows the key colour. It samples the nearest source pixel; it does not filter.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "chip/overlay.h"
#include "sim/chip/crtc.h"
#include "sim/picture.h"

namespace sim {

struct OverlayKey {
    bool on = false;
    std::array<std::uint8_t, 3> color{};  // red, green, blue: fields of the stored pixel
    std::array<std::uint8_t, 3> mask{};
};

class OverlayScaler {
public:
    OverlayScaler(const Clock& clock, const Crtc& crtc, std::span<const std::uint8_t> videoMemory)
        : clock_{clock}, crtc_{crtc}, videoMemory_{videoMemory} {}

    static bool IsOwnRegister(Reg reg);
    std::uint32_t Read(Reg reg) const;
    void Write(Reg reg, std::uint32_t value);

    // The set of plane addresses that the scaler reads; a new one is taken in the vertical blank.
    std::uint32_t ShownSet() const;

    void DrawOver(Picture& picture, const OverlayKey& key) const;

private:
    std::uint32_t& At(Reg reg) { return registers_[Index(reg)]; }
    std::uint32_t At(Reg reg) const { return registers_[Index(reg)]; }
    static std::uint32_t Index(Reg reg);
    std::uint32_t SourceColor(std::uint32_t set, std::uint32_t x, std::uint32_t y) const;
    std::uint8_t Byte(std::uint32_t address) const;
    std::uint32_t Pixel(std::uint32_t address, int bytes) const;

    const Clock& clock_;
    const Crtc& crtc_;
    const std::span<const std::uint8_t> videoMemory_;
    std::array<std::uint32_t, 0x100 / 4> registers_{};
    std::uint32_t shownSet_ = 0;
    std::uint32_t pendingSet_ = 0;
    std::uint64_t setLatchesAt_ = 0;
};

}  // namespace sim
