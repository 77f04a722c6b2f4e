// The compiler of vertex shaders for the vertex engine. Its first pass turns each instruction of the parsed
// shader, or each fused run of dot products, into a node whose operands are decoded down to the engine's
// registers, slots and swizzle families; the later passes lay the nodes out as frames and code. Its image is
// a MicrocodeRecord in the stored form.
#pragma once

#include <array>
#include <span>

#include "vertex_engine/register_allocator.h"
#include "vertex_engine/shader_compiler.h"

// The first pass's own opcodes: the parsed ones keep their numbers, fusion adds the products of rows.
namespace inter_op {
constexpr DWORD kCount = 80;
constexpr DWORD kM4x4Av2 = 53;
constexpr DWORD kM4x3Av2 = 54;
constexpr DWORD kM3x4Av2 = 55;
constexpr DWORD kM3x3Av2 = 56;
constexpr DWORD kM3x2Av2 = 57;
}  // namespace inter_op

// The names of the intermediate opcodes, for diagnostics.
extern const char* const kIntermediateOpNames[inter_op::kCount];

// The engine registers that operands name.
namespace ve_reg {
constexpr DWORD kFirstTemporary = 18;  // r0; r11 is 29
constexpr DWORD kAddress = 9;          // the integer register that holds a0
constexpr DWORD kFirstExpConstant = 134;
constexpr DWORD kFirstLitConstant = 142;
}  // namespace ve_reg

namespace operand_file {
constexpr DWORD kRegister = 0;  // a temporary or an input
constexpr DWORD kOutput = 1;
constexpr DWORD kConstant = 2;
constexpr DWORD kAddress = 6;
}  // namespace operand_file

// The swizzle of a source read as it stands.
constexpr DWORD kSwizzleXyzw = D3DVS_NOSWIZZLE >> D3DVS_SWIZZLE_SHIFT;

// The slot of a relative operand, whose address the prologue of its node sets.
constexpr BYTE kRelativeOperandSlot = 15;

// The families of the swizzles that a slot reads directly, and of write masks.
namespace swizzle_family {
constexpr DWORD kReplicate = 0;
constexpr DWORD kPermute = 1;
}  // namespace swizzle_family

struct InstOperand {
    DWORD dwReg;
    DWORD dwFile;  // operand_file
    DWORD bNegate;
    DWORD dwSwizzle;    // as the token holds it, x's selector lowest
    DWORD dwWriteMask;  // x is bit 0
    DWORD dwWriteSteps;
    DWORD bWriteFirst;
    DWORD dwSelA;
    DWORD dwStepA;
    DWORD dwSelB;
    DWORD dwStepB;
    BYTE bSlot;
    BYTE bNoSlot;
    BYTE bComp;
    BYTE bComp2;
    DWORD bMemory;  // reached through a slot: a constant, an input or an output
    DWORD dwSwzFamily;
    DWORD bHwSwizzle;  // a slot delivers the swizzle as it stands
    DWORD bMaskDecoded;
    DWORD bAbsolute;
    DWORD bValid;
    DWORD dwMaskAux;
    DWORD dwMissingComps;  // the components that the stream leaves out, as a write mask
    DWORD bPackedColor;
    DWORD bScalarOut;  // the one value of fog or the point size
};

// Which of a node's operands read or write memory and take the slot's swizzle as it stands.
namespace inst_info {
constexpr DWORD kSourceShift = 8;
constexpr DWORD kHwSwizzle = 1 << 1;
constexpr DWORD kMemory = 1 << 2;
constexpr DWORD kDestMaskDecoded = 1 << 25;
constexpr DWORD kDestMemory = 1 << 26;
}  // namespace inst_info

constexpr ULONG kNodeSources = 5;

struct IntermediateInst {
    DWORD dwOpcode;  // inter_op, or a ShaderOpcode
    InstOperand Src[kNodeSources];
    InstOperand Dst;
    DWORD dwInstInfo;
    DWORD dwSetupCount;  // slots needed
    DWORD bAllAbsolute;
    BYTE bSetupFailed;
    IntermediateInst* pNext;
};

// A run of words that is gathered in one place and copied to another; it refuses words beyond its room.
struct WordBuffer {
    VeWord* pWrite;
    VeWord* pBase;
    DWORD dwWords;
    DWORD dwRoom;
};

// False, and nothing written, when the buffer is full.
inline bool AppendWord(WordBuffer& buffer, VeWord word) {
    if (buffer.dwWords >= buffer.dwRoom) return false;
    *buffer.pWrite++ = word;
    ++buffer.dwWords;
    return true;
}

constexpr DWORD kFrameBufferWords = 256;
constexpr DWORD kCodeBufferWords = 2048;
constexpr DWORD kFramesSectionWords = 2048;
constexpr DWORD kCodeSectionWords = 3072;

// A vertex-data setup slot: the two words that make it deliver an operand, and what predicts its next access.
struct VdrSetupSlot {
    DWORD dwWordA;
    DWORD dwWordB;
    DWORD dwRegStep;
    DWORD dwCompStep;
    DWORD dwRegDir;
    DWORD dwCompDir;
    DWORD dwUseCount;
    DWORD bInGroup;
    DWORD dwBaseReg;
    DWORD dwBaseComp;
    DWORD dwMask;
    DWORD dwSteps;
    BYTE bEmitMask;
    DWORD dwBank;
};

constexpr ULONG kSetupSlots = 14;
constexpr DWORD kFreeSlotWordA = 0xD7FF07FF;
constexpr DWORD kFreeSlotWordB = 0x78FF78FF;

struct WriteHistoryEntry {
    DWORD dwReg;
    DWORD dwRemaining;
    DWORD dwPipe;
};

constexpr ULONG kWriteHistory = 5;
constexpr ULONG kVertexPasses = 3;
constexpr ULONG kMaxGroups = 10;

struct GroupFrames {
    DWORD adwFirstWord[kMaxGroups];
    DWORD adwLastWord[kMaxGroups];
    DWORD adwLength[kMaxGroups];
    DWORD adwUsed[kMaxGroups];
};

struct CompilerZLMR;
using NodeBuilder = BOOL(APIENTRY*)(CompilerZLMR& compiler, const CompileInstRecord& work,
                                    IntermediateInst& node);
using NodeGenerator = BOOL(APIENTRY*)(CompilerZLMR& compiler, IntermediateInst& node);

struct CompilerZLMR : ShaderCompiler {
    const NodeGenerator* ppfnGenerate;  // by opcode
    const NodeBuilder* ppfnBuildInst;   // by opcode

    IntermediateInst* pInstTail;
    IntermediateInst* pInstHead;
    DWORD dwInstCount;

    WordBuffer Frame;  // the words of one group's frame
    WordBuffer Code;   // the words of one group's code

    VdrSetupSlot Slots[kSetupSlots];
    BYTE bFreeSlots;
    BYTE bPassIndex;
    WriteHistoryEntry aWriteHistory[kWriteHistory];

    DWORD adwInputSlot[kShaderInputs];    // by input register
    DWORD adwSlotMissing[kShaderInputs];  // by input slot
    DWORD adwInputPacked[kShaderInputs];  // by input register

    DWORD dwFramesWords;
    WordBuffer Frames;   // the frames of a sweep
    WordBuffer CodeSec;  // the code of a sweep

    GroupFrames aGroupFrames[kVertexPasses];
    DWORD adwGroupCodeWord[kMaxGroups];

    RegisterPools Registers;

    DWORD bFullPosFirst;
    DWORD dwPosMask;
    DWORD dwInstSeen;
    IntermediateInst* pSecondStart;

    WordBuffer FirstProgram;  // the frames and code of the first sweep
    DWORD bSplitPos;          // there is one sweep only
    DWORD bHasPackedColor;

    // Set by any step that finds the shader beyond the engine or memory short; it stays set, and the
    // compile fails at the end of the step.
    bool bFailed;
};

// Sets the shader's pfnExecute. Null when memory is short.
ShaderCompiler* CreateCompilerZLMR(VertexShaderRecord& shader);

// The chip runs the program; there is nothing to do on the host.
void ExecuteShaderZLMR(const VertexShaderRecord& shader, const void* pvInput, void* pvOutput,
                       ULONG cVertices);

BOOL APIENTRY CompileZlmr(CompilerZLMR& compiler);
void APIENTRY DeleteCompilerZLMR(CompilerZLMR& compiler);

// The steps of the first pass.
void InitInputSlots(CompilerZLMR& compiler, const VertexShaderRecord& shader);
void ConvertSource(CompilerZLMR& compiler, IntermediateInst& node, InstOperand& operand,
                   ShaderOperand source);
void CompileZLMR_PrepDest(CompilerZLMR& compiler, IntermediateInst& node, InstOperand& operand,
                          ShaderOperand dest);
BOOL DecodeSwizzle(DWORD dwSwizzle, InstOperand& operand);
BOOL DecodeWriteMask(DWORD dwMask, InstOperand& operand);
void FreeInstList(CompilerZLMR& compiler);

extern const std::array<NodeBuilder, inter_op::kCount> kNodeBuilders;

// What the code generators ask of a node.
inline bool SourceIsMemory(const IntermediateInst& node, ULONG i) {
    return node.dwInstInfo & inst_info::kMemory << inst_info::kSourceShift * i;
}
inline bool SourceHasHwSwizzle(const IntermediateInst& node, ULONG i) {
    return node.dwInstInfo & inst_info::kHwSwizzle << inst_info::kSourceShift * i;
}
inline bool DestIsMemory(const IntermediateInst& node) {
    return node.dwInstInfo & inst_info::kDestMemory;
}
inline bool DestMaskDecoded(const IntermediateInst& node) {
    return node.dwInstInfo & inst_info::kDestMaskDecoded;
}
inline bool SourceIsNegated(const IntermediateInst& node, ULONG i) {
    return node.Src[i].bNegate;
}
inline bool SourceSwizzleIs(const IntermediateInst& node, ULONG i, DWORD dwSwizzle) {
    return node.Src[i].dwSwizzle == dwSwizzle;
}
inline bool DestMaskIs(const IntermediateInst& node, DWORD dwMask) {
    return node.Dst.dwWriteMask == dwMask;
}
