/*
 * Builds a piece as a growing list of words, whose size is the position that labels, branches and
 * links record. Vector also logs its operands by word, and integer words leave no trace there.
 * AllowInterleaving reads that log, so it has to come after the vector words it should cover.
 */
#include "tools/microcode/assembler.h"

#include <algorithm>
#include <stdexcept>

namespace microcode {

void Assembler::PadTo(USHORT position) {
    if (Position() > position) throw std::length_error{"code runs past the place of what follows it"};
    while (Position() < position) Nop();
}

void Assembler::Set(IntReg d, ULONG value) {
    const ULONG high = value >> 16;
    const ULONG low = value & ve::field::kImmediateMask;
    if (high) Emit(ve::Lui(d, high));
    // Zero still needs this word, since no Lui was emitted for it.
    if (low || !high) Ori(d, high ? d : ve::kZero, low);
}

USHORT Assembler::BranchAhead(VeWord branch) {
    Emit(branch);
    return Position() - 1;
}

void Assembler::Land(USHORT branch) {
    // The offset counts from the word after the branch: from 3 to 7 it is 3.
    program_.code[branch] = ve::WithLowHalf(program_.code[branch], Position() - branch - 1);
}

void Assembler::Link(VeWord branch, ULONG piece) {
    program_.linkWord = Position();
    Emit(ve::WithLowHalf(branch, piece));
}

void Assembler::AllowInterleaving(const std::vector<Operand>& temporaries) {
    for (auto use = uses_.begin(); use != uses_.end(); ++use) {
        if (use->operand.bSlot) program_.lastHeadWord = use->word;
        const bool isLast =
            std::ranges::find(use + 1, uses_.end(), use->operand, &Use::operand) == uses_.end();
        if (isLast && std::ranges::count(temporaries, use->operand)) {
            program_.releases.push_back({use->word, static_cast<USHORT>(use->operand.iNumber)});
        }
    }
}

void Assembler::Vector(Op op, Operand d, Operand s, Operand t) {
    for (const Operand operand : {d, s, t}) uses_.push_back({Position(), operand});
    Emit(ve::Vector(op, d, s, t));
}

}  // namespace microcode
