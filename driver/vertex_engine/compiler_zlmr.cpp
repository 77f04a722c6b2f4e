#include "vertex_engine/compiler_zlmr.h"

#include <bit>

#include "core/debug_trace.h"
#include "core/pool.h"
#include "core/singly_linked_list.h"
#include "vertex_engine/code_generators.h"
#include "vertex_engine/instruction_fusion.h"
#include "vertex_engine/program_layout.h"

const char* const kIntermediateOpNames[inter_op::kCount] = {
    "NOP",   "MOV",   "ADD",   "SUB",     "MAD",     "MUL",     "RCP",     "RSQ",     "DP3",   "DP4",
    "MIN",   "MAX",   "SLT",   "SGE",     "EXP",     "LOG",     "LIT",     "DST",     "LRP",   "FRC",
    "M4x4",  "M4x3",  "M3x4",  "M3x3",    "M3x2",    "SQRT",    "EXPP",    "LOGP",    "SIN",   "COS",
    "TAN",   "ATAN",  "MOD",   "RFL",     "CPR",     "NM3",     "OUTER",   "DET",     "PRJ",   "CS4T",
    "DUM",   "DUM",   "DUM",   "DUM",     "DUM",     "DUM",     "DUM",     "DUM",     "DUM",   "DUM",
    "t1",    "t2",    "NM3v2", "m4x4Av2", "m4x3Av2", "m3x4Av2", "m3x3Av2", "m3x2Av2", "m4x4R", "m4x3R",
    "m3x4R", "m3x3R", "m3x2R", "m4x4Rv2", "m4x3Rv2", "m3x4Rv2", "m3x3Rv2", "m3x2Rv2", "DUM",   "DUM",
    "DUM",   "DUM",   "DUM",   "DUM",     "DUM",     "DUM",     "DUM",     "DUM",     "DUM",   "DUM",
};

namespace {

// A program of one sweep that covers only the position needs enough after it to be worth a second.
constexpr DWORD kNodesForSecondSweep = 6;
constexpr DWORD kWholeMask = 0xF;

CompilerZLMR& Zlmr(ShaderCompiler& compiler) {
    return static_cast<CompilerZLMR&>(compiler);
}

bool AllocWordBuffer(WordBuffer& buffer, DWORD dwRoom) {
    buffer.pBase = buffer.pWrite = PoolAlloc<VeWord>(dwRoom);
    buffer.dwWords = 0;
    buffer.dwRoom = buffer.pBase ? dwRoom : 0;
    return buffer.pBase;
}

// By the address at which it was allocated, wherever its write pointer stands.
void FreeWordBuffer(WordBuffer& buffer) {
    PoolFree(buffer.pBase);
    buffer = {};
}

void ResetSlots(CompilerZLMR& compiler) {
    for (VdrSetupSlot& slot : compiler.Slots) {
        slot = {};
        slot.dwWordA = kFreeSlotWordA;
        slot.dwWordB = kFreeSlotWordB;
    }
    compiler.bFreeSlots = kSetupSlots;
}

// The components that a stream element of each type leaves out, as a write mask.
DWORD MissingComponents(DWORD dwDataType) {
    switch (dwDataType) {
        case D3DVSDT_FLOAT1: return 0xE;
        case D3DVSDT_FLOAT2:
        case D3DVSDT_SHORT2: return 0xC;
        case D3DVSDT_FLOAT3: return 0x8;
        default: return 0;
    }
}

// The element that the register's slot came from: the last that declares it.
const DeclElement* ElementOfRegister(const VertexShaderRecord& shader, DWORD dwRegister) {
    const DeclElement* pFound = nullptr;
    for (const DeclElement& element : shader.DeclaredElements())
        if (element.dwRegister == dwRegister) pFound = &element;
    return pFound;
}

using NodeList = SinglyLinkedList<IntermediateInst>;

IntermediateInst* AppendNode(CompilerZLMR& compiler) {
    IntermediateInst* pNode = PoolAlloc<IntermediateInst>();
    if (!pNode) return nullptr;
    NodeList{compiler.pInstHead}.InsertAfter(compiler.pInstTail, *pNode);
    compiler.pInstTail = pNode;
    return pNode;
}

// The engine can do the position first, on its own, when the first instruction writes all of it; a later
// write to the position undoes that.
void NotePositionWrite(CompilerZLMR& compiler, ShaderOperand dest) {
    if (!dest.Is(D3DSPR_RASTOUT, D3DSRO_POSITION)) return;
    const DWORD dwMask = dest.WriteMask();
    if (dwMask == kWholeMask || std::has_single_bit(dwMask)) compiler.dwPosMask = dwMask;
    const bool bFullFirst = compiler.dwInstSeen == 0 && compiler.dwPosMask == kWholeMask;
    compiler.bFullPosFirst = bFullFirst;
    compiler.bSplitPos = !bFullFirst;
}

bool ReadsPackedColour(const IntermediateInst& node) {
    for (const InstOperand& source : node.Src)
        if (source.bPackedColor) return true;
    return false;
}

// Builds the node of one instruction, or of the run that starts with it; false when the shader is beyond the
// engine.
bool BuildNode(CompilerZLMR& compiler, std::span<const CompileInstRecord> rest, ULONG& cAbsorbed) {
    IntermediateInst* pNode = AppendNode(compiler);
    if (!pNode) return false;
    CompileInstRecord work{};
    cAbsorbed = 0;
    if (!FuseInstructions(rest, work, cAbsorbed)) work = rest[0];
    NotePositionWrite(compiler, work.dest);
    ++compiler.dwInstSeen;
    const DWORD dwOpcode = static_cast<DWORD>(work.opcode);
    if (dwOpcode >= inter_op::kCount || !compiler.ppfnBuildInst[dwOpcode](compiler, work, *pNode))
        return false;
    if (compiler.bFailed) return false;
    ++compiler.dwInstCount;
    if (ReadsPackedColour(*pNode)) compiler.bHasPackedColor = 1;
    return true;
}

}  // namespace

ShaderCompiler* CreateCompilerZLMR(VertexShaderRecord& shader) {
    CompilerZLMR* pCompiler = PoolAlloc<CompilerZLMR>();
    if (!pCompiler) return nullptr;
    CompilerZLMR& compiler = *pCompiler;
    compiler.pfnDelete = [](ShaderCompiler& base) { DeleteCompilerZLMR(Zlmr(base)); };
    compiler.pfnCompile = [](ShaderCompiler& base) -> bool { return CompileZlmr(Zlmr(base)); };
    compiler.pfnAnalyze = [](ShaderCompiler& base) -> bool { return AnalyzeZLMR(Zlmr(base)); };
    compiler.pfnBuild = [](ShaderCompiler& base) -> bool { return BuildProgramZLMR(Zlmr(base)); };
    compiler.pShader = &shader;
    compiler.ppfnGenerate = kNodeGenerators.data();
    compiler.ppfnBuildInst = kNodeBuilders.data();
    shader.pfnExecute = ExecuteShaderZLMR;
    // Memory that is short now fails the compile, which hands the shader to the host.
    bool bAllocated = AllocWordBuffer(compiler.Frame, kFrameBufferWords);
    bAllocated &= AllocWordBuffer(compiler.Code, kCodeBufferWords);
    ResetSlots(compiler);
    bAllocated &= AllocWordBuffer(compiler.CodeSec, kCodeSectionWords);
    bAllocated &= AllocWordBuffer(compiler.Frames, kFramesSectionWords);
    compiler.Registers.dwFree128Mask = kInitialFree128Mask;
    compiler.Registers.dwFree32Mask = kInitialFree32Mask;
    compiler.bSplitPos = 1;
    compiler.bFailed = !bAllocated;
    return &compiler;
}

void ExecuteShaderZLMR(const VertexShaderRecord&, const void*, void*, ULONG) {}

void InitInputSlots(CompilerZLMR& compiler, const VertexShaderRecord& shader) {
    for (DWORD& dwMissing : compiler.adwSlotMissing) dwMissing = 0xFFFFFFFF;
    for (DWORD i = 0; i < kShaderInputs; ++i) {
        const DWORD dwSlot = shader.adwInputToSlot[i];
        compiler.adwInputSlot[i] = dwSlot;
        const DeclElement* pElement = dwSlot < kShaderInputs ? ElementOfRegister(shader, i) : nullptr;
        if (!pElement) continue;
        compiler.adwSlotMissing[dwSlot] = MissingComponents(pElement->dwDataType);
        compiler.adwInputPacked[i] = pElement->dwDataType == D3DVSDT_UBYTE4;
    }
}

BOOL APIENTRY CompileZlmr(CompilerZLMR& compiler) {
    if (compiler.bFailed) return FALSE;
    const VertexShaderRecord& shader = *compiler.pShader;
    InitInputSlots(compiler, shader);
    const std::span<const CompileInstRecord> instructions{shader.Instructions, shader.dwInstructionCount};
    for (ULONG i = 0; i < instructions.size(); ++i) {
        ULONG cAbsorbed = 0;
        if (!BuildNode(compiler, instructions.subspan(i), cAbsorbed)) {
            DebugTrace("CompileZlmr - Error generating intermediate instruction format%u!!\n", i);
            compiler.bFailed = true;
            return FALSE;
        }
        i += cAbsorbed;
    }
    if (compiler.dwInstCount < kNodesForSecondSweep) {
        compiler.bSplitPos = 1;
        compiler.bFullPosFirst = 0;
    }
    BuildRegisterLists(compiler);
    return TRUE;
}

void FreeInstList(CompilerZLMR& compiler) {
    NodeList nodes{compiler.pInstHead};
    while (IntermediateInst* pNode = nodes.PopFront()) {
        PoolFree(pNode);
        if (compiler.dwInstCount) --compiler.dwInstCount;
    }
    compiler.pInstTail = nullptr;
}

void APIENTRY DeleteCompilerZLMR(CompilerZLMR& compiler) {
    FreeWordBuffer(compiler.Frame);
    FreeWordBuffer(compiler.Code);
    FreeInstList(compiler);
    ReleaseRegisterLists(compiler);
    FreeWordBuffer(compiler.Frames);
    FreeWordBuffer(compiler.CodeSec);
    FreeWordBuffer(compiler.FirstProgram);
    PoolFree(compiler.pImage);
    CompilerZLMR* pCompiler = &compiler;
    PoolFree(pCompiler);
}
