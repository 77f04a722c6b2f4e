// The vertex engine's front: it takes the dwords of its lists, loads the state that their packets carry,
// and assembles their runs into primitives, for each of which the processor runs the driver's program.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "chip/vertex_packets.h"
#include "sim/chip/trace.h"
#include "sim/chip/vertex_clipper.h"
#include "sim/chip/vertex_processor.h"

namespace sim {

class VertexEngine {
public:
    VertexEngine(const Bus& bus, DrawingEngine& engine, std::optional<ChipTrace>& trace)
        : bus_{bus}, engine_{engine}, trace_{trace}, processor_{bus} {}

    void Take(std::uint32_t dword);
    bool BetweenPackets() const { return !header_; }

private:
    using Dwords = std::span<const std::uint32_t>;

    void CarryOut();
    void LoadState(VePacket packet);
    void LoadConstants();
    void LoadControlWords();
    void LoadClipRange();
    void LoadSetupRegisters(std::uint32_t first, Dwords words);
    void Require(bool wellFormed) const;

    void DrawRun(VePrimitive primitive);
    bool IsClosingPrimitive(VePrimitive primitive) const;
    std::uint32_t VertexDwords() const;
    Dwords VertexOfRun(std::size_t index) const;
    void DrawPrimitive(std::initializer_list<std::size_t> indices);
    TransformedVertex Result(int bank);

    const Bus& bus_;
    DrawingEngine& engine_;
    std::optional<ChipTrace>& trace_;
    VertexProcessor processor_;

    std::optional<std::uint32_t> header_;
    std::vector<std::uint32_t> data_;
    bool afterAddressRun_ = false;

    std::array<std::uint32_t, ve_control::kCount> control_{};
    ClipState clipState_{};
};

}  // namespace sim
