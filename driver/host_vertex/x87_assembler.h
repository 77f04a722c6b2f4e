// Writes 32-bit x86 and x87 instructions into a fixed buffer. It refuses to run past the buffer, to push a
// ninth value on the x87 stack, to pop an empty one, and to aim a short jump out of its reach: each marks the
// code as failed, and the compiler gives up on the shader.
#pragma once

#include <initializer_list>

#include "platform/types.h"
#include "vertex_engine/shader_record.h"

namespace x86 {

// The register numbers that ModRM bytes hold.
constexpr BYTE kEax = 0;
constexpr BYTE kEdx = 2;
constexpr BYTE kEbx = 3;
constexpr BYTE kEsi = 6;
constexpr BYTE kEdi = 7;

// The reg field of the x87 arithmetic forms D8 /r.
enum class FloatOp : BYTE { Add = 0, Mul = 1, Sub = 4, Div = 6 };

// The x87 unit has eight registers, and the processor does not notice a ninth push for us.
constexpr ULONG kStackDepth = 8;

constexpr BYTE kJe = 0x74;
constexpr BYTE kJne = 0x75;
constexpr BYTE kJa = 0x77;
constexpr BYTE kJmpShort = 0xEB;
constexpr BYTE kJmpNear = 0xE9;

// The code reaches the register area through ebx with these offsets.
constexpr DWORD kConstantsEnd = offsetof(ShaderRegisterArea, aTemporary);
constexpr DWORD kTemporariesOffset = offsetof(ShaderRegisterArea, aTemporary);
constexpr DWORD kInputsOffset = offsetof(ShaderRegisterArea, aInput);
constexpr DWORD kScratchOffset = offsetof(ShaderRegisterArea, alScratch);
constexpr DWORD kZeroOffset = offsetof(ShaderRegisterArea, aZero);
constexpr DWORD kAddressOffset = offsetof(ShaderRegisterArea, lAddress);
constexpr DWORD kCallerControlOffset = offsetof(ShaderRegisterArea, dwCallerControlWord);
constexpr DWORD kControlOffset = offsetof(ShaderRegisterArea, dwControlWord);

// Bit patterns that the code stores with integer moves.
constexpr DWORD kMinusInfinity = 0xFF800000;
constexpr DWORD kPlusInfinity = 0x7F800000;
constexpr DWORD kOne = 0x3F800000;
constexpr DWORD kSignBit = 0x80000000;

// One component of one operand: its byte offset from the register area (ebx) or the output vertex (edi).
// A source keeps its token's high byte, with the negation; a destination keeps its base register there.
struct OperandLocation {
    DWORD dwValue;

    static constexpr DWORD kOffsetMask = 0x7FFF;
    static constexpr DWORD kRelative = 0x8000;  // a0.x × 16 is added at run time
    static constexpr DWORD kHighShift = 24;
    static constexpr DWORD kNegate = 0x01000000;

    constexpr DWORD Offset() const { return dwValue & kOffsetMask; }
    constexpr bool IsRelative() const { return dwValue & kRelative; }
    constexpr bool IsNegated() const { return dwValue & kNegate; }
    constexpr BYTE Base() const { return BYTE(dwValue >> kHighShift); }
    constexpr OperandLocation Plus(DWORD cb) const { return {dwValue + cb}; }
    constexpr bool operator==(const OperandLocation&) const = default;
};

constexpr OperandLocation DestinationAt(DWORD dwOffset, BYTE jBase) {
    return {dwOffset | DWORD(jBase) << OperandLocation::kHighShift};
}

// A forward jump whose target is not yet written, with the stack depth that the target must have.
struct Label {
    BYTE* pDisplacement = nullptr;
    ULONG cbDisplacement = 0;
    ULONG cDepth = 0;
};

class Assembler {
public:
    void Start(BYTE* pStart, BYTE* pEnd) {
        pCodeWrite = pStart;
        pEnd_ = pEnd;
        cDepth_ = 0;
        bFailed_ = bUnreachable_ = false;
    }

    ULONG Depth() const { return cDepth_; }
    bool Failed() const { return bFailed_; }
    void Fail() { bFailed_ = true; }

    void Byte(BYTE j) {
        if (pCodeWrite == pEnd_) return Fail();
        *pCodeWrite++ = j;
    }
    void Bytes(std::initializer_list<BYTE> bytes) {
        for (BYTE j : bytes) Byte(j);
    }
    void Dword(DWORD dw) {
        for (int i = 0; i < 4; ++i) Byte(BYTE(dw >> 8 * i));
    }

    // An instruction whose ModRM byte addresses [base + disp32].
    void Addressed(std::initializer_list<BYTE> opcode, BYTE jReg, BYTE jBase, DWORD dwDisplacement) {
        Bytes(opcode);
        Byte(BYTE(0x80 | jReg << 3 | jBase));
        Dword(dwDisplacement);
    }

    // The stack as the code leaves it. Each x87 instruction below says what it pushes and pops.
    void Push(ULONG c = 1) {
        cDepth_ += c;
        if (cDepth_ > kStackDepth) Fail();
    }
    void Pop(ULONG c = 1) {
        if (c > cDepth_) {
            Fail();
            c = cDepth_;
        }
        cDepth_ -= c;
    }

    // eax = a0.x × 16 + the location's offset, or the zeros when that falls outside the constants.
    void RelativeAddressInEax(OperandLocation location) {
        Addressed({0x8B}, kEax, kEbx, kAddressOffset);
        Bytes({0xC1, 0xE0, 0x04});
        Byte(0x05);
        Dword(location.Offset());
        Byte(0x3D);
        Dword(kConstantsEnd);
        Bytes({0x72, 0x05});
        Byte(0xB8);
        Dword(kZeroOffset);
    }

    // fld dword, from a register area location.
    void Fld(OperandLocation location) {
        if (location.IsRelative()) {
            RelativeAddressInEax(location);
            Bytes({0xD9, 0x04, 0x03});
        } else {
            Addressed({0xD9}, 0, kEbx, location.Offset());
        }
        Push();
    }
    // ST0 op= a register area location.
    void Arithmetic(FloatOp op, OperandLocation location) {
        const BYTE jReg = static_cast<BYTE>(op);
        if (location.IsRelative()) {
            RelativeAddressInEax(location);
            Bytes({0xD8, BYTE(0x04 | jReg << 3), 0x03});
        } else {
            Addressed({0xD8}, jReg, kEbx, location.Offset());
        }
    }
    void Fst(OperandLocation destination) { Addressed({0xD9}, 2, destination.Base(), destination.Offset()); }
    void Fstp(OperandLocation destination) {
        Addressed({0xD9}, 3, destination.Base(), destination.Offset());
        Pop();
    }
    void FldConstant(const float& flValue) {
        Bytes({0xD9, 0x05});
        Dword(DWORD(reinterpret_cast<ULONG>(&flValue)));
        Push();
    }
    void Fild(DWORD dwOffset) {
        Addressed({0xDB}, 0, kEbx, dwOffset);
        Push();
    }
    void Fist(DWORD dwOffset) { Addressed({0xDB}, 2, kEbx, dwOffset); }
    void Fistp(DWORD dwOffset) {
        Addressed({0xDB}, 3, kEbx, dwOffset);
        Pop();
    }
    void FildWordFromInput(DWORD dwOffset) {
        Addressed({0xDF}, 0, kEsi, dwOffset);
        Push();
    }

    void Fld1() { Pushing({0xD9, 0xE8}); }
    void Fldz() { Pushing({0xD9, 0xEE}); }
    void Fchs() { Bytes({0xD9, 0xE0}); }
    void Fabs() { Bytes({0xD9, 0xE1}); }
    void Fsqrt() { Bytes({0xD9, 0xFA}); }
    void F2xm1() { Bytes({0xD9, 0xF0}); }
    void Fscale() { Bytes({0xD9, 0xFD}); }
    void Fyl2x() { Popping({0xD9, 0xF1}); }
    void Fxtract() { Pushing({0xD9, 0xF4}); }
    void FldSt(ULONG i) { Pushing({0xD9, BYTE(0xC0 + i)}); }
    void Fxch(ULONG i) { Bytes({0xD9, BYTE(0xC8 + i)}); }
    void FstpSt(ULONG i) { Popping({0xDD, BYTE(0xD8 + i)}); }
    void Drop(ULONG c = 1) {
        for (ULONG i = 0; i < c; ++i) FstpSt(0);
    }
    void FaddSt(ULONG i) { Bytes({0xD8, BYTE(0xC0 + i)}); }
    void FmulSt(ULONG i) { Bytes({0xD8, BYTE(0xC8 + i)}); }
    void FsubSt(ULONG i) { Bytes({0xD8, BYTE(0xE0 + i)}); }
    void FsubFromSt(ULONG i) { Bytes({0xDC, BYTE(0xE8 + i)}); }  // st(i) = st(i) - st(0)
    void Faddp(ULONG i) { Popping({0xDE, BYTE(0xC0 + i)}); }
    void Fsubp(ULONG i) { Popping({0xDE, BYTE(0xE8 + i)}); }  // st(i) = st(i) - st(0), pop
    void Fcomi(ULONG i) { Bytes({0xDB, BYTE(0xF0 + i)}); }
    void Fcomip(ULONG i) { Popping({0xDF, BYTE(0xF0 + i)}); }
    void Fcmovb(ULONG i) { Bytes({0xDA, BYTE(0xC0 + i)}); }
    void Fcmovbe(ULONG i) { Bytes({0xDA, BYTE(0xD0 + i)}); }
    void Fcmovnbe(ULONG i) { Bytes({0xDB, BYTE(0xD0 + i)}); }

    // mov [base + disp32], reg
    void Store(BYTE jReg, OperandLocation destination) {
        Addressed({0x89}, jReg, destination.Base(), destination.Offset());
    }
    void MoveImmediate(BYTE jReg, DWORD dwValue) {
        Byte(BYTE(0xB8 + jReg));
        Dword(dwValue);
    }
    // mov dword [base + disp32], imm32
    void StoreImmediate(BYTE jBase, DWORD dwOffset, DWORD dwValue) {
        Addressed({0xC7}, 0, jBase, dwOffset);
        Dword(dwValue);
    }
    // and dword [destination], imm32
    void AndImmediate(OperandLocation destination, DWORD dwValue) {
        Addressed({0x81}, 4, destination.Base(), destination.Offset());
        Dword(dwValue);
    }

    Label Jump(BYTE jOpcode) {
        Byte(jOpcode);
        const bool bNear = jOpcode == kJmpNear;
        const Label label{pCodeWrite, bNear ? 4u : 1u, cDepth_};
        if (bNear)
            Dword(0);
        else
            Byte(0);
        if (bNear || jOpcode == kJmpShort) bUnreachable_ = true;
        return label;
    }

    // The code from here on is where the jump lands. Code that ends in an unconditional jump does not fall
    // through, so the depth comes from the jump; otherwise both ways in must agree.
    void Bind(const Label& label) {
        if (bUnreachable_)
            cDepth_ = label.cDepth;
        else if (cDepth_ != label.cDepth)
            Fail();
        bUnreachable_ = false;
        if (bFailed_) return;
        const LONG lDistance = LONG(pCodeWrite - (label.pDisplacement + label.cbDisplacement));
        if (label.cbDisplacement == 1) {
            if (lDistance > 127) return Fail();
            *label.pDisplacement = BYTE(lDistance);
        } else {
            for (int i = 0; i < 4; ++i) label.pDisplacement[i] = BYTE(ULONG(lDistance) >> 8 * i);
        }
    }

    // jg rel32 back to `pTarget`.
    void JumpBackIfGreater(const BYTE* pTarget) {
        Bytes({0x0F, 0x8F});
        Dword(DWORD(pTarget - (pCodeWrite + 4)));
    }

    BYTE* pCodeWrite = nullptr;  // the next free byte

private:
    void Pushing(std::initializer_list<BYTE> bytes) {
        Bytes(bytes);
        Push();
    }
    void Popping(std::initializer_list<BYTE> bytes) {
        Bytes(bytes);
        Pop();
    }

    BYTE* pEnd_ = nullptr;
    ULONG cDepth_ = 0;
    bool bFailed_ = false;
    bool bUnreachable_ = false;
};

}  // namespace x86
