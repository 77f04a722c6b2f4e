/*
 * Validates the setup programs that are started and assembles dwords into vertices. Control checks
 * a program, whether from bus memory or from the two windows, and keeps only a copy of its header
 * in running_. Take fills slot_ until the vertex count named by the size register is reached.
 * CheckProgramFor has to come before MakesSprites, which reads running_ without testing that it is
 * there.
 */
#include "sim/chip/setup_unit.h"

#include "chip/draw_control.h"
#include "chip/setup_engine.h"
#include "sim/fault.h"

namespace sim {
namespace {

constexpr std::uint32_t kDword = sizeof(std::uint32_t);
constexpr ULONG kFirstSpriteSlot = 8;

SetupProgramHeader CheckedHeader(const Region& program) {
    SetupProgramHeader header;
    std::memcpy(&header, program.At(0, sizeof header), sizeof header);
    if (header.ulMagic != SetupProgramHeader::kMagic) Fault("what is started is no setup program");

    const std::uint8_t* const bytes = program.At(0, header.cjSize);
    // The dwords of an intact program, header included, add up to zero modulo 2^32, so one of them
    // must cancel the rest.
    std::uint32_t sum = 0;
    for (std::uint32_t at = 0; at + kDword <= header.cjSize; at += kDword)
        sum += LoadPixel<kDword>(bytes + at);
    if (sum != 0) Fault("the setup program that is started is damaged");
    return header;
}

bool SetsUp(SetupFamily family, std::size_t vertices) {
    switch (family) {
        case SetupFamily::Shader: return true;
        case SetupFamily::General: return vertices == 1;
        case SetupFamily::Line: return vertices == 2;
        default: return vertices == 3;
    }
}

}  // namespace

void SetupUnit::Control(std::uint32_t value) {
    const std::uint32_t address = value & ~setup_program::kFlagsMask;
    if (value == setup_program::kStop) return running_.reset();
    if ((value & setup_program::kStart) != setup_program::kStart)
        Fault("unknown setup program start %#x", value);
    // Without an address, the program is what the windows have received since BeginLoad.
    if (address) {
        running_ = CheckedHeader(memory_.From(address | origin::kBusMemory));
        return;
    }
    if (loaded_[0] != loaded_[1]) Fault("the two windows were given different setup programs");
    running_ = CheckedHeader(
        {{reinterpret_cast<std::uint8_t*>(loaded_[0].data()), loaded_[0].size() * kDword}, 0, 0});
}

std::size_t SetupUnit::VerticesInSlot() const {
    for (std::size_t vertices = slot_.size(); vertices > 0; --vertices) {
        if (registers_[Reg::PrimitiveSize] == primitive_size::Word(vertices, kHwVertexDwords))
            return vertices;
    }
    Fault("unknown primitive size %#x", registers_[Reg::PrimitiveSize]);
}

// A wireframe edge comes in the slot of a triangle.
std::span<const HwVertex> SetupUnit::Take(std::uint32_t dword) {
    // The size register is read again for each dword, so it must not change in the middle of a
    // primitive.
    const std::size_t vertices = VerticesInSlot();
    StorePixel<kDword>(reinterpret_cast<std::uint8_t*>(slot_.data()) + kDword * dwordsTaken_++, dword);
    if (dwordsTaken_ < vertices * kHwVertexDwords) return {};
    dwordsTaken_ = 0;
    // The span points into slot_, which the next primitive overwrites, so use it before the next
    // Take. With kSetupLine, a slot of three vertices yields two, and a slot of one still yields
    // one.
    return {slot_.data(),
            registers_.ControlHas(draw::kSetupLine) ? std::min<std::size_t>(vertices, 2) : vertices};
}

void SetupUnit::CheckProgramFor(std::size_t vertices) const {
    if (!running_) Fault("a primitive arrives while no setup program runs");
    if (!SetsUp(running_->family, vertices)) {
        Fault("a setup program of family %u is given a primitive of %zu vertices",
              static_cast<ULONG>(running_->family), vertices);
    }
}

bool SetupUnit::MakesSprites() const {
    return running_->family == SetupFamily::General && running_->iSlot >= kFirstSpriteSlot;
}

}  // namespace sim
