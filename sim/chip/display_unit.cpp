/*
 * Routes byte-wide register accesses to the two indexed banks or to the cursor, and puts the final
 * picture together. An indexed access takes two steps: the index register selects a place, and the
 * data register then reads or writes it. The banks merely store their values, except that one
 * write also moves the first controller's start address.
 */
#include "sim/chip/display_unit.h"

#include <algorithm>

namespace sim {
namespace {

// The first controller falls back to the text mode, so there is always a retrace to be seen.
constexpr CrtcMode kTextModeTiming{.height = 400, .refreshHz = 70};

}  // namespace

// The overlay refers to the first controller, so crtcs_ must be declared before overlay_. The
// second controller has no idle timing, and its beam stands still until a mode is set.
DisplayUnit::DisplayUnit(const Clock& clock, std::span<const std::uint8_t> videoMemory)
    : videoMemory_{videoMemory},
      crtcs_{Crtc{clock, kTextModeTiming}, Crtc{clock, std::nullopt}},
      cursor_{videoMemory},
      overlay_{clock, crtcs_[0], videoMemory} {
    Write(crtc::kModeControl, crtc::kGraphicsMode);
}

std::optional<std::uint8_t> DisplayUnit::Read(ByteReg reg) const {
    switch (reg) {
        case ByteReg::CrtcIndex: return standard_.index;
        case ByteReg::CrtcData: return standard_.values[standard_.index];
        case ByteReg::CrtcExtIndex: return extension_.index;
        case ByteReg::CrtcExtData: return extension_.values[extension_.index];
        case ByteReg::DisplayStatus:
            return crtcs_[0].InVerticalBlank() ? display_status::kVerticalRetrace : 0;
        case ByteReg::DacData: return cursor_.ReadSelected();
        default: return std::nullopt;
    }
}

bool DisplayUnit::Write(ByteReg reg, std::uint8_t value) {
    switch (reg) {
        case ByteReg::CrtcIndex: standard_.index = value; break;
        case ByteReg::CrtcData: Write({CrtcBank::Standard, standard_.index}, value); break;
        case ByteReg::CrtcExtIndex: extension_.index = value; break;
        case ByteReg::CrtcExtData: Write({CrtcBank::Extension, extension_.index}, value); break;
        default: return cursor_.Write(reg, value);
    }
    return true;
}

void DisplayUnit::Write(CrtcReg reg, std::uint8_t value) {
    (reg.bank == CrtcBank::Standard ? standard_ : extension_).values[reg.jIndex] = value;
    // Only this register applies the address, so the other parts must be written before it. The
    // value is stored first because IndexedStart reads it back from the bank.
    if (reg == crtc::kStartUpper) crtcs_[0].SetStart(IndexedStart());
}

std::uint32_t DisplayUnit::IndexedStart() const {
    const std::uint8_t upper = Read(crtc::kStartUpper);
    // As a bool the bit is 0 or 1 wherever it sits in its register, so it can be shifted to its
    // place in the address.
    const bool bit20 = upper & crtc::kStartBit20;
    const bool bit21 = Read(crtc::kStartTop) & crtc::kStartBit21;
    return crtc::kStartUnitBytes * (Read(crtc::kStartLow) | Read(crtc::kStartHigh) << 8 |
                                    (upper & crtc::kStartBits16To19) << 16 | bit20 << 20 | bit21 << 21);
}

std::uint64_t DisplayUnit::NextEdgeAt() const {
    std::uint64_t next = Crtc::kNever;
    // A beam that stands still answers kNever, which never wins the minimum.
    for (const Crtc& crtc : crtcs_) next = std::min({next, crtc.NextBlankAt(), crtc.NextFrameAt()});
    return next;
}

Picture DisplayUnit::ScanOut(int crtc) const {
    Picture picture = crtcs_.at(crtc).ScanOut(videoMemory_);
    if (crtc == 0) {
        // The overlay goes first, so that the cursor lies on top of it. The second controller
        // shows neither.
        overlay_.DrawOver(picture, cursor_.Key());
        cursor_.DrawOver(picture);
    }
    return picture;
}

}  // namespace sim
