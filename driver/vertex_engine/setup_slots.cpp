#include "vertex_engine/setup_slots.h"

#include <iterator>

namespace {

constexpr DWORD kFileShift = 30;
constexpr DWORD kFamilyShift = 28;
constexpr DWORD kWordAUnusedBit = 1u << 29;
constexpr DWORD kFreeFile = static_cast<DWORD>(ve::File::Free);

// The low half of word B once a source steps: its own step never falls due, so the high half's step is taken.
constexpr ULONG kPeriodNever = 31;
constexpr ULONG kNoStepB = ve::SlotWordB({}, {ve::kComponents, kPeriodNever});
constexpr DWORD kStepBMask = 0xFFFF;

// The step a slot takes on its own: a distance in the low 11 bits, a period in the 5 above. Step A is the
// high half of word B.
constexpr DWORD kStepDistanceMask = 0x7FF;
constexpr DWORD kStepPeriodMask = 0x1F;
constexpr DWORD kStepPeriodOne = 1u << 11;
constexpr DWORD kStepAShift = 16;
constexpr DWORD kStepAPeriodShift = 27;
constexpr DWORD kComponentMask = ve::kComponents - 1;

// A constant slot gives out at most so many registers.
constexpr DWORD kConstantSlotUses = 30;

// The emit mask that sends both words of a slot.
constexpr BYTE kEmitBothWords = 0xF;

namespace step_dir {
constexpr DWORD kNone = 0;
constexpr DWORD kDown = 1;
constexpr DWORD kUp = 2;
}  // namespace step_dir

// Constants in different banks never share a slot: a slot's location wraps within its bank.
constexpr DWORD kThirdBankLocations = 32;
constexpr DWORD kBankEnds[] = {ve::kBankLocations, 2 * ve::kBankLocations,
                               2 * ve::kBankLocations + kThirdBankLocations};

DWORD ConstantBank(DWORD dwReg) {
    DWORD dwBank = 0;
    while (dwBank < std::size(kBankEnds) && dwReg >= kBankEnds[dwBank]) ++dwBank;
    return dwBank;
}

DWORD FileOf(DWORD dwWordA) {
    return dwWordA >> kFileShift;
}

// Each vertex pass reaches its own bank of inputs and outputs; the constants are the same for all.
DWORD LocationOf(const CompilerZLMR& compiler, const InstOperand& operand) {
    if (operand.dwFile == operand_file::kConstant) return operand.dwReg % ve::kLocations;
    return compiler.bPassIndex % 4 * ve::kBankLocations + operand.dwReg % ve::kBankLocations;
}

DWORD WordAOf(const CompilerZLMR& compiler, const InstOperand& operand) {
    return ve::SlotWordA(static_cast<ve::File>(operand.dwFile), static_cast<ve::Family>(operand.dwSwzFamily),
                         ve::Address(LocationOf(compiler, operand), operand.bComp),
                         ve::Address(operand.dwReg, operand.bComp));
}

DWORD WordBOf(const InstOperand& operand) {
    return ve::SlotWordB({operand.dwSelA, operand.dwStepA}, {operand.dwSelB, operand.dwStepB});
}

bool ServesKind(const VdrSetupSlot& slot, const InstOperand& operand) {
    return FileOf(slot.dwWordA) == operand.dwFile &&
           (slot.dwWordA >> kFamilyShift & 1) == operand.dwSwzFamily;
}

LONG Predicted(DWORD dwBase, DWORD dwStep, DWORD dwDir, DWORD u) {
    const LONG lMove = static_cast<LONG>(dwStep * u);
    return static_cast<LONG>(dwBase) + (dwDir == step_dir::kDown ? -lMove : lMove);
}

// The slot's stepping lands on the operand at its next access.
bool IsPredicted(const VdrSetupSlot& slot, const InstOperand& operand) {
    const DWORD u = slot.dwUseCount;
    const LONG lComp = Predicted(slot.dwBaseComp, slot.dwCompStep, slot.dwCompDir, u);
    return static_cast<LONG>(operand.dwReg) == Predicted(slot.dwBaseReg, slot.dwRegStep, slot.dwRegDir, u) &&
           operand.bComp == (static_cast<DWORD>(lComp) & kComponentMask);
}

void SetStep(LONG lDistance, DWORD& dwStep, DWORD& dwDir) {
    dwDir = lDistance < 0 ? step_dir::kDown : lDistance > 0 ? step_dir::kUp : step_dir::kNone;
    dwStep = static_cast<DWORD>(lDistance < 0 ? -lDistance : lDistance);
}

LONG RegisterDistance(const VdrSetupSlot& slot, const InstOperand& operand) {
    return static_cast<LONG>(operand.dwReg) - static_cast<LONG>(slot.dwBaseReg);
}

// The step of word B's high half: one more than the old period, and the distance between two accesses.
DWORD SteppedWordB(DWORD dwWordB, LONG lRegs, LONG lComps) {
    const DWORD dwPeriod = ((dwWordB >> kStepAPeriodShift) + 1) & kStepPeriodMask;
    const DWORD dwDistance = (static_cast<DWORD>(lRegs) % ve::kBankLocations * ve::kComponents +
                              (static_cast<DWORD>(lComps) & kComponentMask)) &
                             kStepDistanceMask;
    return dwPeriod << kStepAPeriodShift | dwDistance << kStepAShift | kNoStepB;
}

BOOL Place(CompilerZLMR& compiler, InstOperand& operand, ULONG iSlot) {
    VdrSetupSlot& slot = compiler.Slots[iSlot];
    ++slot.dwUseCount;
    operand.bSlot = static_cast<BYTE>(iSlot);
    operand.bNoSlot = 0;
    return TRUE;
}

// A second access: both words go out again.
BOOL PlaceSecond(CompilerZLMR& compiler, InstOperand& operand, ULONG iSlot) {
    compiler.Slots[iSlot].bEmitMask = kEmitBothWords;
    return Place(compiler, operand, iSlot);
}

// Sources and inputs step by register and component alike.
BOOL SecondUseStepping(CompilerZLMR& compiler, InstOperand& operand, ULONG iSlot, LONG lComps) {
    VdrSetupSlot& slot = compiler.Slots[iSlot];
    const LONG lRegs = RegisterDistance(slot, operand);
    SetStep(lRegs, slot.dwRegStep, slot.dwRegDir);
    SetStep(lComps, slot.dwCompStep, slot.dwCompDir);
    slot.dwWordB = SteppedWordB(slot.dwWordB, lRegs, lComps);
    return PlaceSecond(compiler, operand, iSlot);
}

BOOL SecondUseSource(CompilerZLMR& compiler, InstOperand& operand, ULONG iSlot) {
    const VdrSetupSlot& slot = compiler.Slots[iSlot];
    const LONG lComps =
        static_cast<LONG>(operand.bComp) - static_cast<LONG>(slot.dwWordB >> kStepAShift & kComponentMask);
    return SecondUseStepping(compiler, operand, iSlot, lComps);
}

bool AcceptsInput(CompilerZLMR& compiler, InstOperand& operand, ULONG iSlot) {
    const VdrSetupSlot& slot = compiler.Slots[iSlot];
    if (slot.dwUseCount == 1) return SecondUseInput(compiler, operand, iSlot);
    return slot.dwUseCount >= 2 && IsPredicted(slot, operand) && Place(compiler, operand, iSlot);
}

bool AcceptsConstant(CompilerZLMR& compiler, InstOperand& operand, ULONG iSlot) {
    const VdrSetupSlot& slot = compiler.Slots[iSlot];
    if (ConstantBank(operand.dwReg) != slot.dwBank) return false;
    if (slot.dwUseCount == 1) {
        const LONG lRegs = RegisterDistance(slot, operand);
        return lRegs >= -1 && lRegs <= 1 && SecondUseConstant(compiler, operand, iSlot);
    }
    return slot.dwUseCount >= 2 && slot.dwUseCount < kConstantSlotUses && IsPredicted(slot, operand) &&
           Place(compiler, operand, iSlot);
}

// A write of several pushes advances the slot on its own, so it only ever shares with single pushes
// if it is the first.
bool AcceptsOutput(CompilerZLMR& compiler, InstOperand& operand, ULONG iSlot) {
    const VdrSetupSlot& slot = compiler.Slots[iSlot];
    if (operand.bWriteFirst != 1 || operand.dwWriteSteps != 1) return false;
    if (slot.dwUseCount >= 2) return IsPredicted(slot, operand) && Place(compiler, operand, iSlot);
    if (slot.dwUseCount != 1 || slot.dwSteps != 1) return false;
    if (operand.dwWriteMask == slot.dwMask) return SecondUseSameMask(compiler, operand, iSlot);
    return SecondUseOtherMask(compiler, operand, iSlot);
}

bool Accepts(CompilerZLMR& compiler, InstOperand& operand, ULONG iSlot) {
    switch (operand.dwFile) {
        case operand_file::kRegister: return AcceptsInput(compiler, operand, iSlot);
        case operand_file::kConstant: return AcceptsConstant(compiler, operand, iSlot);
        case operand_file::kOutput: return AcceptsOutput(compiler, operand, iSlot);
        default: return false;
    }
}

// The operands of a node in the order in which they are placed.
constexpr ULONG kNodeOperands = 1 + kNodeSources;

InstOperand& OperandAt(IntermediateInst& node, ULONG k) {
    return k == 0 ? node.Dst : node.Src[k - 1];
}

// Relative sources are reached through the prologue's slot.
bool NeedsSlot(const IntermediateInst& node, ULONG k) {
    const InstOperand& operand = k == 0 ? node.Dst : node.Src[k - 1];
    return operand.bMemory == 1 && operand.bValid == 1 && (k == 0 || operand.bAbsolute != 0);
}

// The code of one node reads its sources in an order of its own, so two sources of a node may share a slot
// only where the code reads them in turn: the rows of a constant matrix, and the internal constants.
enum class ShareClass { Unused, Alone, MatrixRows, InternalConstants };

bool IsInternalConstant(const IntermediateInst& node, ULONG iSource) {
    const DWORD dwOpcode = node.dwOpcode;
    return iSource >= 1 && (dwOpcode == static_cast<DWORD>(ShaderOpcode::Exp) ||
                            dwOpcode == static_cast<DWORD>(ShaderOpcode::Lit));
}

ShareClass ShareClassOf(const IntermediateInst& node, ULONG k) {
    if (k == 0 || node.Src[k - 1].dwFile != operand_file::kConstant) return ShareClass::Alone;
    if (IsMatrixRow(node, k - 1)) return ShareClass::MatrixRows;
    if (IsInternalConstant(node, k - 1)) return ShareClass::InternalConstants;
    return ShareClass::Alone;
}

bool MayShare(ShareClass slotClass, ShareClass operandClass) {
    return slotClass == ShareClass::Unused || (slotClass == operandClass && slotClass != ShareClass::Alone);
}

}  // namespace

bool IsMatrixRow(const IntermediateInst& node, ULONG iSource) {
    const DWORD dwOpcode = node.dwOpcode;
    if (dwOpcode >= static_cast<DWORD>(ShaderOpcode::M4x4) &&
        dwOpcode <= static_cast<DWORD>(ShaderOpcode::M3x2))
        return iSource >= 1;
    if (dwOpcode >= inter_op::kM4x4Av2 && dwOpcode <= inter_op::kM3x2Av2) return iSource != 1;
    return false;
}

BOOL SetupSlot(CompilerZLMR& compiler, InstOperand& operand, ULONG iSlot) {
    VdrSetupSlot& slot = compiler.Slots[iSlot];
    slot.dwWordA = WordAOf(compiler, operand);
    slot.dwWordB = WordBOf(operand);
    if (operand.dwFile == operand_file::kConstant) slot.dwBank = ConstantBank(operand.dwReg);
    slot.dwBaseReg = operand.dwReg;
    slot.dwBaseComp = operand.bComp;
    slot.dwMask = operand.dwWriteMask;
    slot.dwSteps = operand.dwWriteSteps;
    slot.bInGroup = 1;
    if (compiler.bFreeSlots) --compiler.bFreeSlots;
    return Place(compiler, operand, iSlot);
}

BOOL SecondUseInput(CompilerZLMR& compiler, InstOperand& operand, ULONG iSlot) {
    return SecondUseSource(compiler, operand, iSlot);
}

BOOL SecondUseConstant(CompilerZLMR& compiler, InstOperand& operand, ULONG iSlot) {
    return SecondUseSource(compiler, operand, iSlot);
}

BOOL SecondUseOtherMask(CompilerZLMR& compiler, InstOperand& operand, ULONG iSlot) {
    const VdrSetupSlot& slot = compiler.Slots[iSlot];
    if (RegisterDistance(slot, operand) < 0) return FALSE;
    const LONG lComps =
        static_cast<LONG>(operand.bComp) - static_cast<LONG>(slot.dwBaseComp % ve::kComponents);
    return SecondUseStepping(compiler, operand, iSlot, lComps);
}

// The component stays; only the register moves, by word B's own step, after every push.
BOOL SecondUseSameMask(CompilerZLMR& compiler, InstOperand& operand, ULONG iSlot) {
    VdrSetupSlot& slot = compiler.Slots[iSlot];
    const LONG lRegs = RegisterDistance(slot, operand);
    SetStep(lRegs, slot.dwRegStep, slot.dwRegDir);
    slot.dwCompStep = slot.dwCompDir = step_dir::kNone;
    slot.dwWordA &= ~kWordAUnusedBit;
    const DWORD dwDistance =
        (static_cast<DWORD>(lRegs) % ve::kBankLocations * ve::kComponents + (slot.dwWordB & kComponentMask)) &
        kStepDistanceMask;
    slot.dwWordB = (slot.dwWordB & ~kStepBMask) | kStepPeriodOne | dwDistance;
    return PlaceSecond(compiler, operand, iSlot);
}

BOOL FindKindSlot(CompilerZLMR& compiler, InstOperand& operand) {
    for (ULONG i = 0; i < kSetupSlots; ++i) {
        VdrSetupSlot& slot = compiler.Slots[i];
        if (slot.bInGroup || !ServesKind(slot, operand)) continue;
        SetupSlot(compiler, operand, i);
        slot.bEmitMask = kEmitBothWords;
        return TRUE;
    }
    return FALSE;
}

void FindFreeSlot(CompilerZLMR& compiler, IntermediateInst& node) {
    for (ULONG k = 0; k < kNodeOperands; ++k) {
        InstOperand& operand = OperandAt(node, k);
        if (!NeedsSlot(node, k) || !operand.bNoSlot) continue;
        ULONG i = 0;
        while (i < kSetupSlots && compiler.Slots[i].bInGroup) ++i;
        if (i == kSetupSlots) return;
        SetupSlot(compiler, operand, i);
        compiler.Slots[i].bEmitMask = kEmitBothWords;
    }
}

void AssignSlots(CompilerZLMR& compiler, IntermediateInst& node) {
    ShareClass aTakenBy[kSetupSlots] = {};  // by this node
    for (ULONG k = 0; k < kNodeOperands; ++k) {
        if (!NeedsSlot(node, k)) continue;
        InstOperand& operand = OperandAt(node, k);
        operand.bNoSlot = 1;
        const ShareClass shareClass = ShareClassOf(node, k);
        for (ULONG i = 0; i < kSetupSlots && operand.bNoSlot; ++i) {
            if (ServesKind(compiler.Slots[i], operand) && MayShare(aTakenBy[i], shareClass))
                Accepts(compiler, operand, i);
        }
        if (operand.bNoSlot && !FindKindSlot(compiler, operand)) FindFreeSlot(compiler, node);
        if (!operand.bNoSlot) aTakenBy[operand.bSlot] = shareClass;
    }
    BYTE bFailed = 0;
    for (ULONG k = 0; k < kNodeOperands; ++k) bFailed |= OperandAt(node, k).bNoSlot;
    node.bSetupFailed = bFailed;
}

BYTE FreeAllSlots(CompilerZLMR& compiler) {
    for (VdrSetupSlot& slot : compiler.Slots) {
        slot.dwWordA |= kFreeFile << kFileShift;
        slot.dwUseCount = slot.bInGroup = slot.bEmitMask = 0;
    }
    return kSetupSlots;
}

void EndSlotGroup(CompilerZLMR& compiler) {
    for (VdrSetupSlot& slot : compiler.Slots) slot.dwUseCount = slot.bInGroup = slot.bEmitMask = 0;
    compiler.bFreeSlots = kSetupSlots;
}

bool AppendSlotWords(const CompilerZLMR& compiler, WordBuffer& frame) {
    for (ULONG i = 0; i < kSetupSlots; ++i) {
        const VdrSetupSlot& slot = compiler.Slots[i];
        if (!slot.bInGroup) continue;
        const VeWord aWords[] = {
            ve::SetLow(ve::WordAOf(i), slot.dwWordA), ve::SetHigh(ve::WordAOf(i), slot.dwWordA),
            ve::SetLow(ve::WordBOf(i), slot.dwWordB), ve::SetHigh(ve::WordBOf(i), slot.dwWordB)};
        for (ULONG bit = 0; bit < 4; ++bit) {
            if (slot.bEmitMask >> bit & 1 && !AppendWord(frame, aWords[bit])) return false;
        }
    }
    return true;
}
