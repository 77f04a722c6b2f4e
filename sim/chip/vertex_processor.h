// The vertex engine's processor: it runs microcode from bus memory. It decodes the words by its own
// tables, not by the driver's encoder, so that a wrong encoding cannot cancel out.
#pragma once

#include <array>
#include <cstdint>

#include "sim/bus.h"
#include "sim/chip/transformed_vertex.h"

namespace sim {

class VertexProcessor {
public:
    static constexpr std::uint32_t kLocations = 512;
    static constexpr std::uint32_t kBankLocations = 128;
    static constexpr std::uint32_t kRegisters = 32;

    explicit VertexProcessor(const Bus& bus);

    // Runs up to the stop word. Faults on an unknown word, a trap, and a program that does not end.
    void Run(std::uint32_t address);

    Vector4& Input(int vertex, std::uint32_t location) {
        return files_[0][vertex * kBankLocations + location];
    }
    Vector4& Output(int vertex, std::uint32_t location) {
        return files_[1][vertex * kBankLocations + location];
    }
    Vector4& Constant(std::uint32_t location) { return files_[2][location]; }

    // A register that holds one value has it in every lane.
    Vector4& VectorRegister(std::uint32_t number) { return vectors_[number]; }
    std::uint32_t& IntegerRegister(std::uint32_t number) { return integers_[number]; }

    // Register 2i is word A of slot i, and 2i + 1 its word B.
    void LoadSetupRegister(std::uint32_t number, std::uint32_t value);

private:
    class Execution;

    struct Slot {
        std::uint32_t words[2] = {~0u, 0};
        std::uint32_t accesses = 0;
    };

    const Bus& bus_;
    std::array<Vector4, kLocations> files_[3]{};
    std::array<Vector4, kRegisters> vectors_{};
    std::array<std::uint32_t, kRegisters> integers_{};
    std::array<Slot, kRegisters / 2> slots_{};
    bool flag_ = false;
};

}  // namespace sim
