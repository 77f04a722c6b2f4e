// What the code generators share: the scratch registers that one instruction holds, the tests of its
// operands that choose a short form, and the delivery of a result into a register under the write mask or
// into an output slot.
#pragma once

#include "vertex_engine/operand_fetch.h"

// The scratch registers that one generator takes, and the prepared sources that it owns, given back in the
// order in which they came when the generator is done. A register that the pool could not give is not held:
// the compile has failed, and the words that follow are thrown away with it.
class ScratchRegisters {
public:
    explicit ScratchRegisters(CompilerZLMR& compiler) : compiler_{compiler} {}
    ScratchRegisters(const ScratchRegisters&) = delete;
    ScratchRegisters& operator=(const ScratchRegisters&) = delete;
    ~ScratchRegisters();

    DWORD Take128();
    DWORD Take32();
    // A source that is a register, and not a slot, becomes this generator's to give back.
    PreparedSource Adopt(PreparedSource source);

private:
    static constexpr ULONG kMostHeld = 2 * ve::kRegisters;  // more than both files hold

    struct Held {
        BYTE bRegister;
        bool bWide;
    };

    void Hold(DWORD dwRegister, bool bWide);

    CompilerZLMR& compiler_;
    Held aHeld_[kMostHeld]{};
    ULONG cHeld_ = 0;
};

// The place that a word writes or reads: a register, or a slot through the word's port.
struct ResultPlace {
    DWORD dwReg;
    DWORD bSlot;
    bool bFinal;  // the destination itself: nothing is left to deliver
};

// Operand tests. A slot that delivers the swizzle as it stands never has missing components or a packed
// colour: the first pass gives such an input no direct swizzle.
bool IsTemporary(const InstOperand& operand);
bool IsPlainTemporary(const InstOperand& operand);  // the identity swizzle, not negated
bool IsDirectSlot(const IntermediateInst& node, ULONG iSource);
bool IsReplicateSwizzle(DWORD dwSwizzle);
bool WritesRegister(const IntermediateInst& node);  // and not an output slot
bool WritesWholeRegister(const IntermediateInst& node);

// Brings a prepared source into a 128-bit register of its own when it is a slot, or, with bOwnRegister, when
// it is the shader's own temporary, so that the words that follow may read it more than once or change it.
DWORD SourceInRegister(CompilerZLMR& compiler, ScratchRegisters& scratch, const IntermediateInst& node,
                       ULONG iSource, PreparedSource source, bool bOwnRegister = false);

// Source i prepared (PrepareSrc0, PrepareSrc1 or PrepareSrc2); a register becomes the generator's.
PreparedSource PrepareSource(CompilerZLMR& compiler, ScratchRegisters& scratch, const IntermediateInst& node,
                             ULONG iSource);

// An operand position's port when the prepared source is a slot.
constexpr DWORD PortOf(PreparedSource source) {
    return source.isSlot ? 1 : 0;
}

// For the one-word results of the vector group: where the last core word writes. A whole register is written
// in place and an output of one push straight into its slot; everything else goes through a temporary,
// except that dwPushRegister, when given, carries a result of several pushes.
constexpr DWORD kNoPushRegister = 0xFFFFFFFF;
ResultPlace VectorResultPlace(ScratchRegisters& scratch, const IntermediateInst& node,
                              DWORD dwPushRegister = kNoPushRegister);
// Merges or pushes what the last core word left in `written`, when it did not write the destination itself.
void FinishVectorResult(CompilerZLMR& compiler, const IntermediateInst& node, ResultPlace written);

// Pushes the register into the output slot once for each step of the write mask.
void PushToOutput(CompilerZLMR& compiler, const IntermediateInst& node, DWORD dwReg);

// For the results of the long sequences and the matrix products, always in a 128-bit temporary: merged under
// the write mask, whole masks included, or pushed; a single value is first spread from lane x when bFill.
void DeliverFromTemporary(CompilerZLMR& compiler, const IntermediateInst& node, DWORD dwResult,
                          bool bFill = true);

// What a generator returns: a compile whose pool ran dry, or whose buffer is full, has failed.
BOOL GeneratorResult(const CompilerZLMR& compiler);
