// The drawing engine: it takes register writes, and carries out the operation that one of them starts.
#pragma once

#include <cstdint>
#include <optional>

#include "chip/chip_type.h"
#include "sim/chip/image_load.h"
#include "sim/chip/rasterizer.h"

namespace sim {

class DrawingEngine {
public:
    DrawingEngine(const ChipMemory& memory, ChipType chip) : memory_{memory}, chip_{chip} {}

    // Image data comes as Reg::ImageData0.
    void Write(Reg reg, std::uint32_t value);

    // See Rasterize.
    void DrawPrimitive(std::span<const HwVertex> vertices);

    bool WantsImageData() const { return load_.has_value(); }

private:
    void TakeImageData(std::uint32_t dword);
    void StartOperation();
    void StartImageLoad();

    const ChipMemory& memory_;
    const ChipType chip_;
    DrawingRegisters registers_;
    TextureTable table_{};
    std::optional<ImageLoad> load_;
};

}  // namespace sim
