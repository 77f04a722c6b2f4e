/*
 * Maps the rig's memory onto the simulated bus and turns word lists into memory contents and
 * register writes. The constructor points the fetch address, 0x1E58, at kBuffer, so Send need only
 * append at `end` and write the new end to 0x1E5C.
 */
#include "tests/sim/chip_rig.h"

#include <algorithm>
#include <cstring>

ChipRig::ChipRig() : chip{environment, {}} {
    environment.bus.Map(kBuffer, {reinterpret_cast<std::uint8_t*>(memory.data()), sizeof memory});
    chip.ConnectFenceWord(&fenceWord);
    Write(0x1E58, kBuffer);
}

std::uint32_t ChipRig::Place(std::uint32_t address, const Words& words) {
    std::ranges::copy(words, &memory[(address - kBuffer) / 4]);
    return address + 4 * words.size();
}

void ChipRig::Send(const Words& words) {
    end = Place(end, words);
    Write(0x1E5C, end);
}

void ChipRig::SetPixels(std::uint32_t address, int bytes, const Words& pixels) {
    for (const std::uint32_t pixel : pixels) {
        std::memcpy(&chip.VideoMemory()[address], &pixel, bytes);
        address += bytes;
    }
}

Words ChipRig::Pixels(std::uint32_t address, int bytes, int count) const {
    Words pixels(count);
    // The words start at zero, so pixels narrower than four bytes come back zero-extended.
    for (int i = 0; i < count; ++i) std::memcpy(&pixels[i], &chip.VideoMemory()[address + i * bytes], bytes);
    return pixels;
}
