// Every emitter resolves all of its operands before it writes a byte, reads every source component before it
// writes a destination component, and leaves on the x87 stack exactly the results that it queued.
#include "host_vertex/x87_emitters.h"

#include <algorithm>
#include <bit>
#include <span>

#include "core/debug_trace.h"
#include "host_vertex/x87_operands.h"

using namespace x86;

namespace {

constexpr ULONG kComponents = 4;
constexpr ULONG kW = 3;
constexpr DWORD kCutMantissa = 0xFFFFFF00;  // the partial-precision results keep 15 bits of mantissa

// The limits of LIT's power, about 127.9961.
constexpr float kPowerLimit = std::bit_cast<float>(0x42FFFE01u);
constexpr float kMinusPowerLimit = std::bit_cast<float>(0xC2FFFE01u);

struct Operands {
    OperandLocation aaSource[kMaxShaderSources][kComponents];
    OperandLocation aDest[kComponents];
    DWORD dwMask;  // bit c: component c is written
};

// Component numbers in order, and how many.
struct ComponentList {
    ULONG ai[kComponents];
    ULONG c;

    ULONG Last() const { return ai[c - 1]; }
};

ComponentList Written(DWORD dwMask) {
    ComponentList list{};
    for (ULONG i = 0; i < kComponents; ++i) {
        if (dwMask >> i & 1) list.ai[list.c++] = i;
    }
    return list;
}

bool Has(const Operands& operands, ULONG iComponent) {
    return operands.dwMask >> iComponent & 1;
}

bool Resolve(const CompilerX86& compiler, const CompileInstRecord& instruction, Operands& operands) {
    for (ULONG s = 0; s < SourceCount(instruction.opcode); ++s) {
        for (ULONG c = 0; c < kComponents; ++c) {
            if (!CompileX86_LoadSource(compiler, instruction.aSource[s], c, operands.aaSource[s][c]))
                return false;
        }
    }
    // Only MOV can give the address register a value: the others would store a float where an integer is
    // read.
    if (instruction.dest.Type() == D3DSPR_ADDR && instruction.opcode != ShaderOpcode::Mov) {
        DebugTrace("CompileX86_WriteDest - Invalid dest operand type!\n");
        return false;
    }
    for (ULONG c = 0; c < kComponents; ++c) {
        if (!CompileX86_WriteDest(compiler, instruction.dest, c, operands.aDest[c])) return false;
    }
    operands.dwMask = instruction.dest.WriteMask();
    return true;
}

using Body = bool (*)(CompilerX86& compiler, const Operands& operands);

// An empty write mask writes nothing, except where the instruction cannot do without one.
template <Body body, bool bNeedsMask = false>
BOOL Emit(CompilerX86& compiler, const CompileInstRecord& instruction) {
    Operands operands;
    if (!Resolve(compiler, instruction, operands)) return FALSE;
    if (!operands.dwMask) return !bNeedsMask;
    return body(compiler, operands);
}

BOOL EmitNop(CompilerX86&, const CompileInstRecord&) {
    return TRUE;
}

void Load(CompilerX86& compiler, OperandLocation source) {
    CompileX86_EmitLoad(compiler.code, compiler.Pending, source);
}

void Flush(CompilerX86& compiler) {
    CompileX86_FlushPending(compiler.code, compiler.Pending);
}

// ST0 goes to each component of the list: stored to all but the last, which is queued or popped into.
void StoreAll(CompilerX86& compiler, const Operands& operands, DWORD dwMask, bool bQueueLast) {
    const ComponentList list = Written(dwMask);
    if (list.c == 0) return compiler.code.Drop();
    for (ULONG k = 0; k + 1 < list.c; ++k) compiler.code.Fst(operands.aDest[list.ai[k]]);
    if (bQueueLast)
        CompileX86_QueueStore(compiler.Pending, operands.aDest[list.Last()]);
    else
        compiler.code.Fstp(operands.aDest[list.Last()]);
}

// The written components as their values lie on the stack, ST0 first.
struct StackOrder : ComponentList {
    // Applies `apply` to every value once, bringing each to ST0 with fxch.
    template <typename Apply>
    void EachValue(Assembler& code, Apply apply) {
        for (ULONG p = 0; p < c; ++p) {
            if (p > 0) code.Fxch(p);
            apply(ai[p]);
        }
        // Each fxch moved the value before it one place down: the last one is now on top.
        if (c > 1) std::rotate(ai, ai + c - 1, ai + c);
    }

    void Queue(CompilerX86& compiler, const Operands& operands) const {
        for (ULONG p = 0; p < c; ++p) CompileX86_QueueStore(compiler.Pending, operands.aDest[ai[p]]);
    }
};

// Loads one component of `source` for each written component, the last on top.
StackOrder LoadEach(CompilerX86& compiler, const Operands& operands, ULONG iSource) {
    const ComponentList written = Written(operands.dwMask);
    StackOrder stack{};
    for (ULONG k = 0; k < written.c; ++k) {
        Load(compiler, operands.aaSource[iSource][written.ai[k]]);
        stack.ai[written.c - 1 - k] = written.ai[k];
    }
    stack.c = written.c;
    return stack;
}

bool Mov(CompilerX86& compiler, const Operands& operands) {
    if (operands.aDest[0] == DestinationAt(kAddressOffset, kEbx)) {
        // Under the routine's rounding this is a floor.
        Load(compiler, operands.aaSource[0][Written(operands.dwMask).ai[0]]);
        compiler.code.Fistp(kAddressOffset);
        return true;
    }
    LoadEach(compiler, operands, 0).Queue(compiler, operands);
    return true;
}

enum class Arithmetic { Add, Sub, Mul, Mad };

void Combine(Assembler& code, Arithmetic kind, OperandLocation second) {
    if (kind == Arithmetic::Add)
        CompileX86_EmitAdd(code, second);
    else if (kind == Arithmetic::Sub)
        CompileX86_EmitSubtract(code, second);
    else
        CompileX86_EmitMultiply(code, second);
}

// Whether every written component reads the same locations as the first: then one value serves them all.
bool IsScalar(const Operands& operands, ULONG cSources) {
    const ComponentList written = Written(operands.dwMask);
    for (ULONG k = 1; k < written.c; ++k) {
        for (ULONG s = 0; s < cSources; ++s) {
            if (!(operands.aaSource[s][written.ai[k]] == operands.aaSource[s][written.ai[0]])) return false;
        }
    }
    return true;
}

template <Arithmetic kind>
bool ArithmeticBody(CompilerX86& compiler, const Operands& operands) {
    const auto& source = operands.aaSource;
    Assembler& code = compiler.code;
    if (IsScalar(operands, kind == Arithmetic::Mad ? 3 : 2)) {
        const ULONG c = Written(operands.dwMask).ai[0];
        Load(compiler, source[0][c]);
        Combine(code, kind, source[1][c]);
        if (kind == Arithmetic::Mad) CompileX86_EmitAdd(code, source[2][c]);
        StoreAll(compiler, operands, operands.dwMask, true);
        return true;
    }
    StackOrder stack = LoadEach(compiler, operands, 0);
    stack.EachValue(code, [&](ULONG c) { Combine(code, kind, source[1][c]); });
    if (kind == Arithmetic::Mad)
        stack.EachValue(code, [&](ULONG c) { CompileX86_EmitAdd(code, source[2][c]); });
    stack.Queue(compiler, operands);
    return true;
}

// first × (second − third) + third
bool Lrp(CompilerX86& compiler, const Operands& operands) {
    const auto& source = operands.aaSource;
    Assembler& code = compiler.code;
    StackOrder stack = LoadEach(compiler, operands, 1);
    stack.EachValue(code, [&](ULONG c) { CompileX86_EmitSubtract(code, source[2][c]); });
    stack.EachValue(code, [&](ULONG c) { CompileX86_EmitMultiply(code, source[0][c]); });
    stack.EachValue(code, [&](ULONG c) { CompileX86_EmitAdd(code, source[2][c]); });
    stack.Queue(compiler, operands);
    return true;
}

template <ShaderOpcode opcode>
bool Reciprocal(CompilerX86& compiler, const Operands& operands) {
    const OperandLocation x = operands.aaSource[0][kW];
    Assembler& code = compiler.code;
    Flush(compiler);
    if (opcode == ShaderOpcode::Sqrt) {
        Load(compiler, x);
    } else {
        code.Fld1();
        code.Arithmetic(FloatOp::Div, x);
        if (x.IsNegated()) code.Fchs();
    }
    if (opcode != ShaderOpcode::Rcp) {
        code.Fabs();
        code.Fsqrt();
    }
    StoreAll(compiler, operands, operands.dwMask, true);
    return true;
}

// x·x' + (y·y' + (z·z' + w·w')), rounded only when stored.
template <ULONG cTerms>
bool Dot(CompilerX86& compiler, const Operands& operands) {
    const auto& source = operands.aaSource;
    Assembler& code = compiler.code;
    for (ULONG k = 0; k < cTerms; ++k) Load(compiler, source[0][k]);
    CompileX86_EmitMultiply(code, source[1][cTerms - 1]);
    for (ULONG k = cTerms - 1; k-- > 0;) {
        code.Fxch(1);
        CompileX86_EmitMultiply(code, source[1][k]);
        code.Faddp(1);
    }
    StoreAll(compiler, operands, operands.dwMask, true);
    return true;
}

// The results stay on the stack until all sources are read, so a destination that is also a source is read
// as it was.
template <bool bMin>
bool MinMax(CompilerX86& compiler, const Operands& operands) {
    Assembler& code = compiler.code;
    StackOrder stack{};
    const ComponentList written = Written(operands.dwMask);
    for (ULONG k = 0; k < written.c; ++k) {
        const ULONG c = written.ai[k];
        Load(compiler, operands.aaSource[0][c]);
        Load(compiler, operands.aaSource[1][c]);
        code.Fcomi(1);
        if (bMin)
            code.Fcmovnbe(1);  // the first when the second is greater
        else
            code.Fcmovb(1);  // the first when the second is less, or either is no number
        code.FstpSt(1);
        stack.ai[written.c - 1 - k] = c;
    }
    stack.c = written.c;
    stack.Queue(compiler, operands);
    return true;
}

// 1.0 and 0.0 lie under the operands and the results so far. The results are stored once every source is
// read.
template <bool bLess>
bool SetOnCompare(CompilerX86& compiler, const Operands& operands) {
    Assembler& code = compiler.code;
    Flush(compiler);
    code.Fldz();
    code.Fld1();
    const ComponentList written = Written(operands.dwMask);
    for (ULONG k = 0; k < written.c; ++k) {
        Load(compiler, operands.aaSource[0][written.ai[k]]);
        Load(compiler, operands.aaSource[1][written.ai[k]]);
        code.Fcomi(1);
        const ULONG iOne = k + 2, iZero = k + 3;
        code.Fcmovnbe(bLess ? iOne : iZero);  // the second is greater
        code.Fcmovbe(bLess ? iZero : iOne);   // it is not, or either is no number
        code.FstpSt(1);
    }
    for (ULONG k = written.c; k-- > 0;) code.Fstp(operands.aDest[written.ai[k]]);
    code.Drop(2);
    return true;
}

// The floor cannot convert an infinity, so the bit pattern of the value as the instruction reads it is tested
// first: minus infinity stores 0.0 and plus infinity stores itself into the components of `dwMask`. Returns
// the jump over the rest, which the caller binds after it; the computation follows.
Label InfinityTest(CompilerX86& compiler, const Operands& operands, DWORD dwMask, BYTE jJumpOver) {
    const OperandLocation x = operands.aaSource[0][kW];
    Assembler& code = compiler.code;
    Label toStore, toCompute;
    if (!x.IsRelative() && !x.IsNegated()) {
        code.MoveImmediate(kEdx, kMinusInfinity);
        code.Addressed({0x33}, kEdx, kEbx, x.Offset());  // xor edx, [x]: 0 for minus infinity
        toStore = code.Jump(kJe);
        code.Bytes({0xC7, 0xC2});
        code.Dword(kPlusInfinity);
        code.Addressed({0x3B}, kEdx, kEbx, x.Offset());
        toCompute = code.Jump(kJne);
    } else {
        if (x.IsRelative()) {
            code.RelativeAddressInEax(x);
            code.Bytes({0x8B, 0x04, 0x03});  // mov eax, [ebx+eax]
        } else {
            code.Addressed({0x8B}, kEax, kEbx, x.Offset());
        }
        if (x.IsNegated()) {
            code.Byte(0x35);  // xor eax, imm32
            code.Dword(kSignBit);
        }
        code.MoveImmediate(kEdx, kMinusInfinity);
        code.Bytes({0x33, 0xD0});  // xor edx, eax
        toStore = code.Jump(kJe);
        code.Bytes({0xC7, 0xC2});
        code.Dword(kPlusInfinity);
        code.Bytes({0x3B, 0xD0});  // cmp edx, eax
        toCompute = code.Jump(kJne);
    }
    code.Bind(toStore);
    for (ULONG i = 0; i < kComponents; ++i) {
        if (dwMask >> i & 1) code.Store(kEdx, operands.aDest[i]);
    }
    const Label over = code.Jump(jJumpOver);
    code.Bind(toCompute);
    return over;
}

// 2^ST0, with 1.0 at `iOne` under it. The floor goes through the first scratch integer and stays under the
// power; 1.0 is left in place.
void PowerOfTwo(Assembler& code, ULONG iOne) {
    code.Fist(kScratchOffset);
    code.Fild(kScratchOffset);
    code.FsubFromSt(1);  // the fraction, under the floor
    code.Fxch(1);
    code.F2xm1();
    code.FaddSt(iOne);
    code.Fscale();
}

// Drops the floor and the value under it, which lie under the power.
void DropFloorAndBelow(Assembler& code) {
    code.Fxch(2);
    code.Drop(2);
}

bool Exp(CompilerX86& compiler, const Operands& operands) {
    Assembler& code = compiler.code;
    Flush(compiler);
    const Label end = InfinityTest(compiler, operands, operands.dwMask, kJmpShort);
    code.Fld1();
    Load(compiler, operands.aaSource[0][kW]);
    PowerOfTwo(code, 2);
    DropFloorAndBelow(code);
    StoreAll(compiler, operands, operands.dwMask, false);
    code.Bind(end);
    return true;
}

// (2^floor, fraction, 2^x with a short mantissa, 1). Only what a written component needs is computed.
bool Expp(CompilerX86& compiler, const Operands& operands) {
    Assembler& code = compiler.code;
    const DWORD dwXyz = operands.dwMask & 7;
    Flush(compiler);
    if (dwXyz) {
        const Label end = InfinityTest(compiler, operands, dwXyz, kJmpNear);
        Load(compiler, operands.aaSource[0][kW]);
        code.Fist(kScratchOffset);
        code.Fild(kScratchOffset);  // the floor n, over x
        if (Has(operands, 2)) {
            code.FldSt(1);
            code.FsubSt(1);
            code.F2xm1();
            code.Fld1();
            code.Faddp(1);
            code.Fscale();
            code.Fstp(operands.aDest[2]);
            code.AndImmediate(operands.aDest[2], kCutMantissa);
        }
        if (Has(operands, 1)) {
            code.FldSt(1);
            code.FsubSt(1);
            code.Fstp(operands.aDest[1]);
        }
        if (Has(operands, 0)) {
            code.Fld1();
            code.Fscale();
            code.Fstp(operands.aDest[0]);
        }
        code.Drop(2);
        code.Bind(end);
    }
    if (Has(operands, kW)) {
        code.Fld1();
        CompileX86_QueueStore(compiler.Pending, operands.aDest[kW]);
    }
    return true;
}

bool Log(CompilerX86& compiler, const Operands& operands) {
    Assembler& code = compiler.code;
    Flush(compiler);
    code.Fldz();
    code.Fld1();
    Load(compiler, operands.aaSource[0][kW]);
    code.Fabs();
    code.Fcomi(2);
    const Label compute = code.Jump(kJne);
    code.Drop(3);  // zero, or no number
    code.MoveImmediate(kEax, kMinusInfinity);
    const ComponentList written = Written(operands.dwMask);
    for (ULONG k = 0; k < written.c; ++k) code.Store(kEax, operands.aDest[written.ai[k]]);
    const Label end = code.Jump(kJmpShort);
    code.Bind(compute);
    code.Fyl2x();
    StoreAll(compiler, operands, operands.dwMask, false);
    code.Drop();
    code.Bind(end);
    return true;
}

// (exponent, significand, log2 with a short mantissa, 1) of |x|; (−∞, 1, −∞, 1) for 0.
bool Logp(CompilerX86& compiler, const Operands& operands) {
    Assembler& code = compiler.code;
    Flush(compiler);
    Load(compiler, operands.aaSource[0][kW]);
    code.Fldz();
    code.Fcomip(1);
    const Label zero = code.Jump(kJe);
    code.Fabs();
    if (Has(operands, 2)) {
        code.Fld1();
        code.FldSt(1);
        code.Fyl2x();
        code.Fstp(operands.aDest[2]);
        code.AndImmediate(operands.aDest[2], kCutMantissa);
    }
    if (Has(operands, 0) || Has(operands, 1)) {
        code.Fxtract();
        if (Has(operands, 1))
            code.Fstp(operands.aDest[1]);
        else
            code.Drop();
        if (Has(operands, 0))
            code.Fstp(operands.aDest[0]);
        else
            code.Drop();
    } else {
        code.Drop();
    }
    const Label done = code.Jump(kJmpShort);
    code.Bind(zero);
    code.Drop();
    code.MoveImmediate(kEax, kMinusInfinity);
    code.MoveImmediate(kEdx, kOne);
    if (Has(operands, 0)) code.Store(kEax, operands.aDest[0]);
    if (Has(operands, 1)) code.Store(kEdx, operands.aDest[1]);
    if (Has(operands, 2)) code.Store(kEax, operands.aDest[2]);
    code.Bind(done);
    if (Has(operands, kW)) {
        code.MoveImmediate(kEax, kOne);
        code.Store(kEax, operands.aDest[kW]);
    }
    return true;
}

// With 0.0 over 1.0 on the stack: the first to the components of `dwZeros`, the second to those of `dwOnes`.
void StoreZerosAndOnes(CompilerX86& compiler, const Operands& operands, DWORD dwZeros, DWORD dwOnes) {
    StoreAll(compiler, operands, operands.dwMask & dwZeros, false);
    StoreAll(compiler, operands, operands.dwMask & dwOnes, false);
}

constexpr DWORD kBitX = 1, kBitY = 2, kBitZ = 4, kBitW = 8;

bool Lit(CompilerX86& compiler, const Operands& operands) {
    const auto& source = operands.aaSource[0];
    Assembler& code = compiler.code;
    Flush(compiler);
    code.Fld1();
    code.Fldz();
    Load(compiler, source[0]);
    code.Fcomi(1);
    const Label positive = code.Jump(kJa);
    code.Drop();
    StoreZerosAndOnes(compiler, operands, kBitY | kBitZ, kBitX | kBitW);
    const Label endFromFirst = code.Jump(kJmpNear);

    code.Bind(positive);
    Load(compiler, source[kW]);
    Load(compiler, source[1]);
    code.Fxch(2);  // x, w, y, 0, 1
    if (Has(operands, 1))
        code.Fstp(operands.aDest[1]);
    else
        code.Drop();
    code.Fxch(1);  // y, w, 0, 1
    code.Fcomi(2);
    const Label power = code.Jump(kJa);
    code.Drop(2);
    StoreZerosAndOnes(compiler, operands, kBitZ, kBitX | kBitW);
    const Label endFromSecond = code.Jump(kJmpShort);

    code.Bind(power);
    code.Fxch(1);  // w, y, 0, 1
    code.FldConstant(kPowerLimit);
    code.FldConstant(kMinusPowerLimit);
    code.Fcomi(2);
    code.Fcmovb(2);
    code.Fxch(2);
    code.Drop();
    code.Fcomi(1);
    code.Fcmovnbe(1);
    code.Fxch(1);
    code.Drop();  // the limited power p, y, 0, 1
    code.Fxch(1);
    code.Fyl2x();  // p·log2(y), 0, 1
    PowerOfTwo(code, 3);
    DropFloorAndBelow(code);  // the power, 1
    if (Has(operands, 2))
        code.Fstp(operands.aDest[2]);
    else
        code.Drop();
    StoreAll(compiler, operands, operands.dwMask & (kBitX | kBitW), false);
    code.Bind(endFromSecond);
    code.Bind(endFromFirst);
    return true;
}

// (1, first.y × second.y, first.z, second.w)
bool Dst(CompilerX86& compiler, const Operands& operands) {
    const auto& source = operands.aaSource;
    Assembler& code = compiler.code;
    if (!(operands.dwMask & (kBitY | kBitZ | kBitW))) Flush(compiler);
    if (Has(operands, kW)) Load(compiler, source[1][kW]);
    if (Has(operands, 2)) Load(compiler, source[0][2]);
    if (Has(operands, 1)) {
        Load(compiler, source[0][1]);
        Load(compiler, source[1][1]);
        code.FmulSt(1);
        code.Fstp(operands.aDest[1]);
        code.Drop();
    }
    if (Has(operands, 2)) code.Fstp(operands.aDest[2]);
    if (Has(operands, kW)) code.Fstp(operands.aDest[kW]);
    if (Has(operands, 0)) {
        code.Fld1();
        code.Fstp(operands.aDest[0]);
    }
    return true;
}

// x − floor(x), with one scratch integer for each written component.
bool Frc(CompilerX86& compiler, const Operands& operands) {
    Assembler& code = compiler.code;
    const ComponentList written = Written(operands.dwMask);
    for (ULONG k = 0; k < written.c; ++k) {
        Load(compiler, operands.aaSource[0][written.ai[k]]);
        code.Fist(kScratchOffset + 4 * k);
    }
    for (ULONG k = 0; k < written.c; ++k) code.Fild(kScratchOffset + 4 * k);
    for (ULONG k = 0; k < written.c; ++k) code.Fsubp(written.c);
    StackOrder stack{};
    for (ULONG k = 0; k < written.c; ++k) stack.ai[written.c - 1 - k] = written.ai[k];
    stack.c = written.c;
    stack.Queue(compiler, operands);
    return true;
}

// Where the register file of a location ends: the rows of a matrix must all lie in it.
DWORD EndOfFile(OperandLocation location) {
    for (DWORD dwEnd : {kConstantsEnd, kInputsOffset, kScratchOffset}) {
        if (location.Offset() < dwEnd) return dwEnd;
    }
    return 0;
}

// Rows of registers from the second source's register, one for each written component up to cRows; each sum
// goes straight to its component. Every row is read as the second source would be read from its own register:
// with that source's swizzle and relative addressing, but not its negation. The last row written takes the
// loaded values themselves.
template <ULONG cTerms, ULONG cRows>
bool Matrix(CompilerX86& compiler, const Operands& operands) {
    constexpr DWORD kRowBytes = 16;
    const auto& rowSource = operands.aaSource[1];
    Assembler& code = compiler.code;
    // Registers start on 16 bytes, wherever the swizzle points within the first.
    const DWORD dwFirstRow = rowSource[0].Offset() & ~(kRowBytes - 1);
    if (!rowSource[0].IsRelative() && dwFirstRow + kRowBytes * cRows > EndOfFile(rowSource[0])) {
        DebugTrace("CompileX86_LoadSource - Invalid source operand type!!\n");
        return false;
    }
    const ComponentList rows = Written(operands.dwMask & ((1 << cRows) - 1));
    if (rows.c == 0) return true;

    for (ULONG k = 0; k < cTerms; ++k) Load(compiler, operands.aaSource[0][k]);
    // The row's own negation is not applied.
    const auto multiply = [&](ULONG r, ULONG k) {
        code.Arithmetic(FloatOp::Mul, rowSource[k].Plus(kRowBytes * r));
    };
    for (ULONG r : std::span{rows.ai, rows.c}) {
        if (r != rows.Last()) {
            for (ULONG k = 0; k < cTerms; ++k) code.FldSt(cTerms - 1);
        }
        if constexpr (cTerms == 4) {
            // (x·x' + w·w') + (y·y' + z·z')
            multiply(r, 3);
            code.Fxch(1);
            multiply(r, 2);
            code.Fxch(2);
            multiply(r, 1);
            code.Fxch(3);
            multiply(r, 0);
            code.Fxch(2);
            code.Faddp(3);
            code.Faddp(1);
            code.Faddp(1);
        } else {
            // x·x' + (y·y' + z·z')
            multiply(r, 2);
            code.Fxch(1);
            multiply(r, 1);
            code.Faddp(1);
            code.Fxch(1);
            multiply(r, 0);
            code.Faddp(1);
        }
        code.Fstp(operands.aDest[r]);
    }
    return true;
}

}  // namespace

const X86Emitter kX86Emitters[kX86EmitterCount] = {
    EmitNop,
    Emit<Mov>,
    Emit<ArithmeticBody<Arithmetic::Add>>,
    Emit<ArithmeticBody<Arithmetic::Sub>>,
    Emit<ArithmeticBody<Arithmetic::Mad>>,
    Emit<ArithmeticBody<Arithmetic::Mul>>,
    Emit<Reciprocal<ShaderOpcode::Rcp>>,
    Emit<Reciprocal<ShaderOpcode::Rsq>>,
    Emit<Dot<3>>,
    Emit<Dot<4>>,
    Emit<MinMax<true>>,
    Emit<MinMax<false>>,
    Emit<SetOnCompare<true>>,
    Emit<SetOnCompare<false>>,
    Emit<Exp>,
    Emit<Log>,
    Emit<Lit>,
    Emit<Dst>,
    Emit<Lrp, true>,
    Emit<Frc, true>,
    Emit<Matrix<4, 4>>,
    Emit<Matrix<4, 3>>,
    Emit<Matrix<3, 4>>,
    Emit<Matrix<3, 3>>,
    Emit<Matrix<3, 2>>,
    Emit<Reciprocal<ShaderOpcode::Sqrt>>,
    Emit<Expp>,
    Emit<Logp>,
};
