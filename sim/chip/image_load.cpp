/*
 * Gathers dwords into a line buffer and uses the buffer each time it fills. The constructor
 * decides between pixels and a texture table and sizes the buffer to match; Take then draws the
 * line through the target or copies it into the table. DrawLine reads the registers anew for every
 * line, as they are held by reference.
 */
#include "sim/chip/image_load.h"

#include "sim/chip/inks.h"
#include "sim/fault.h"

namespace sim {
namespace {

constexpr int kLongestLine = 0x10000;
constexpr int kNibbleTableEntries = 16;

}  // namespace

ImageLoad::ImageLoad(const DrawingRegisters& registers, const ChipMemory& memory, TextureTable& table)
    : registers_{registers},
      table_{table},
      fillsTable_{(registers[Reg::PixelFormat] & pixel_format::kTableLoad) != 0},
      target_{registers, memory},
      area_{TransferArea(registers)} {
    if (registers[Reg::SourceStart] != 0)
        Fault("an image load starts at source pixel %u", registers[Reg::SourceStart]);
    // Planning needs the area and the target, so it comes after all the initializers.
    fillsTable_ ? PlanTable() : PlanPixels();
}

void ImageLoad::PlanPixels() {
    // SourceEnd is inclusive. A source line may be longer than the area is wide, and the surplus
    // is skipped, but a shorter one would leave pixels without data.
    const int pixels = static_cast<int>(registers_[Reg::SourceEnd] + 1);
    if (pixels < std::max(area_.Width(), 0) || pixels > kLongestLine) {
        Fault("an image load %d pixels wide has source lines of %d", area_.Width(), pixels);
    }
    const int bitsPerPixel = registers_.ControlHas(draw::kColorSource) ? 8 * target_.PixelBytes() : 1;
    // Lines are padded to whole dwords: 33 mono pixels take (33 + 31) / 32 = 2.
    line_.resize((pixels * bitsPerPixel + 31) / 32);
}

// The table arrives as a single line, and only whole for one of the index formats.
void ImageLoad::PlanTable() {
    const bool whole = area_.lines == std::ssize(table_) || area_.lines == kNibbleTableEntries;
    if (area_.y != 0 || !whole || target_.PixelBytes() != sizeof table_[0]) {
        Fault("unknown kind of table load: %d entries from %d", area_.lines, area_.y);
    }
    // The area's height is the number of entries here. The buffer must be sized from it before it
    // becomes 1, the line count that DwordsWanted relies on.
    line_.resize(area_.lines * sizeof table_[0] / sizeof line_[0]);
    area_.lines = 1;
}

void ImageLoad::Take(std::uint32_t dword) {
    line_[dwordsInLine_++] = dword;
    if (dwordsInLine_ < line_.size()) return;
    if (fillsTable_) {
        // A load of 16 entries replaces the first 16 and leaves the others.
        std::memcpy(table_.data(), line_.data(), line_.size() * sizeof line_[0]);
    } else {
        DrawLine();
    }
    dwordsInLine_ = 0;
    ++linesDone_;
}

void ImageLoad::DrawLine() const {
    const Span span = target_.Clip(area_.y + linesDone_, area_.left, area_.right);
    if (span.Width() == 0) return;
    const auto* const data = reinterpret_cast<const std::uint8_t*>(line_.data());
    const int left = area_.left;
    if (registers_.ControlHas(draw::kColorSource)) {
        // Clipping may have moved the span's left edge, so the source pointer moves by as many
        // pixels.
        CopyPixels(target_, span, ColorInks{registers_, target_},
                   data + (span.left - left) * target_.PixelBytes());
    } else {
        const MonoInks inks{registers_};
        target_.Paint(span, [=](int x, std::uint32_t) { return inks.ForSource(data, x - left); });
    }
}

}  // namespace sim
