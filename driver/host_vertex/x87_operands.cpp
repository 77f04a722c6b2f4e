/*
 * Resolves shader operands to memory locations and emits the x87 loads, arithmetic and stores that
 * work on them. Sources are looked up in a table and destinations in a switch, and both report
 * failure for a register outside its file. Finished results stay on the x87 stack while their
 * destinations wait in a ring, the first queued entry belonging to ST0. The next load or a flush
 * stores them in that order, so queue and stack must stay in step.
 */
#include "host_vertex/x87_operands.h"

#include "core/debug_trace.h"

using namespace x86;

namespace {

constexpr DWORD kVectorBytes = 16;
constexpr DWORD kFogOffset = 44;        // the fourth component of oD1's slot
constexpr DWORD kPointSizeOffset = 56;  // the third component of oT0's slot

struct RegisterFile {
    DWORD dwType;
    DWORD cRegisters;
    DWORD dwOffset;
};

constexpr RegisterFile kSourceFiles[] = {
    {D3DSPR_TEMP, kShaderTemporaries, kTemporariesOffset},
    {D3DSPR_INPUT, kShaderInputs, kInputsOffset},
    {D3DSPR_CONST, kShaderConstants, 0},
};

const RegisterFile* SourceFile(DWORD dwType) {
    for (const RegisterFile& file : kSourceFiles) {
        if (file.dwType == dwType) return &file;
    }
    return nullptr;
}

// The byte offset in the output vertex, or in the register area for the address register; no value for what
// cannot be written.
struct DestinationPlace {
    DWORD dwOffset;
    BYTE jBase;
    bool bFixedComponent;  // a scalar, whatever component the mask names
};

// Fills place before the range check on n, so its contents count only when the result is true. For
// r2, the vector starts 32 bytes into the temporaries.
bool PlaceOfDest(ShaderOperand dest, DestinationPlace& place) {
    const DWORD n = dest.Number();
    switch (dest.Type()) {
        case D3DSPR_TEMP:
            place = {kTemporariesOffset + kVectorBytes * n, kEbx, false};
            return n < kShaderTemporaries;
        case D3DSPR_ADDR: place = {kAddressOffset, kEbx, true}; return n == 0;
        case D3DSPR_RASTOUT:
            if (n == D3DSRO_POSITION)
                place = {0, kEdi, false};
            else if (n == D3DSRO_FOG)
                place = {kFogOffset, kEdi, true};
            else if (n == D3DSRO_POINT_SIZE)
                place = {kPointSizeOffset, kEdi, true};
            else
                return false;
            return true;
        case D3DSPR_ATTROUT: place = {kVectorBytes * (output_slot::kDiffuse + n), kEdi, false}; return n < 2;
        case D3DSPR_TEXCRDOUT:
            place = {kVectorBytes * (output_slot::kTexture0 + n), kEdi, false};
            return n < kTexCoordSets;
        default: return false;
    }
}

}  // namespace

bool CompileX86_LoadSource(const CompilerX86&, ShaderOperand source, ULONG iComponent,
                           OperandLocation& location) {
    const RegisterFile* const pFile = SourceFile(source.Type());
    const bool bRelativeAllowed = source.Type() == D3DSPR_CONST;
    if (!pFile || source.Number() >= pFile->cRegisters || (source.IsRelative() && !bRelativeAllowed)) {
        DebugTrace("CompileX86_LoadSource - Invalid source operand type!!\n");
        return false;
    }
    const DWORD dwOffset = pFile->dwOffset + kVectorBytes * source.Number() + 4 * source.Selector(iComponent);
    // The shift binds before the mask, so the token's bits from kHighShift up are joined to the
    // offset, which must fit below them. c5 read through a z selector gives 16 * 5 + 4 * 2 = 88.
    location = {dwOffset | (source.dwToken & ~0u << OperandLocation::kHighShift) |
                (source.IsRelative() ? OperandLocation::kRelative : 0)};
    return true;
}

bool CompileX86_WriteDest(const CompilerX86& compiler, ShaderOperand dest, ULONG iComponent,
                          OperandLocation& location) {
    DestinationPlace place{};
    const bool bKnown = PlaceOfDest(dest, place);
    const DWORD dwOffset = place.dwOffset + (place.bFixedComponent ? 0 : 4 * iComponent);
    // The size limit applies to the output vertex alone: with eight dwords, offset 28 is accepted
    // and fog at 44 refused.
    const bool bInsideVertex = place.jBase == kEbx || dwOffset < 4 * compiler.pShader->dwVertexDwords;
    if (!bKnown || !bInsideVertex) {
        DebugTrace("CompileX86_WriteDest - Invalid dest operand type!\n");
        return false;
    }
    location = DestinationAt(dwOffset, place.jBase);
    return true;
}

void CompileX86_ResetPending(PendingStoreQueue& queue) {
    queue = {};
}

void CompileX86_QueueStore(PendingStoreQueue& queue, OperandLocation destination) {
    // Later entries lie deeper on the stack. The index wraps, so more than kStackDepth entries
    // would overwrite the oldest.
    queue.adwPending[(queue.dwPendingHead + queue.dwPendingCount++) % kStackDepth] = destination;
}

void CompileX86_FinalFlush(Assembler& code, const PendingStoreQueue& queue) {
    // Each pop brings the next queued result to ST0. The queue is left as it was, so code that
    // goes on emitting needs CompileX86_FlushPending, or the same pops would come again.
    for (DWORD k = 0; k < queue.dwPendingCount; ++k)
        code.Fstp(queue.adwPending[(queue.dwPendingHead + k) % kStackDepth]);
}

void CompileX86_FlushPending(Assembler& code, PendingStoreQueue& queue) {
    CompileX86_FinalFlush(code, queue);
    queue.dwPendingCount = 0;
}

// The deepest pending result can stay on the stack as the value loaded, once everything above it is stored.
void CompileX86_EmitLoad(Assembler& code, PendingStoreQueue& queue, OperandLocation source) {
    bool bKept = false;
    for (DWORD k = 0; k < queue.dwPendingCount; ++k) {
        const OperandLocation pending = queue.adwPending[(queue.dwPendingHead + k) % kStackDepth];
        const bool bDeepest = k + 1 == queue.dwPendingCount;
        // Equal offsets are not enough: oPos.x and c0.x both have offset 0, so only a result based
        // on EBX may match. A relative source is excluded because its address is not known until
        // the code runs.
        bKept =
            bDeepest && pending.Base() == kEbx && !source.IsRelative() && pending.Offset() == source.Offset();
        if (bKept)
            code.Fst(pending);
        else
            code.Fstp(pending);
    }
    queue.dwPendingHead = queue.dwPendingCount = 0;
    if (!bKept) code.Fld(source);
    if (source.IsNegated()) code.Fchs();
}

void CompileX86_EmitAdd(Assembler& code, OperandLocation source) {
    // Negation is folded into the opcode, as a + (-b) is a - b. The operand comes from memory, so
    // a result still pending for it must be stored first.
    code.Arithmetic(source.IsNegated() ? FloatOp::Sub : FloatOp::Add, source);
}

void CompileX86_EmitSubtract(Assembler& code, OperandLocation source) {
    code.Arithmetic(source.IsNegated() ? FloatOp::Add : FloatOp::Sub, source);
}

void CompileX86_EmitMultiply(Assembler& code, OperandLocation source) {
    code.Arithmetic(FloatOp::Mul, source);
    // a * (-b) equals -(a * b), so flipping ST0 after the product is enough.
    if (source.IsNegated()) code.Fchs();
}
