// The register packet: a header of four register indices, low byte first, and a dword for each.
// Headers are computed from register names at compile time.
#pragma once

#include <array>
#include <cstring>
#include <span>

#include "chip/registers.h"

constexpr ULONG kPacketPlaces = 4;
constexpr ULONG kPacketDwords = 1 + kPacketPlaces;

namespace packet_index {
constexpr ULONG kLowerBank = 0x1C00;
constexpr ULONG kUpperBank = 0x2C00;
constexpr ULONG kBankRegisters = 0x80;
constexpr ULONG kStartTwin = 0x40;
}  // namespace packet_index

// The twin of a lower-bank register: it stores the same value and starts the drawing operation.
constexpr Reg Start(Reg reg) {
    return Reg{static_cast<ULONG>(reg) + packet_index::kStartTwin * sizeof(ULONG)};
}

constexpr Reg RegisterOfIndex(BYTE iRegister) {
    using namespace packet_index;
    const ULONG ulBank = iRegister < kBankRegisters ? kLowerBank : kUpperBank;
    return Reg{ulBank + iRegister % kBankRegisters * sizeof(ULONG)};
}

constexpr BYTE IndexOfRegister(Reg reg) {
    using namespace packet_index;
    const ULONG ulOffset = static_cast<ULONG>(reg);
    return ulOffset < kUpperBank ? (ulOffset - kLowerBank) / sizeof(ULONG)
                                 : (ulOffset - kUpperBank) / sizeof(ULONG) + kBankRegisters;
}

// After one of these the chip takes the next dword as a new header.
constexpr bool EndsPacket(Reg reg) {
    return reg == Reg::ListEnd || reg == Reg::VertexListEnd || reg == Reg::Trap;
}

constexpr bool IsPadding(Reg reg) {
    return reg == Reg::Pad || reg == Start(Reg::Pad);
}

// Places that are not named are padding.
template <Reg... regs>
struct PacketLayout {
    static_assert(sizeof...(regs) <= kPacketPlaces);
    static_assert(((RegisterOfIndex(IndexOfRegister(regs)) == regs) && ...), "not a drawing register");

    static constexpr std::array<Reg, kPacketPlaces> kPlaces = [] {
        std::array<Reg, kPacketPlaces> places{regs...};
        for (ULONG i = sizeof...(regs); i < kPacketPlaces; ++i) places[i] = Reg::Pad;
        return places;
    }();

    static constexpr ULONG kHeader = IndexOfRegister(kPlaces[0]) | IndexOfRegister(kPlaces[1]) << 8 |
                                     IndexOfRegister(kPlaces[2]) << 16 | IndexOfRegister(kPlaces[3]) << 24;
    static constexpr ULONG kDwords = (EndsPacket(regs) || ...) ? 1 + sizeof...(regs) : kPacketDwords;
    static constexpr ULONG kValues = (0 + ... + !IsPadding(regs));

    // The dword of the packet that takes each value.
    static constexpr std::array<ULONG, kValues> kValueDwords = [] {
        std::array<ULONG, kValues> dwords{};
        for (ULONG iPlace = 0, iValue = 0; iPlace < kPacketPlaces; ++iPlace) {
            if (!IsPadding(kPlaces[iPlace])) dwords[iValue++] = 1 + iPlace;
        }
        return dwords;
    }();
};

constexpr ULONG kNoOpHeader = PacketLayout<>::kHeader;
constexpr ULONG kListCallDwords = PacketLayout<Reg::ListStart, Reg::ListEnd>::kDwords;

// Writes packets into room that has been reserved for them.
class PacketCursor {
public:
    explicit PacketCursor(ULONG* pul) : pul_{pul} {}

    // Takes a value for every register but padding, whose dwords are left as they are.
    template <Reg... regs, typename... Values>
    [[gnu::always_inline]] void Packet(Values... values) {
        using Layout = PacketLayout<regs...>;
        static_assert(sizeof...(values) == Layout::kValues);
        ULONG* const pul = pul_;
        [[maybe_unused]] ULONG iValue = 0;
        pul[0] = Layout::kHeader;
        ((pul[Layout::kValueDwords[iValue++]] = static_cast<ULONG>(values)), ...);
        pul_ = pul + Layout::kDwords;
    }

    void Dword(ULONG ul) { *pul_++ = ul; }

    void Copy(std::span<const ULONG> dwords) {
        std::memcpy(pul_, dwords.data(), dwords.size_bytes());
        pul_ += dwords.size();
    }

    ULONG* Position() const { return pul_; }

private:
    ULONG* pul_;
};

// Two values in one register, each cut to 16 bits.
constexpr ULONG PackHalves(ULONG ulHigh, ULONG ulLow) {
    return ulHigh << 16 | (ulLow & 0xFFFF);
}

// The chip's coordinates are signed 16-bit numbers.
constexpr LONG kLargestCoordinate = 0x7FFF;

constexpr bool FitsCoordinates(POINTL ptl) {
    const auto fits = [](LONG l) { return l >= -kLargestCoordinate && l <= kLargestCoordinate; };
    return fits(ptl.x) && fits(ptl.y);
}

constexpr bool FitsCoordinates(const RECTL& rcl) {
    return FitsCoordinates(POINTL{rcl.left, rcl.top}) && FitsCoordinates(POINTL{rcl.right, rcl.bottom});
}

// Reg::XBounds of a fill, whose right edge is exclusive.
constexpr ULONG XWord(const RECTL& rcl) {
    return PackHalves(rcl.right, rcl.left);
}

// Reg::XBounds of a blit or an image load, and Reg::ClipX: the right edge is the last pixel.
constexpr ULONG InclusiveXWord(const RECTL& rcl) {
    return PackHalves(rcl.right - 1, rcl.left);
}

// Reg::YAndHeight.
constexpr ULONG YWord(const RECTL& rcl) {
    return PackHalves(rcl.top, rcl.bottom - rcl.top);
}
