// A texture as the texture registers describe it: its formats, its colour key and its filters.
#pragma once

#include <array>
#include <cstdint>

#include "chip/texture.h"
#include "sim/chip/color.h"
#include "sim/chip/drawing_registers.h"
#include "sim/chip/memory.h"

namespace sim {

// The colours of TextureFormat::TableIndex, as 5-6-5.
using TextureTable = std::array<std::uint16_t, 256>;

class Texture {
public:
    // Positions are in texels with this many bits of fraction, and are clamped to the texture.
    static constexpr int kFractionBits = 4;

    Texture(const DrawingRegisters& registers, const ChipMemory& memory, const TextureTable& table);

    int TexelBytes() const { return texelBytes_; }

    // The bits stored for the texel that holds the position.
    std::uint32_t TexelAt(int u, int v) const {
        return Load(Column(u >> kFractionBits), Row(v >> kFractionBits));
    }
    bool IsKeyedOut(std::uint32_t texel) const { return (texel & keyMask_) == key_; }

    Argb ColorAt(int u, int v) const;

private:
    int Column(int column) const { return std::clamp(column, 0, lastColumn_); }
    int Row(int row) const { return std::clamp(row, 0, lastRow_); }
    std::uint32_t Load(int column, int row) const {
        return LoadPixel(region_.At((row * pitch_ + column) * texelBytes_, texelBytes_), texelBytes_);
    }
    Argb Decode(int column, int row) const;
    Argb DecodeYuv(int column, int row, int lumaShift) const;
    Argb ColorAlongRow(int u, int row) const;

    const Region region_;
    const TextureTable& table_;
    const TextureFormat format_;
    const int texelBytes_;
    const int pitch_;
    const int lastColumn_;
    const int lastRow_;
    const std::uint32_t key_;
    const std::uint32_t keyMask_;
    const bool filtered_;
};

}  // namespace sim
