// The vertex engine's instruction words and the two words that set up a data slot, for the microcode
// generator and the shader compiler. docs/vertex-engine.md says what each word does.
#pragma once

#include "platform/integers.h"

using VeWord = ULONG;

namespace ve {

constexpr ULONG kRegisters = 32;
constexpr ULONG kSlots = 16;

// Where a word's fields begin. Vector words name fs, ft and fd where integer words have rd, rt and the shift.
namespace field {
constexpr ULONG kOpcode = 26;
constexpr ULONG kRs = 21;
constexpr ULONG kRt = 16;
constexpr ULONG kRd = 11;
constexpr ULONG kShift = 6;
constexpr ULONG kFt = kRt;
constexpr ULONG kFs = kRd;
constexpr ULONG kFd = kShift;
constexpr ULONG kImmediateMask = 0xFFFF;
}  // namespace field

// Set in a vector word whose field names a slot instead of a register.
namespace port {
constexpr VeWord kT = 1 << 21;
constexpr VeWord kS = 1 << 22;
constexpr VeWord kD = 1 << 23;
}  // namespace port

enum class IntReg : ULONG {};

constexpr IntReg R(ULONG iRegister) {
    return IntReg{iRegister};
}

// A vector register or a slot. The default is what an unused field holds.
struct Operand {
    ULONG iNumber = 0;
    bool bSlot = false;

    bool operator==(const Operand&) const = default;
};

constexpr Operand F(ULONG iRegister) {
    return {iRegister, false};
}

constexpr Operand Slot(ULONG iSlot) {
    return {iSlot, true};
}

// These registers hold one value: they take lane x of a result and supply it in every lane.
constexpr ULONG kFirstScalarRegister = 1;
constexpr ULONG kLastScalarRegister = 6;

constexpr Operand kOnes = F(30);
constexpr Operand kZeros = F(31);
constexpr IntReg kZero = R(0);
constexpr IntReg kLink = R(31);

// The integer registers that the driver's packets load.
constexpr IntReg kCullFlag = R(20);
constexpr IntReg kShaderEntry = R(24);
constexpr IntReg kColourStageEntry = R(28);
constexpr IntReg kClipStageEntry = R(29);

// What the resident stage program and a compiled shader's frames agree on.
namespace shader_call {
constexpr IntReg kRelativeSlotWord = R(2);  // word A of kRelativeSlot, without an address
constexpr IntReg kNextFrame = R(7);
constexpr IntReg kSecondProgram = R(16);
constexpr IntReg kReturnAddress = R(25);
constexpr IntReg kHasSecondProgram = R(26);
constexpr ULONG kRelativeSlot = 15;
}  // namespace shader_call

enum class Opcode : ULONG {
    Register = 0x00,
    SignBranch = 0x01,
    Bgtz = 0x07,
    Addi = 0x08,
    Andi = 0x0C,
    Ori = 0x0D,
    Lui = 0x0F,
    Control = 0x10,
    Vector = 0x11,
    SetLow = 0x36,
    SetHigh = 0x37,
};

enum class IntOp : ULONG {
    Sll = 0x00,
    Srl = 0x02,
    Jr = 0x08,
    Stop = 0x0A,
    Trap = 0x0D,
    IAdd = 0x20,
    And = 0x24,
    Or = 0x25,
};

// Exp2 and Rcp take their one operand in ft, the others in fs. The compares have no fd.
enum class VectorOp : ULONG {
    Add = 0x00,
    Sub = 0x01,
    Mul = 0x02,
    Abs = 0x05,
    Mov = 0x06,
    Neg = 0x07,
    Exp2 = 0x08,
    Log2 = 0x09,
    GetHi = 0x0A,
    PutHi = 0x0B,
    GetY = 0x0C,
    PutY = 0x0D,
    Dp4 = 0x10,
    Pow = 0x16,
    Rcp = 0x18,
    Dp3 = 0x19,
    Max = 0x1A,
    Min = 0x1B,
    Sge = 0x1E,
    Slt = 0x1F,
    ItoF = 0x20,
    FtoI = 0x24,
    Ceq = 0x32,
    Clt = 0x3C,
    Cnge = 0x3D,
    Cle = 0x3E,
};

// What the rs field selects under Opcode::Control and Opcode::Vector.
enum class Format : ULONG { MoveFrom = 0x00, MoveTo = 0x04, Branch = 0x08, Arithmetic = 0x10 };

// What the rt field selects under Opcode::SignBranch and Format::Branch.
enum class SignTest : ULONG { Negative = 0x00, NotNegative = 0x01, NotNegativeAndLink = 0x11 };
enum class FlagTest : ULONG { False = 0, True = 1 };

template <typename Number>
constexpr VeWord Field(Number number, ULONG ulPosition) {
    return static_cast<ULONG>(number) % kRegisters << ulPosition;
}

template <typename Rs, typename Rt>
constexpr VeWord Encode(Opcode opcode, Rs rs, Rt rt, ULONG ulLowHalf) {
    return static_cast<ULONG>(opcode) << field::kOpcode | Field(rs, field::kRs) | Field(rt, field::kRt) |
           (ulLowHalf & field::kImmediateMask);
}

constexpr VeWord Vector(VectorOp op, Operand fd, Operand fs, Operand ft) {
    const ULONG ulLowHalf =
        Field(fs.iNumber, field::kFs) | Field(fd.iNumber, field::kFd) | static_cast<ULONG>(op);
    return Encode(Opcode::Vector, Format::Arithmetic, ft.iNumber, ulLowHalf) | (fd.bSlot ? port::kD : 0) |
           (fs.bSlot ? port::kS : 0) | (ft.bSlot ? port::kT : 0);
}

constexpr VeWord Vector(VectorOp op, Operand fd, Operand source) {
    const bool bInFt = op == VectorOp::Exp2 || op == VectorOp::Rcp;
    return bInFt ? Vector(op, fd, {}, source) : Vector(op, fd, source, {});
}

constexpr VeWord Compare(VectorOp op, Operand fs, Operand ft) {
    return Vector(op, {}, fs, ft);
}

constexpr VeWord Integer(IntOp op, IntReg rd, IntReg rs, IntReg rt) {
    return Encode(Opcode::Register, rs, rt, Field(rd, field::kRd) | static_cast<ULONG>(op));
}

constexpr VeWord Shift(IntOp op, IntReg rd, IntReg rt, ULONG cBits) {
    return Integer(op, rd, kZero, rt) | Field(cBits, field::kShift);
}

// Addi, Andi and Ori.
constexpr VeWord Immediate(Opcode opcode, IntReg rt, IntReg rs, LONG lValue) {
    return Encode(opcode, rs, rt, lValue);
}

constexpr VeWord Lui(IntReg rt, ULONG ulHighHalf) {
    return Encode(Opcode::Lui, kZero, rt, ulHighHalf);
}

constexpr VeWord Mtc1(IntReg rt, Operand fs) {
    return Encode(Opcode::Vector, Format::MoveTo, rt, Field(fs.iNumber, field::kFs));
}

constexpr VeWord Mfc1(IntReg rt, Operand fs) {
    return Encode(Opcode::Vector, Format::MoveFrom, rt, Field(fs.iNumber, field::kFs));
}

// Jumps and branches take effect after the next word, from which the offsets count, in words.
constexpr VeWord Jr(IntReg rs) {
    return Integer(IntOp::Jr, kZero, rs, kZero);
}

constexpr VeWord Branch(SignTest test, IntReg rs, LONG lOffset) {
    return Encode(Opcode::SignBranch, rs, test, lOffset);
}

constexpr VeWord Branch(FlagTest test, LONG lOffset) {
    return Encode(Opcode::Vector, Format::Branch, test, lOffset);
}

constexpr VeWord Bgtz(IntReg rs, LONG lOffset) {
    return Encode(Opcode::Bgtz, rs, kZero, lOffset);
}

constexpr VeWord Call(LONG lOffset) {
    return Branch(SignTest::NotNegativeAndLink, kZero, lOffset);
}

// Patches an immediate, an offset or a link word.
constexpr VeWord WithLowHalf(VeWord word, LONG lValue) {
    return (word & ~field::kImmediateMask) | (lValue & field::kImmediateMask);
}

// Stops the machine, which reports the code.
constexpr VeWord Trap(USHORT usCode) {
    return Integer(IntOp::Trap, kZero, kZero, kZero) | ULONG{usCode} << field::kShift;
}

constexpr VeWord kNopWord = Integer(IntOp::IAdd, kZero, kZero, kZero);   // the shader compiler's
constexpr VeWord kLibraryNop = Integer(IntOp::Or, kZero, kZero, kZero);  // the library's and the frames'
constexpr VeWord kStopWord = Integer(IntOp::Stop, kZero, kZero, kZero);
constexpr VeWord kBlockEnd = 0xFF2D2A2D;  // follows code; never executed

// Each slot has two set-up registers, which are the engine's control registers too.
enum class SetupReg : ULONG {};

constexpr SetupReg WordAOf(ULONG iSlot) {
    return SetupReg{2 * iSlot};
}

constexpr SetupReg WordBOf(ULONG iSlot) {
    return SetupReg{2 * iSlot + 1};
}

// Each loads the same half of a set-up register as it takes of the word.
constexpr VeWord SetLow(SetupReg reg, ULONG ulWord) {
    return Encode(Opcode::SetLow, kZero, reg, ulWord);
}

constexpr VeWord SetHigh(SetupReg reg, ULONG ulWord) {
    return Encode(Opcode::SetHigh, kZero, reg, ulWord >> 16);
}

constexpr VeWord Mtc0(IntReg rt, SetupReg reg) {
    return Encode(Opcode::Control, Format::MoveTo, rt, Field(reg, field::kRd));
}

enum class File : ULONG { Input = 0, Output = 1, Constant = 2, Free = 3 };

// Replicate: one component, read into every lane or written from its own lane.
// Permute: lane i is component i XOR the address's component.
enum class Family : ULONG { Replicate = 0, Permute = 1 };

constexpr ULONG kComponents = 4;
constexpr ULONG kBankLocations = 128;  // each vertex of a primitive has its own bank of inputs and outputs
constexpr ULONG kVertexBanks = 3;
constexpr ULONG kLocations = 512;

// A place in a file, or the distance between two.
constexpr ULONG Address(LONG lLocation, ULONG iComponent = 0) {
    return static_cast<ULONG>(lLocation) % kLocations * kComponents + iComponent % kComponents;
}

// The high half repeats the address without the vertex's bank.
constexpr ULONG SlotWordA(File file, Family family, ULONG ulAddress, ULONG ulAddressInBank) {
    return static_cast<ULONG>(file) << 30 | static_cast<ULONG>(family) << 28 | ulAddressInBank << 16 |
           ulAddress;
}

// After every cPeriod-th access the slot moves on by ulDistance; a period of 0 means never.
struct SlotStep {
    ULONG ulDistance;
    ULONG cPeriod;
};

// Where both steps are due, only B is taken.
constexpr ULONG SlotWordB(SlotStep stepA, SlotStep stepB) {
    const auto half = [](SlotStep step) { return step.cPeriod << 11 | step.ulDistance; };
    return half(stepA) << 16 | half(stepB);
}

// The locations that vertex fetch fills.
namespace input {
constexpr ULONG kPosition = 0;
constexpr ULONG kWeights = 1;
constexpr ULONG kFifthWeight = 2;  // or the last of fewer
constexpr ULONG kNormal = 3;
constexpr ULONG kDiffuse = 4;
constexpr ULONG kSpecular = 5;
constexpr ULONG kTexture0 = 6;
constexpr ULONG kTexture1 = 7;
constexpr ULONG kCount = 8;
}  // namespace input

namespace output {
constexpr ULONG kSpecular = 2;  // with the fog factor in w
constexpr ULONG kTexture0 = 3;  // with a shader's point size in z
constexpr ULONG kTexture1 = 4;
constexpr ULONG kDiffuse = 6;
constexpr ULONG kPosition = 7;
}  // namespace output

}  // namespace ve
