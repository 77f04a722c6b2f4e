// The drawing engine: it takes register writes, and carries out the operation that one of them starts.
#pragma once

#include <cstdint>
#include <optional>

#include "chip/chip_type.h"
#include "sim/chip/image_load.h"
#include "sim/chip/pixel_pipeline.h"
#include "sim/chip/setup_unit.h"
#include "sim/chip/trace.h"

namespace sim {

// No register: where the dwords of set-up vertices go, from a list or from the stream port.
constexpr Reg kVertexData{sizeof(std::uint32_t)};

class DrawingEngine {
public:
    DrawingEngine(const ChipMemory& memory, ChipType chip, std::optional<ChipTrace>& trace)
        : memory_{memory}, chip_{chip}, trace_{trace} {}

    // Image data comes as Reg::ImageData0, and set-up vertices as kVertexData.
    void Write(Reg reg, std::uint32_t value);

    // See Rasterize. A setup program for that kind of primitive must be running.
    void DrawPrimitive(std::span<const HwVertex> vertices);

    SetupUnit& Setup() { return setup_; }
    bool WantsImageData() const { return load_.has_value(); }

private:
    void TakeImageData(std::uint32_t dword);
    void TakeVertexData(std::uint32_t dword);
    void StartOperation();
    void StartImageLoad();

    const ChipMemory& memory_;
    const ChipType chip_;
    std::optional<ChipTrace>& trace_;
    DrawingRegisters registers_;
    SetupUnit setup_{registers_, memory_};
    TextureTable table_{};
    std::optional<ImageLoad> load_;
    std::optional<PixelPipeline> pipeline_;  // kept from one primitive to the next
};

}  // namespace sim
