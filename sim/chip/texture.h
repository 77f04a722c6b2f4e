// One level of a texture: its formats, its colour key and its filter.
#pragma once

#include <array>
#include <cstdint>

#include "chip/texture.h"
#include "sim/chip/color.h"
#include "sim/chip/drawing_registers.h"
#include "sim/chip/memory.h"

namespace sim {

// The colours of the two index formats, as 5-6-5.
using TextureTable = std::array<std::uint16_t, 256>;

// How a column or a row is brought into a texture: it is masked, and then clamped.
struct TextureExtent {
    static constexpr int kNoWrap = -1;

    int last;
    int mask = kNoWrap;

    int Place(int index) const { return std::clamp(index & mask, 0, last); }
};

struct TextureLayout {
    std::uint32_t origin;
    int pitch;  // in texels
    TextureExtent columns;
    TextureExtent rows;
};

// Fields of Reg::TextureControl, Reg::TextureWidth or Reg::TextureHeight, and Reg::TextureFilter.
int PitchOf(std::uint32_t control);
int LastTexelOf(std::uint32_t size);
bool IsBilinear(std::uint32_t filter);
bool IsAveraging(std::uint32_t filter);

class Texture {
public:
    // Positions are in texels with this many bits of fraction.
    static constexpr int kFractionBits = 8;

    Texture(const DrawingRegisters& registers, int unit, const TextureLayout& layout,
            const ChipMemory& memory, const TextureTable& table);

    int TexelBits() const { return texelBits_; }

    // The bits stored for the texel that holds the position.
    std::uint32_t TexelAt(int u, int v) const {
        return Load(layout_.columns.Place(u >> kFractionBits), layout_.rows.Place(v >> kFractionBits));
    }
    bool HasKey() const { return (key_ & ~keyMask_) == 0; }
    bool IsKeyedOut(std::uint32_t texel) const { return (texel & keyMask_) == key_; }

    // Filtering mixes that texel with its right and lower neighbours.
    Argb ColorAt(int u, int v, bool filtered) const;

    // The mean of that texel and its right and lower neighbours, each channel rounded.
    Argb AverageAt(int u, int v) const;

private:
    std::uint32_t Load(int column, int row) const;
    Argb Decode(int column, int row) const;
    Argb DecodeYuv(int column, int row, int lumaShift) const;
    Argb ColorAlongRow(int u, int row) const;

    const Region region_;
    const TextureTable& table_;
    const TextureLayout layout_;
    const TextureFormat format_;
    const int texelBits_;
    const std::uint32_t key_;
    const std::uint32_t keyMask_;
};

// The fraction has Texture::kFractionBits.
Argb MixTexels(Argb from, Argb to, int fraction);

}  // namespace sim
