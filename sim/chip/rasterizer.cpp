#include "sim/chip/rasterizer.h"

#include "sim/fault.h"

namespace sim {

// TODO: draw the primitive.
void Rasterize(std::span<const HwVertex>, const DrawingRegisters&, const ChipMemory&, const TextureTable&) {
    Fault("set-up primitives are not drawn yet");
}

}  // namespace sim
