// A small assembler for the vertex engine: one method for each word, and the notes that a record's
// header keeps about the code.
#pragma once

#include <vector>

#include "vertex_engine/microcode_format.h"

namespace microcode {

using ve::IntReg;
using ve::Operand;

struct Program {
    std::vector<VeWord> code;
    std::vector<MicrocodeLabel> labels;
    std::vector<RegisterRelease> releases;
    USHORT lastHeadWord = kNoWord;
    USHORT linkWord = kNoWord;
};

class Assembler {
public:
    const Program& Result() const { return program_; }
    USHORT Position() const { return program_.code.size(); }

    void Emit(VeWord word) { program_.code.push_back(word); }
    void Nop() { Emit(ve::kLibraryNop); }
    void PadTo(USHORT position);

    void Add(Operand d, Operand s, Operand t) { Vector(Op::Add, d, s, t); }
    void Sub(Operand d, Operand s, Operand t) { Vector(Op::Sub, d, s, t); }
    void Mul(Operand d, Operand s, Operand t) { Vector(Op::Mul, d, s, t); }
    void Dp3(Operand d, Operand s, Operand t) { Vector(Op::Dp3, d, s, t); }
    void Dp4(Operand d, Operand s, Operand t) { Vector(Op::Dp4, d, s, t); }
    void Pow(Operand d, Operand s, Operand t) { Vector(Op::Pow, d, s, t); }
    void Sge(Operand d, Operand s, Operand t) { Vector(Op::Sge, d, s, t); }
    void Slt(Operand d, Operand s, Operand t) { Vector(Op::Slt, d, s, t); }
    // The limit comes first, and is the result when the value is not a number.
    void Max(Operand d, Operand limit, Operand value) { Vector(Op::Max, d, limit, value); }
    void Min(Operand d, Operand limit, Operand value) { Vector(Op::Min, d, limit, value); }
    void Mov(Operand d, Operand s) { Vector(Op::Mov, d, s, {}); }
    void Abs(Operand d, Operand s) { Vector(Op::Abs, d, s, {}); }
    void Neg(Operand d, Operand s) { Vector(Op::Neg, d, s, {}); }
    void Rcp(Operand d, Operand t) { Vector(Op::Rcp, d, {}, t); }
    void ItoF(Operand d, Operand s) { Vector(Op::ItoF, d, s, {}); }
    void GetY(Operand d, Operand s) { Vector(Op::GetY, d, s, {}); }
    void PutY(Operand d, Operand s) { Vector(Op::PutY, d, s, {}); }
    void GetHi(Operand d, Operand s) { Vector(Op::GetHi, d, s, {}); }
    void PutHi(Operand d, Operand s) { Vector(Op::PutHi, d, s, {}); }

    void Addi(IntReg d, IntReg s, LONG value) { Emit(ve::Immediate(ve::Opcode::Addi, d, s, value)); }
    void Andi(IntReg d, IntReg s, LONG value) { Emit(ve::Immediate(ve::Opcode::Andi, d, s, value)); }
    void Ori(IntReg d, IntReg s, LONG value) { Emit(ve::Immediate(ve::Opcode::Ori, d, s, value)); }
    void IAdd(IntReg d, IntReg s, IntReg t) { Emit(ve::Integer(ve::IntOp::IAdd, d, s, t)); }
    void Or(IntReg d, IntReg s, IntReg t) { Emit(ve::Integer(ve::IntOp::Or, d, s, t)); }
    void Sll(IntReg d, IntReg s, ULONG bits) { Emit(ve::Shift(ve::IntOp::Sll, d, s, bits)); }
    void Srl(IntReg d, IntReg s, ULONG bits) { Emit(ve::Shift(ve::IntOp::Srl, d, s, bits)); }
    void Set(IntReg d, ULONG value);

    void Label(USHORT number) { program_.labels.push_back({number, Position()}); }

    // A branch ahead is emitted first, and given its offset when the code gets to its target.
    [[nodiscard]] USHORT BranchAhead(VeWord branch);
    void Land(USHORT branch);

    // A branch to the start of another piece, which the pipeline builder resolves.
    void Link(VeWord branch, ULONG piece);

    void SetLastHeadWord(USHORT word) { program_.lastHeadWord = word; }

    // Notes what the optimizer needs to interleave the code so far with another piece: the last word that
    // reads a slot, and the last use of each of these registers.
    void AllowInterleaving(const std::vector<Operand>& temporaries);

private:
    using Op = ve::VectorOp;

    struct Use {
        USHORT word;
        Operand operand;
    };

    void Vector(Op op, Operand d, Operand s, Operand t);

    Program program_;
    std::vector<Use> uses_;
};

}  // namespace microcode
