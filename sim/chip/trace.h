// A record of what the chip was given, for tests that check the words themselves.
#pragma once

#include <cstdint>
#include <vector>

#include "chip/hw_vertex.h"
#include "chip/registers.h"
#include "sim/chip/transformed_vertex.h"

namespace sim {

struct RegisterWrite {
    Reg reg;
    std::uint32_t value;

    bool operator==(const RegisterWrite&) const = default;
};

// A packet or a run that the vertex engine carried out, and the first dword behind its header (0 if none).
struct VertexPacket {
    std::uint32_t header;
    std::uint32_t first;

    bool operator==(const VertexPacket&) const = default;
};

struct ChipTrace {
    // What reached the drawing registers, by whatever way. Padding, vertices, traps and the calls of
    // secondary lists are left out, a load's data shows as writes to Reg::ImageData0, and Start(Reg::Pad)
    // takes 0.
    std::vector<RegisterWrite> drawing;
    // Every dword fetched from the bus or written to the stream port, in the order taken in.
    std::vector<std::uint32_t> fetched;
    // Every write to the register window, of any size.
    std::vector<RegisterWrite> direct;
    // The vertices of each point, line and triangle that reached the setup engine, by whatever way.
    std::vector<std::vector<HwVertex>> primitives;
    // The vertices of each primitive as the vertex engine's program left them, before clipping and culling.
    std::vector<std::vector<TransformedVertex>> transformed;
    // Everything that the vertex engine took, in order, the closing primitives of address runs included.
    std::vector<VertexPacket> vertexPackets;
};

}  // namespace sim
