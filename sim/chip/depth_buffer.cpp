/*
 * Decodes the depth and stencil registers once, at construction, and then judges cells with those
 * settings, so later register writes do not reach an existing DepthBuffer. Cells finds the memory
 * of a span, Test works out what a cell would become, and Store puts that verdict into memory.
 * Depth and stencil share a cell, with the stencil in the lowest bits.
 */
#include "sim/chip/depth_buffer.h"

#include "chip/draw_control.h"

namespace sim {
namespace {

Comparison DepthTestOf(const DrawingRegisters& registers) {
    return draw::kDepthTest.Of(registers[Reg::DrawControl]);
}

bool WritesDepth(const DrawingRegisters& registers) {
    return (registers[Reg::DrawControl] & draw::kWriteMask) == draw::kWriteDepth;
}

}  // namespace

DepthBuffer::Layout DepthBuffer::LayoutOf(const DrawingRegisters& registers) {
    switch (registers[Reg::PixelFormat] & pixel_format::kDepthMask) {
        case pixel_format::kDepth16: return {2, 0};
        case pixel_format::kDepth15Stencil1: return {2, 0x1};
        case pixel_format::kDepth24Stencil8: return {4, 0xFF};
        default: return {4, 0};
    }
}

bool DepthBuffer::IsInUse(const DrawingRegisters& registers) {
    // A stencil write mask counts as use even when the test always passes, because the action on a
    // pass may still change the cell.
    const bool usesStencil = stencil::kTest.Of(registers[Reg::StencilOperation]) != Comparison::Always ||
                             registers[Reg::StencilReference] >> stencil::kWriteMaskShift;
    return DepthTestOf(registers) != Comparison::Always || WritesDepth(registers) ||
           (usesStencil && LayoutOf(registers).stencilBits);
}

// In a format without stencil bits both masks become 0, and WithStencil then leaves cells alone.
DepthBuffer::DepthBuffer(const DrawingRegisters& registers, const ChipMemory& memory)
    : memory_{memory},
      region_{memory.From(registers[Reg::DepthOrigin])},
      pitch_{static_cast<int>(registers[Reg::TargetPitch] & kTargetPitchMask)},
      layout_{LayoutOf(registers)},
      depthTest_{DepthTestOf(registers)},
      writesDepth_{WritesDepth(registers)},
      stencilOperation_{layout_.stencilBits ? registers[Reg::StencilOperation] : 0},
      reference_{registers[Reg::StencilReference] & layout_.stencilBits},
      readMask_{registers[Reg::StencilReference] >> stencil::kReadMaskShift & layout_.stencilBits},
      writeMask_{registers[Reg::StencilReference] >> stencil::kWriteMaskShift & layout_.stencilBits} {}

std::uint8_t* DepthBuffer::Cells(int y, const Span& span) const {
    // The pitch counts cells, not bytes: with 2-byte cells and a pitch of 640, y 2 and left 10
    // give (1280 + 10) * 2 = 2580.
    return memory_.ForWriting(region_, (std::int64_t{y} * pitch_ + span.left) * CellBytes(),
                              span.Width() * CellBytes());
}

DepthBuffer::Verdict DepthBuffer::Test(const std::uint8_t* cell, std::uint32_t depth) const {
    const std::uint32_t old = LoadPixel(cell, CellBytes());
    // Brings the fraction to where the cell keeps its depth, with the stencil bits cleared.
    // 0x80011234 becomes 0x8001 in 16 bits, 0x8000 beside a 1-bit stencil, and 0x80011200 beside
    // an 8-bit one.
    const std::uint32_t depthBits = depth >> (32 - 8 * CellBytes()) & ~layout_.stencilBits;
    const auto verdict = [=](bool draws, std::uint32_t next) { return Verdict{draws, next != old, next}; };

    // The new value stands on the left in both tests, so Less passes when the reference, or the
    // depth, is below the stored one. A failed stencil test leaves the depth untested.
    if (!Passes(stencil::kTest.Of(stencilOperation_), reference_ & readMask_, old & readMask_))
        return verdict(false, WithStencil(old, stencil::kOnFail));
    if (!Passes(depthTest_, depthBits, old & ~layout_.stencilBits))
        return verdict(false, WithStencil(old, stencil::kOnDepthFail));
    // A depth write keeps the old stencil bits, since the action on a pass starts from them.
    return verdict(
        true, WithStencil(writesDepth_ ? depthBits | (old & layout_.stencilBits) : old, stencil::kOnPass));
}

void DepthBuffer::Store(std::uint8_t* cell, const Verdict& verdict) const {
    CellBytes() == 2 ? StorePixel<2>(cell, verdict.cell) : StorePixel<4>(cell, verdict.cell);
}

std::uint32_t DepthBuffer::WithStencil(std::uint32_t cell, CodeField<StencilAction> action) const {
    if (!writeMask_) return cell;
    // Bits outside the write mask survive: a stencil of 0x35 with mask 0x0F and the action Zero
    // becomes 0x30.
    return (cell & ~writeMask_) |
           (StencilAfter(action.Of(stencilOperation_), cell & layout_.stencilBits) & writeMask_);
}

std::uint32_t DepthBuffer::StencilAfter(StencilAction action, std::uint32_t stencil) const {
    switch (action) {
        case StencilAction::Keep: return stencil;
        case StencilAction::Zero: return 0;
        case StencilAction::Replace: return reference_;
        case StencilAction::IncrementToLimit: return std::min(stencil + 1, layout_.stencilBits);
        case StencilAction::DecrementToLimit: return stencil ? stencil - 1 : 0;
        case StencilAction::Invert: return ~stencil;
        // May leave the stencil's range, as may the inversion and the plain decrement. The write
        // mask in WithStencil cuts off the excess, so under a full 8-bit mask 0xFF wraps to 0, and
        // 0 to 0xFF.
        case StencilAction::Increment: return stencil + 1;
        default: return stencil - 1;
    }
}

}  // namespace sim
