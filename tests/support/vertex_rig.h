// The vertex engine's processor on its own, with some program memory: for running words directly.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sim/chip/vertex_processor.h"

// The code of a shader whose first program copies the position, and whose second copies one more input.
std::vector<std::uint32_t> CopyingShader(std::uint32_t input, std::uint32_t output, bool runSecond = true);

class VertexRig {
public:
    VertexRig();

    // Returns the bus address of the copy.
    std::uint32_t Place(std::span<const std::uint32_t> words);

    // Adds the stop word.
    void Run(std::vector<std::uint32_t> words);

    // Runs a compiled shader's code on the first banks of inputs, as the resident stage program calls it.
    // The outputs are left as the shader wrote them.
    void RunShader(std::span<const std::uint32_t> code, int vertices = 3);

    sim::Bus bus;
    sim::VertexProcessor processor{bus};

private:
    std::vector<std::uint32_t> memory_;
    std::size_t wordsUsed_ = 0;
};
