/*
 * Recognises a matrix product written out as separate dot products and replaces it by one
 * instruction. FuseInstructions looks at the opcodes at the head of the run and tries the shapes
 * that could fit, the one with more rows first. TryRun tests a shape with the vector in either
 * source, and RunMatches compares registers, masks, swizzles and addressing. Only a complete match
 * writes the results, so a failed attempt leaves nothing to undo before the next.
 */
#include "vertex_engine/instruction_fusion.h"

#include "vertex_engine/compiler_zlmr.h"

namespace {

// Which source holds the vector: the same in each instruction, while the other steps through the rows.
enum class RunForm : ULONG { Vector, Row };

// One product: the dot product it is made of, how many there are, and the opcode to use when the
// vector is source 0 or, for dwRowProduct, source 1.
struct RunShape {
    ShaderOpcode dotProduct;
    ULONG cRows;
    DWORD dwVectorProduct;
    DWORD dwRowProduct;
};

constexpr RunShape kM4x4{ShaderOpcode::Dp4, 4, static_cast<DWORD>(ShaderOpcode::M4x4), inter_op::kM4x4Av2};
constexpr RunShape kM4x3{ShaderOpcode::Dp4, 3, static_cast<DWORD>(ShaderOpcode::M4x3), inter_op::kM4x3Av2};
constexpr RunShape kM3x4{ShaderOpcode::Dp3, 4, static_cast<DWORD>(ShaderOpcode::M3x4), inter_op::kM3x4Av2};
constexpr RunShape kM3x3{ShaderOpcode::Dp3, 3, static_cast<DWORD>(ShaderOpcode::M3x3), inter_op::kM3x3Av2};
constexpr RunShape kM3x2{ShaderOpcode::Dp3, 2, static_cast<DWORD>(ShaderOpcode::M3x2), inter_op::kM3x2Av2};

constexpr DWORD kRelevantSource = D3DVS_SWIZZLE_MASK | D3DSPSM_NEG;

bool IsOpcode(std::span<const CompileInstRecord> run, ULONG i, ShaderOpcode opcode) {
    return i < run.size() && run[i].opcode == opcode;
}

bool SameRegister(ShaderOperand a, ShaderOperand b) {
    return a.Is(b.Type(), b.Number());
}

// The instructions after the first would read what the run's earlier ones wrote, which a product, writing
// once at its end, would not give them.
bool LaterReadsDestination(std::span<const CompileInstRecord> run) {
    // Take dp4 r0.x, r0, c0 followed by dp4 r0.y, r0, c1: the second reads the new r0.x, but a
    // fused product would use the old one. The first instruction may read the destination, as
    // nothing has been written yet.
    const ShaderOperand dest = run[0].dest;
    for (const CompileInstRecord& instruction : run.subspan(1))
        for (ULONG k = 0; k < 2; ++k)
            if (SameRegister(instruction.aSource[k], dest)) return true;
    return false;
}

// None relative, or only the rows, and then read whole.
bool AddressingFits(std::span<const CompileInstRecord> run) {
    bool abAnyRelative[2] = {};
    bool abAllRelativeWhole[2] = {true, true};
    for (const CompileInstRecord& instruction : run)
        for (ULONG k = 0; k < 2; ++k) {
            const ShaderOperand source = instruction.aSource[k];
            abAnyRelative[k] |= source.IsRelative();
            abAllRelativeWhole[k] &= source.IsRelative() && source.Swizzle() == kSwizzleXyzw;
        }
    if (!abAnyRelative[0] && !abAnyRelative[1]) return true;
    // One source must be relative with the identity swizzle in every instruction, and the other
    // relative in none; a mixture within one source fails both halves.
    return (abAllRelativeWhole[0] && !abAnyRelative[1]) || (abAllRelativeWhole[1] && !abAnyRelative[0]);
}

bool RunMatches(std::span<const CompileInstRecord> whole, const RunShape& shape, RunForm form) {
    // The run reaches to the end of the shader, so it is cut to the rows of this shape; what
    // follows them has no say.
    if (whole.size() < shape.cRows) return false;
    const std::span<const CompileInstRecord> run = whole.first(shape.cRows);
    const ULONG iVector = form == RunForm::Vector ? 0 : 1;
    const ULONG iRow = 1 - iVector;
    const CompileInstRecord& first = run[0];
    for (ULONG i = 0; i < shape.cRows; ++i) {
        const CompileInstRecord& instruction = run[i];
        if (instruction.opcode != shape.dotProduct) return false;
        // Row i must write lane i alone, in the order x, y, z, w; the same dot products in another
        // order are not fused.
        if (!SameRegister(instruction.dest, first.dest) || instruction.dest.WriteMask() != 1u << i)
            return false;
        // The XOR leaves the bits that differ, and the mask keeps only swizzle and negation.
        // Register numbers are left out because those of the rows have to differ.
        for (ULONG k = 0; k < 2; ++k)
            if ((instruction.aSource[k].dwToken ^ first.aSource[k].dwToken) & kRelevantSource) return false;
        if (!SameRegister(instruction.aSource[iVector], first.aSource[iVector])) return false;
        const ShaderOperand row = instruction.aSource[iRow];
        // Rows lie in consecutive registers of one type: when the first is c4, the third must be
        // c6.
        if (row.Type() != first.aSource[iRow].Type() || row.Number() != first.aSource[iRow].Number() + i)
            return false;
    }
    return AddressingFits(run) && !LaterReadsDestination(run);
}

bool TryRun(std::span<const CompileInstRecord> run, const RunShape& shape, CompileInstRecord& fused,
            ULONG& cAbsorbed) {
    // At most one form can match, since each shape has at least two rows and a source cannot both
    // keep its register and step to the next.
    for (const RunForm form : {RunForm::Vector, RunForm::Row}) {
        if (!RunMatches(run, shape, form)) continue;
        const CompileInstRecord& first = run[0];
        const DWORD dwProduct = form == RunForm::Vector ? shape.dwVectorProduct : shape.dwRowProduct;
        fused.opcode = static_cast<ShaderOpcode>(dwProduct);
        // The sources keep their order, so in the row form the matrix comes first; the opcode
        // alone tells the two forms apart.
        fused.aSource[0] = first.aSource[0];
        fused.aSource[1] = first.aSource[1];
        fused.aSource[2] = {0};
        // Three rows give mask 7, that is xyz. The OR is enough because the first destination
        // already holds x and nothing else.
        const DWORD dwMask = (1u << shape.cRows) - 1;
        fused.dest = {first.dest.dwToken | dwMask << D3DSP_WRITEMASK_SHIFT};
        cAbsorbed = shape.cRows - 1;
        return true;
    }
    return false;
}

}  // namespace

bool APIENTRY FuseInstructions(std::span<const CompileInstRecord> run, CompileInstRecord& fused,
                               ULONG& cAbsorbed) {
    const auto tryRun = [&](const RunShape& shape) { return TryRun(run, shape, fused, cAbsorbed); };
    using enum ShaderOpcode;
    if (IsOpcode(run, 0, Dp4)) {
        // There is no shape of two Dp4 rows, so fewer than three are left alone. When a fourth
        // does not fit, the first three may still fuse, with cAbsorbed 2, and the fourth stays an
        // instruction of its own.
        if (!IsOpcode(run, 1, Dp4) || !IsOpcode(run, 2, Dp4)) return false;
        if (IsOpcode(run, 3, Dp4) && tryRun(kM4x4)) return true;
        return tryRun(kM4x3);
    }
    if (IsOpcode(run, 0, Dp3)) {
        if (!IsOpcode(run, 1, Dp3)) return false;
        // Falls back from four rows to three and then to two; a shorter shape can match where a
        // later row breaks the pattern.
        if (IsOpcode(run, 2, Dp3)) {
            if (IsOpcode(run, 3, Dp3) && tryRun(kM3x4)) return true;
            if (tryRun(kM3x3)) return true;
        }
        return tryRun(kM3x2);
    }
    return false;
}
