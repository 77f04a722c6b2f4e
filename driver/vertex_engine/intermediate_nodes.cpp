// The first pass's view of an operand: which engine register, file and slot family it comes down to, and the
// node builders that decode each instruction's operands.
#include "core/debug_trace.h"
#include "vertex_engine/compiler_zlmr.h"

namespace {

constexpr DWORD kUserConstants = kShaderConstants;
// The internal constants lie above the user's, up to the end of the engine's constant memory.
constexpr DWORD kEngineConstants = 160;

constexpr bool IsInputSlotWithGaps(DWORD dwSlot) {
    return dwSlot == ve::input::kWeights || dwSlot == ve::input::kFifthWeight || dwSlot == ve::input::kNormal;
}

constexpr bool IsColourSlot(DWORD dwSlot) {
    return dwSlot == ve::input::kDiffuse || dwSlot == ve::input::kSpecular;
}

// The engine cannot run what the operand names, or would read outside the compiler's tables with it.
void Refuse(CompilerZLMR& compiler, const char* pszMessage = nullptr) {
    if (pszMessage) DebugTrace("%s", pszMessage);
    compiler.bFailed = true;
}

void ResetDecodedSwizzle(InstOperand& operand) {
    operand.bComp = operand.bComp2 = 0;
    operand.dwSelA = operand.dwStepA = operand.dwSelB = operand.dwStepB = 0;
    operand.dwSwzFamily = swizzle_family::kPermute;
}

// Places the register in the engine's files; false for one that the engine cannot reach.
bool PlaceSource(CompilerZLMR& compiler, InstOperand& operand, ShaderOperand source, DWORD dwConstantLimit) {
    const DWORD n = source.Number();
    switch (source.Type()) {
        case D3DSPR_TEMP:
            if (n >= kShaderTemporaries) return false;
            operand.dwReg = ve_reg::kFirstTemporary + n;
            operand.dwFile = operand_file::kRegister;
            operand.bMemory = 0;
            // A temporary that the shader reads must keep its value between instructions.
            compiler.Registers.dwFree128Mask &= ~(1u << operand.dwReg);
            return !source.IsRelative();
        case D3DSPR_INPUT: {
            if (n >= kShaderInputs || compiler.adwInputSlot[n] >= ve::input::kCount) return false;
            const DWORD dwSlot = compiler.adwInputSlot[n];
            operand.dwReg = dwSlot;
            operand.dwFile = operand_file::kRegister;
            operand.bMemory = 1;
            operand.bPackedColor = compiler.adwInputPacked[n] && IsColourSlot(dwSlot);
            return !source.IsRelative();
        }
        case D3DSPR_CONST:
            if (n >= dwConstantLimit) return false;
            operand.dwReg = n;
            operand.dwFile = operand_file::kConstant;
            operand.bMemory = 1;
            return true;
        case D3DSPR_ADDR:
            if (n != 0) return false;
            operand.dwReg = ve_reg::kAddress;
            operand.dwFile = operand_file::kAddress;
            operand.bMemory = 0;
            return !source.IsRelative();
        default: DebugTrace("Wrong input param type, zlmr"); return false;
    }
}

void ConvertWithin(CompilerZLMR& compiler, IntermediateInst& node, InstOperand& operand, ShaderOperand source,
                   DWORD dwConstantLimit) {
    operand.bHwSwizzle = operand.bMaskDecoded = operand.dwMissingComps = operand.bPackedColor = 0;
    operand.bValid = 1;
    if (!PlaceSource(compiler, operand, source, dwConstantLimit)) return Refuse(compiler);
    operand.bNegate = source.IsNegated();
    operand.dwSwizzle = source.Swizzle();
    operand.bAbsolute = !source.IsRelative();
    node.bAllAbsolute = operand.bAbsolute;
    if (!operand.bMemory) return;
    ++node.dwSetupCount;
    operand.bHwSwizzle = DecodeSwizzle(operand.dwSwizzle, operand);
    const bool bInput = operand.dwFile == operand_file::kRegister;
    operand.dwMissingComps =
        bInput && IsInputSlotWithGaps(operand.dwReg) ? compiler.adwSlotMissing[operand.dwReg] : 0;
    if (bInput && (operand.dwMissingComps || operand.bPackedColor)) {
        operand.bHwSwizzle = 0;
        ResetDecodedSwizzle(operand);
    }
    // The address prologue points a slot at the register but gives it no swizzle.
    if (!operand.bAbsolute && operand.dwSwizzle != kSwizzleXyzw) operand.bHwSwizzle = 0;
}

void ConvertInternalConstant(CompilerZLMR& compiler, IntermediateInst& node, InstOperand& operand,
                             DWORD dwRegister) {
    const ShaderOperand constant{D3DSP_PARAMETER | D3DSPR_CONST | D3DVS_NOSWIZZLE | dwRegister};
    ConvertWithin(compiler, node, operand, constant, kEngineConstants);
}

ShaderOperand WithNumber(ShaderOperand operand, DWORD dwNumber) {
    return {(operand.dwToken & ~D3DSP_REGNUM_MASK) | (dwNumber & D3DSP_REGNUM_MASK)};
}

ShaderOperand WithMaskWithin(ShaderOperand dest, ULONG cComponents) {
    const DWORD dwKept = ((1u << cComponents) - 1) << D3DSP_WRITEMASK_SHIFT;
    return {dest.dwToken & (~D3DSP_WRITEMASK_ALL | dwKept)};
}

DWORD InfoOf(const InstOperand& source, ULONG i) {
    const DWORD dwBits =
        (source.bHwSwizzle ? inst_info::kHwSwizzle : 0) | (source.bMemory ? inst_info::kMemory : 0);
    return dwBits << inst_info::kSourceShift * i;
}

// The summary that the code generators test, from the named sources and the destination; a node with two
// relative sources cannot be compiled, since only one of them can be given its address.
void FinishNode(CompilerZLMR& compiler, IntermediateInst& node, ULONG cNamed) {
    node.dwInstInfo = (node.Dst.bMaskDecoded ? inst_info::kDestMaskDecoded : 0) |
                      (node.Dst.bMemory ? inst_info::kDestMemory : 0);
    node.bAllAbsolute = 1;
    ULONG cRelative = 0;
    for (ULONG i = 0; i < cNamed; ++i) {
        node.dwInstInfo |= InfoOf(node.Src[i], i);
        node.bAllAbsolute &= node.Src[i].bAbsolute;
        cRelative += !node.Src[i].bAbsolute;
    }
    if (cRelative > 1) Refuse(compiler);
}

template <ULONG cSources>
BOOL APIENTRY BuildSources(CompilerZLMR& compiler, const CompileInstRecord& work, IntermediateInst& node) {
    node.dwOpcode = static_cast<DWORD>(work.opcode);
    for (ULONG i = 0; i < cSources; ++i) ConvertSource(compiler, node, node.Src[i], work.aSource[i]);
    CompileZLMR_PrepDest(compiler, node, node.Dst, work.dest);
    FinishNode(compiler, node, cSources);
    return TRUE;
}

// The source and, after it, the constants that the generator's sequence reads.
template <DWORD dwFirstConstant, ULONG cConstants>
BOOL APIENTRY BuildWithConstants(CompilerZLMR& compiler, const CompileInstRecord& work,
                                 IntermediateInst& node) {
    node.dwOpcode = static_cast<DWORD>(work.opcode);
    ConvertSource(compiler, node, node.Src[0], work.aSource[0]);
    for (ULONG k = 0; k < cConstants; ++k)
        ConvertInternalConstant(compiler, node, node.Src[1 + k], dwFirstConstant + k);
    CompileZLMR_PrepDest(compiler, node, node.Dst, work.dest);
    FinishNode(compiler, node, 1);
    return TRUE;
}

// Row k of a matrix. Each row of an absolute matrix is a source of its own, with its own register and slot;
// a relative matrix's rows follow the first through the stepping of the prologue's slot.
void ConvertRow(CompilerZLMR& compiler, IntermediateInst& node, InstOperand& row, const InstOperand& first,
                ShaderOperand matrix, ULONG k) {
    if (first.bAbsolute) return ConvertSource(compiler, node, row, WithNumber(matrix, matrix.Number() + k));
    row = first;
    row.bAbsolute = 0;
    row.bSlot = kRelativeOperandSlot;
    if (row.bMemory) ++node.dwSetupCount;
}

// The vector in one of the first two sources and the first row in the other; the other rows from Src[2] on.
template <ULONG iMatrix, ULONG cRows>
BOOL APIENTRY BuildMatrix(CompilerZLMR& compiler, const CompileInstRecord& work, IntermediateInst& node) {
    node.dwOpcode = static_cast<DWORD>(work.opcode);
    ConvertSource(compiler, node, node.Src[0], work.aSource[0]);
    ConvertSource(compiler, node, node.Src[1], work.aSource[1]);
    for (ULONG k = 1; k < cRows; ++k)
        ConvertRow(compiler, node, node.Src[1 + k], node.Src[iMatrix], work.aSource[iMatrix], k);
    CompileZLMR_PrepDest(compiler, node, node.Dst, WithMaskWithin(work.dest, cRows));
    FinishNode(compiler, node, 2);
    return TRUE;
}

// Opcodes that no instruction yields stay zero-filled nodes, which generate nothing.
BOOL APIENTRY BuildNothing(CompilerZLMR&, const CompileInstRecord&, IntermediateInst&) {
    return TRUE;
}

struct SwizzleEntry {
    DWORD dwSwizzle;
    DWORD dwFamily;
    BYTE bMember;
};

constexpr SwizzleEntry kDirectSwizzles[] = {
    {0x00, swizzle_family::kReplicate, 0}, {0x55, swizzle_family::kReplicate, 1},
    {0xAA, swizzle_family::kReplicate, 2}, {0xFF, swizzle_family::kReplicate, 3},
    {0xE4, swizzle_family::kPermute, 0},   {0xB1, swizzle_family::kPermute, 1},
    {0x4E, swizzle_family::kPermute, 2},   {0x1B, swizzle_family::kPermute, 3},
};

constexpr DWORD kKeep = 0xFFFFFFFF;

// How a slot walks the components of each write mask.
struct MaskEntry {
    DWORD dwWriteSteps;
    DWORD bWriteFirst;
    DWORD dwSelA;
    DWORD dwStepA;
    DWORD dwSelB;
    DWORD dwStepB;
    BYTE bComp;
    DWORD dwComp2;
    DWORD dwSwzFamily;
};

constexpr MaskEntry kWriteMasks[16] = {
    {kKeep, 1, 4, 1, 4, 1, 0, kKeep, 1}, {1, 1, 0, 0, 0, 1, 0, 0, 0}, {1, 1, 4, 0, 0, 1, 1, 3, 0},
    {2, 1, 1, 1, 3, 2, 0, 1, 0},         {1, 1, 0, 0, 0, 1, 2, 0, 0}, {2, 1, 2, 1, 2, 2, 0, 0, 0},
    {2, 1, 1, 1, 2, 2, 1, 0, 0},         {3, 1, 1, 1, 2, 3, 0, 0, 0}, {1, 1, 0, 0, 0, 1, 3, 0, 0},
    {2, 1, 3, 1, 1, 2, 0, 0, 0},         {2, 1, 2, 1, 1, 2, 1, 0, 0}, {3, 0, 1, 1, 2, 2, 0, 0, 0},
    {2, 1, 1, 1, 1, 2, 2, 0, 0},         {3, 0, 2, 1, 1, 2, 0, 0, 0}, {3, 1, 1, 1, 2, 3, 1, 0, 0},
    {1, 1, 4, 1, 4, 0, 0, 0, 1},
};

constexpr std::array<NodeBuilder, inter_op::kCount> MakeNodeBuilders() {
    std::array<NodeBuilder, inter_op::kCount> builders{};
    builders.fill(BuildNothing);
    const auto set = [&](auto opcode, NodeBuilder builder) {
        builders[static_cast<DWORD>(opcode)] = builder;
    };
    using enum ShaderOpcode;
    for (ShaderOpcode opcode : {Nop, Mov, Rcp, Rsq, Log, Frc, Expp, Logp}) set(opcode, BuildSources<1>);
    for (ShaderOpcode opcode : {Add, Sub, Mul, Dp3, Dp4, Min, Max, Slt, Sge, Dst})
        set(opcode, BuildSources<2>);
    for (ShaderOpcode opcode : {Mad, Lrp}) set(opcode, BuildSources<3>);
    set(Exp, BuildWithConstants<ve_reg::kFirstExpConstant, 4>);
    set(Lit, BuildWithConstants<ve_reg::kFirstLitConstant, 3>);
    set(M4x4, BuildMatrix<1, 4>);
    set(M4x3, BuildMatrix<1, 3>);
    set(M3x4, BuildMatrix<1, 4>);
    set(M3x3, BuildMatrix<1, 3>);
    set(M3x2, BuildMatrix<1, 2>);
    set(inter_op::kM4x4Av2, BuildMatrix<0, 4>);
    set(inter_op::kM4x3Av2, BuildMatrix<0, 3>);
    set(inter_op::kM3x4Av2, BuildMatrix<0, 4>);
    set(inter_op::kM3x3Av2, BuildMatrix<0, 3>);
    set(inter_op::kM3x2Av2, BuildMatrix<0, 2>);
    return builders;
}

}  // namespace

constinit const std::array<NodeBuilder, inter_op::kCount> kNodeBuilders = MakeNodeBuilders();

void ConvertSource(CompilerZLMR& compiler, IntermediateInst& node, InstOperand& operand,
                   ShaderOperand source) {
    ConvertWithin(compiler, node, operand, source, kUserConstants);
}

void CompileZLMR_PrepDest(CompilerZLMR& compiler, IntermediateInst& node, InstOperand& operand,
                          ShaderOperand dest) {
    operand.dwWriteMask = dest.WriteMask();
    operand.bHwSwizzle = operand.bMaskDecoded = operand.bAbsolute = operand.bScalarOut = 0;
    operand.bValid = 1;
    const DWORD n = dest.Number();
    DWORD dwOutput = 0;
    switch (dest.Type()) {
        case D3DSPR_ADDR:
            if (n != 0) return Refuse(compiler);
            operand.dwReg = ve_reg::kAddress;
            operand.dwFile = operand_file::kAddress;
            operand.bAbsolute = 1;
            return;
        case D3DSPR_TEMP:
            if (n >= kShaderTemporaries) return Refuse(compiler);
            operand.dwReg = ve_reg::kFirstTemporary + n;
            return;
        case D3DSPR_RASTOUT:
            if (n == D3DSRO_POSITION) {
                dwOutput = ve::output::kPosition;
            } else if (n == D3DSRO_FOG || n == D3DSRO_POINT_SIZE) {
                // Each is one value, in a lane of its own: fog in w of the specular colour, the point size in
                // z of the first texture coordinates. Whatever the mask, the value comes from lane x.
                const bool bFog = n == D3DSRO_FOG;
                dwOutput = bFog ? ve::output::kSpecular : ve::output::kTexture0;
                operand.dwWriteMask = bFog ? 8 : 4;
                operand.bScalarOut = 1;
            } else {
                return Refuse(compiler, "CompileZLMR_PrepDest::wrong dest operand type!\n");
            }
            break;
        case D3DSPR_ATTROUT:
            if (n > 1) return Refuse(compiler, "CompileZLMR_PrepDest::Invalid color register number!\n");
            dwOutput = n == 0 ? ve::output::kDiffuse : ve::output::kSpecular;
            break;
        case D3DSPR_TEXCRDOUT:
            if (n > 1) return Refuse(compiler);
            dwOutput = n == 0 ? ve::output::kTexture0 : ve::output::kTexture1;
            break;
        default: return Refuse(compiler, "CompileZLMR_PrepDest::Invalid output texture reg number, zlmr\n");
    }
    operand.dwReg = dwOutput;
    operand.dwFile = operand_file::kOutput;
    operand.bMemory = 1;
    DecodeWriteMask(operand.dwWriteMask, operand);
    ++node.dwSetupCount;
    operand.bMaskDecoded = 1;
}

BOOL DecodeSwizzle(DWORD dwSwizzle, InstOperand& operand) {
    operand.dwSwzFamily = swizzle_family::kPermute;
    operand.bComp = 0;
    operand.dwStepA = operand.dwStepB = 0;
    for (const SwizzleEntry& entry : kDirectSwizzles) {
        if (entry.dwSwizzle != dwSwizzle) continue;
        operand.dwSwzFamily = entry.dwFamily;
        operand.bComp = entry.bMember;
        operand.dwSelA = operand.dwSelB = entry.bMember;
        return TRUE;
    }
    return FALSE;
}

BOOL DecodeWriteMask(DWORD dwMask, InstOperand& operand) {
    const MaskEntry& entry = kWriteMasks[dwMask & 0xF];
    if (entry.dwWriteSteps != kKeep) operand.dwWriteSteps = entry.dwWriteSteps;
    operand.bWriteFirst = entry.bWriteFirst;
    operand.dwSelA = entry.dwSelA;
    operand.dwStepA = entry.dwStepA;
    operand.dwSelB = entry.dwSelB;
    operand.dwStepB = entry.dwStepB;
    operand.bComp = entry.bComp;
    if (entry.dwComp2 != kKeep) operand.bComp2 = static_cast<BYTE>(entry.dwComp2);
    operand.dwSwzFamily = entry.dwSwzFamily;
    operand.dwMaskAux = 0;
    return TRUE;
}
