/*
 * Turns byte writes to the DAC into cursor state, and draws the cursor from that state over a
 * finished picture. Write records the position, the indexed registers and the image bytes;
 * DrawOver maps each covered pixel to an image coordinate, and EffectAt picks the decoder for it.
 * The image lies in the DAC's own memory or in video memory, whichever was set up last, and that
 * choice affects both how the mode is read and how a mono image is decoded. A decoder answers with
 * an Effect: keep the screen's pixel or start from 0, then xor.
 */
#include "sim/chip/hardware_cursor.h"

#include <algorithm>
#include <cstring>

#include "sim/chip/color.h"
#include "sim/fault.h"

namespace sim {
namespace {

// The leftmost pixel of each half is its highest bit: x = 0 shifts by kHalf - 1, and so does x =
// kHalf, but in the right half.
bool PlaneBit(const CursorPlaneRow& row, int x) {
    constexpr int kHalf = cursor::kSize / 2;
    return (x < kHalf ? row.ulLeft : row.ulRight) >> (kHalf - 1 - x % kHalf) & 1;
}

}  // namespace

bool HardwareCursor::Write(ByteReg reg, std::uint8_t value) {
    switch (reg) {
        // One write both selects a register and sets the image address. Selecting CursorControl to
        // choose a quarter therefore moves the address too, and the index must be written again
        // before image data follows.
        case ByteReg::DacIndex: imageAddress_ = index_ = value; break;
        case ByteReg::DacData: WriteSelected(value); break;
        case ByteReg::CursorImageData: WriteImageByte(value); break;
        case ByteReg::CursorXLow: xLow_ = value; break;
        case ByteReg::CursorXHigh: xHigh_ = value; break;
        case ByteReg::CursorYLow: yLow_ = value; break;
        case ByteReg::CursorYHigh: yHigh_ = value; break;
        default: return false;
    }
    return true;
}

void HardwareCursor::WriteSelected(std::uint8_t value) {
    indexed_[index_] = value;
    // Only the low address byte switches the image back to video memory; writing the high byte
    // alone leaves the DAC's image in use.
    if (DacReg{index_} == DacReg::CursorAddressLow) imageInDac_ = false;
}

void HardwareCursor::WriteImageByte(std::uint8_t value) {
    imageInDac_ = true;
    // The address does not wrap, so one byte after a full quarter faults instead of spilling into
    // the next one.
    if (imageAddress_ == cursor::kDacQuarterBytes) Fault("cursor image data runs past its quarter");
    const int quarter =
        (Indexed(DacReg::CursorControl) & cursor_control::kQuarterMask) >> cursor_control::kQuarterShift;
    image_[quarter * cursor::kDacQuarterBytes + imageAddress_++] = value;
}

// While the image is in the DAC, the control register also holds the quarter, which has to be
// masked off. Otherwise the whole byte counts as the mode.
std::uint8_t HardwareCursor::Mode() const {
    const std::uint8_t control = Indexed(DacReg::CursorControl);
    return imageInDac_ ? control & cursor_control::kModeMask : control;
}

// The bias lets the cursor hang over the left and top edges: a raw position of 0 means
// -kPositionBias.
int HardwareCursor::Coordinate(int low, int high) const {
    return static_cast<int>((high << 8 | low) & cursor::kPositionMask) - cursor::kPositionBias;
}

std::uint32_t HardwareCursor::Color(std::uint32_t index) const {
    const auto level = [&](CursorChannel channel) { return Indexed(CursorColorRegister(index, channel)); };
    return MakeArgb(0, level(CursorChannel::Red), level(CursorChannel::Green), level(CursorChannel::Blue));
}

template <typename Row>
Row HardwareCursor::ImageRow(int y) const {
    const std::uint32_t units = Indexed(DacReg::CursorAddressHigh) << 8 | Indexed(DacReg::CursorAddressLow);
    // The row's type sets the stride, so mono and colour images step through memory differently.
    const std::uint32_t address = units * cursor::kAddressUnitBytes + y * sizeof(Row);
    if (address + sizeof(Row) > videoMemory_.size()) Fault("the cursor image lies outside video memory");
    Row row;
    std::memcpy(&row, &videoMemory_[address], sizeof row);
    return row;
}

HardwareCursor::Effect HardwareCursor::DacImageEffect(int x, int y) const {
    const auto bit = [&](int plane) -> bool {
        return image_[plane * cursor::kDacPlaneBytes + y * cursor::kPlaneRowBytes + x / 8] >> (7 - x % 8) & 1;
    };
    // Plane 1 keeps the screen and plane 0 flips. The pair (1, 0) is transparent, (1, 1) inverts,
    // (0, 0) is black and (0, 1) is white; the colour registers play no part.
    return {bit(1), bit(0) ? kWhiteRgb : 0};
}

// A set bit in plane B keeps the screen, inverted if plane A is set too. Otherwise plane A chooses
// between colours 0 and 1.
HardwareCursor::Effect HardwareCursor::MonoImageEffect(int x, int y) const {
    const auto row = ImageRow<MonoCursorRow>(y);
    const bool a = PlaneBit(row.planeA, x);
    return PlaneBit(row.planeB, x) ? Effect{true, a ? kWhiteRgb : 0} : Effect{false, Color(a)};
}

HardwareCursor::Effect HardwareCursor::ColorImageEffect(int x, int y) const {
    const auto row = ImageRow<ColorCursorRow>(y);
    if (PlaneBit(row.planes.planeB, x)) return {true, 0};
    // Plane A xors the colour with the screen instead of replacing it. Two pixels share a byte,
    // the even one in the low half: x = 5 reads the high four bits of byte 2.
    return {PlaneBit(row.planes.planeA, x), Color((row.ajIndices[x / 2] >> x % 2 * 4) % cursor::kColors)};
}

HardwareCursor::Effect HardwareCursor::EffectAt(int x, int y) const {
    switch (Mode()) {
        case cursor_control::kMono: return imageInDac_ ? DacImageEffect(x, y) : MonoImageEffect(x, y);
        case cursor_control::kColor: return ColorImageEffect(x, y);
        default: Fault("unknown cursor mode %#x", Mode());
    }
}

void HardwareCursor::DrawOver(Picture& picture) const {
    if (Mode() == cursor_control::kOff) return;
    const int left = Coordinate(xLow_, xHigh_);
    const int top = Coordinate(yLow_, yHigh_);
    // Both loops are cut to the picture. With left = -10, x starts at 0 and the first image column
    // read is 10.
    for (int y = std::max(top, 0); y < std::min(top + cursor::kSize, picture.height); ++y) {
        for (int x = std::max(left, 0); x < std::min(left + cursor::kSize, picture.width); ++x) {
            const Effect effect = EffectAt(x - left, y - top);
            picture.At(x, y) = (effect.keepsScreen ? picture.At(x, y) : 0) ^ effect.flips;
        }
    }
}

OverlayKey HardwareCursor::Key() const {
    using enum DacReg;
    return {Indexed(OverlayKeyMode) == kOverlayKeyOn,
            {Indexed(OverlayKeyRed), Indexed(OverlayKeyGreen), Indexed(OverlayKeyBlue)},
            {Indexed(OverlayKeyMaskRed), Indexed(OverlayKeyMaskGreen), Indexed(OverlayKeyMaskBlue)}};
}

}  // namespace sim
