// The matrix products: one dot product of the vector with each row, each into a temporary of its own, whose
// lanes x are then gathered into the first. The fused runs whose rows come first read each row as fs.
#include "vertex_engine/code_generators.h"
#include "vertex_engine/generator_support.h"
#include "vertex_engine/instruction_words.h"

namespace {

constexpr ULONG kMostRows = 4;

struct MatrixProduct {
    ULONG cRows;
    bool bThreeComponents;  // the DP3 macro, else VDP4
    bool bRowsFirst;        // the row in Src[0] and fs, the vector in Src[1] and ft
};

constexpr MatrixProduct kM4x4{4, false, false};
constexpr MatrixProduct kM4x3{3, false, false};
constexpr MatrixProduct kM3x4{4, true, false};
constexpr MatrixProduct kM3x3{3, true, false};
constexpr MatrixProduct kM3x2{2, true, false};
constexpr MatrixProduct kM4x4Av2{4, false, true};
constexpr MatrixProduct kM4x3Av2{3, false, true};
constexpr MatrixProduct kM3x4Av2{4, true, true};
constexpr MatrixProduct kM3x3Av2{3, true, true};
constexpr MatrixProduct kM3x2Av2{2, true, true};

// Rows after the first are sources of their own, from Src[2] on.
ULONG RowSource(const MatrixProduct& product, ULONG iRow) {
    if (iRow == 0) return product.bRowsFirst ? 0 : 1;
    return 1 + iRow;
}

// A later row is prepared as the first of a node of its own, so that its register, slot, missing components
// and packed colour are its own while it shares the first row's negation and swizzle.
PreparedSource PrepareLaterRow(CompilerZLMR& compiler, ScratchRegisters& scratch,
                               const IntermediateInst& node, ULONG iSource) {
    IntermediateInst row{};
    row.dwOpcode = node.dwOpcode;
    row.Src[0] = node.Src[iSource];
    row.Dst = node.Dst;
    row.dwInstInfo =
        (row.Src[0].bMemory ? inst_info::kMemory : 0) | (row.Src[0].bHwSwizzle ? inst_info::kHwSwizzle : 0);
    return PrepareSource(compiler, scratch, row, 0);
}

void EmitDot(CompilerZLMR& compiler, const MatrixProduct& product, DWORD dwDot, PreparedSource s,
             PreparedSource t) {
    if (product.bThreeComponents)
        EmitDp3Macro(compiler, dwDot, s.dwReg, t.dwReg, 0, PortOf(s), PortOf(t));
    else
        EmitVDp4(compiler, dwDot, s.dwReg, t.dwReg, 0, PortOf(s), PortOf(t));
}

// Lane x of each dot product into lane i of the first.
void GatherDots(CompilerZLMR& compiler, const DWORD (&adwDot)[kMostRows], ULONG cRows) {
    EmitVPutY(compiler, adwDot[0], adwDot[1], 0, 0);
    if (cRows == 4) EmitVPutY(compiler, adwDot[2], adwDot[3], 0, 0);
    if (cRows >= 3) EmitVPutHi(compiler, adwDot[0], adwDot[2], 0, 0);
}

BOOL GenerateMatrixProduct(CompilerZLMR& compiler, const IntermediateInst& node,
                           const MatrixProduct& product) {
    ScratchRegisters scratch{compiler};
    const ULONG iVector = product.bRowsFirst ? 1 : 0;
    const ULONG iFirstRow = RowSource(product, 0);
    PreparedSource aRow[kMostRows]{};
    PreparedSource aFirst[2] = {PrepareSource(compiler, scratch, node, 0),
                                PrepareSource(compiler, scratch, node, 1)};
    aRow[0] = aFirst[iFirstRow];
    for (ULONG k = 1; k < product.cRows; ++k)
        aRow[k] = PrepareLaterRow(compiler, scratch, node, RowSource(product, k));
    const PreparedSource vector{SourceInRegister(compiler, scratch, node, iVector, aFirst[iVector]), 0};
    DWORD adwDot[kMostRows]{};
    for (ULONG k = 0; k < product.cRows; ++k) {
        adwDot[k] = scratch.Take128();
        if (product.bRowsFirst)
            EmitDot(compiler, product, adwDot[k], aRow[k], vector);
        else
            EmitDot(compiler, product, adwDot[k], vector, aRow[k]);
    }
    GatherDots(compiler, adwDot, product.cRows);
    DeliverFromTemporary(compiler, node, adwDot[0]);
    return GeneratorResult(compiler);
}

}  // namespace

BOOL APIENTRY Gen_M4x4(CompilerZLMR& compiler, IntermediateInst& node) {
    return GenerateMatrixProduct(compiler, node, kM4x4);
}

BOOL APIENTRY Gen_M4x3(CompilerZLMR& compiler, IntermediateInst& node) {
    return GenerateMatrixProduct(compiler, node, kM4x3);
}

BOOL APIENTRY Gen_M3x4(CompilerZLMR& compiler, IntermediateInst& node) {
    return GenerateMatrixProduct(compiler, node, kM3x4);
}

BOOL APIENTRY Gen_M3x3(CompilerZLMR& compiler, IntermediateInst& node) {
    return GenerateMatrixProduct(compiler, node, kM3x3);
}

BOOL APIENTRY Gen_M3x2(CompilerZLMR& compiler, IntermediateInst& node) {
    return GenerateMatrixProduct(compiler, node, kM3x2);
}

BOOL APIENTRY Gen_m4x4Av2(CompilerZLMR& compiler, IntermediateInst& node) {
    return GenerateMatrixProduct(compiler, node, kM4x4Av2);
}

BOOL APIENTRY Gen_m4x3Av2(CompilerZLMR& compiler, IntermediateInst& node) {
    return GenerateMatrixProduct(compiler, node, kM4x3Av2);
}

BOOL APIENTRY Gen_m3x4Av2(CompilerZLMR& compiler, IntermediateInst& node) {
    return GenerateMatrixProduct(compiler, node, kM3x4Av2);
}

BOOL APIENTRY Gen_m3x3Av2(CompilerZLMR& compiler, IntermediateInst& node) {
    return GenerateMatrixProduct(compiler, node, kM3x3Av2);
}

BOOL APIENTRY Gen_m3x2Av2(CompilerZLMR& compiler, IntermediateInst& node) {
    return GenerateMatrixProduct(compiler, node, kM3x2Av2);
}
