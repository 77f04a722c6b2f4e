// The DAC's registers, and the hardware cursor that it lays over the first controller's picture.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "chip/cursor.h"
#include "sim/chip/overlay_scaler.h"
#include "sim/picture.h"

namespace sim {

class HardwareCursor {
public:
    explicit HardwareCursor(std::span<const std::uint8_t> videoMemory) : videoMemory_{videoMemory} {}

    std::uint8_t ReadSelected() const { return indexed_[index_]; }

    // False when the register is none of the DAC's.
    bool Write(ByteReg reg, std::uint8_t value);

    void DrawOver(Picture& picture) const;

    // The overlay's colour key, which the DAC keeps too.
    OverlayKey Key() const;

private:
    // What one cursor pixel makes of the screen's.
    struct Effect {
        bool keepsScreen;
        std::uint32_t flips;
    };

    std::uint8_t Indexed(DacReg reg) const { return indexed_[static_cast<std::uint8_t>(reg)]; }
    void WriteSelected(std::uint8_t value);
    void WriteImageByte(std::uint8_t value);
    std::uint8_t Mode() const;
    int Coordinate(int low, int high) const;
    std::uint32_t Color(std::uint32_t index) const;
    template <typename Row>
    Row ImageRow(int y) const;

    Effect EffectAt(int x, int y) const;
    Effect DacImageEffect(int x, int y) const;
    Effect MonoImageEffect(int x, int y) const;
    Effect ColorImageEffect(int x, int y) const;

    const std::span<const std::uint8_t> videoMemory_;
    std::uint8_t index_ = 0;
    std::array<std::uint8_t, 256> indexed_{};
    std::uint8_t xLow_ = 0, xHigh_ = 0, yLow_ = 0, yHigh_ = 0;
    std::array<std::uint8_t, 2 * cursor::kDacPlaneBytes> image_{};
    bool imageInDac_ =
        false;  // the DAC's own memory was written more recently than an address in video memory
    std::uint32_t imageAddress_ = 0;  // within the selected quarter
};

}  // namespace sim
