#include "vertex_engine/program_layout.h"

#include <algorithm>

#include "core/debug_trace.h"
#include "core/pool.h"
#include "vertex_engine/instruction_words.h"
#include "vertex_engine/setup_slots.h"

namespace {

using namespace ve::shader_call;

constexpr DWORD Number(ve::IntReg reg) {
    return static_cast<DWORD>(reg);
}

// A frame keeps its return address, says where the second program starts and moves the resident program's
// frame pointer on to the next frame; both offsets are patched once the frames' lengths are known.
constexpr VeWord kKeepReturnAddress = ve::Integer(ve::IntOp::IAdd, kReturnAddress, ve::kLink, ve::kZero);
constexpr VeWord kSetSecondProgram = ve::Immediate(ve::Opcode::Addi, kSecondProgram, kNextFrame, 0);
constexpr VeWord kMoveToNextFrame = ve::Immediate(ve::Opcode::Addi, kNextFrame, kNextFrame, 0);
constexpr ULONG kSecondProgramWord = 1;
constexpr ULONG kNextFrameWord = 2;

// It ends by returning, and says in the delay slot whether a second program follows.
constexpr VeWord kReturnFromFrame = ve::Jr(kReturnAddress);
constexpr VeWord kSetHasSecondProgram = ve::Immediate(ve::Opcode::Addi, kHasSecondProgram, ve::kZero, 0);
constexpr DWORD kPostambleWords = 2;

// A group's code is called with a link; the offset is patched. A frame of 2 to 15 words so far puts two
// no-ops before the call.
constexpr VeWord kCallGroup = ve::Call(0);
constexpr DWORD kFewFrameWords = 2;
constexpr DWORD kManyFrameWords = 16;
constexpr DWORD kCallFromEndOfGroup = 1;
constexpr DWORD kCallFromEndOfLastGroup = kCallFromEndOfGroup + kPostambleWords;

// The address prologue's registers: the address it builds, the relative slot's word A without an address,
// which it keeps aside, and a0.
constexpr DWORD kAddressScratch = 1;
constexpr DWORD kSavedSlotWord = 4;
constexpr DWORD kAddressShift = 2;  // a location is four components
constexpr DWORD kRelativeSlotWordA = static_cast<DWORD>(ve::WordAOf(kRelativeSlot));
constexpr ULONG kPrologueWaitWords = 4;

// 255.5, 0x437F8000, for the conversion of packed colours.
constexpr DWORD kPackedScaleRegister = 6;
constexpr DWORD kPackedScaleScratch = 4;
constexpr DWORD kPackedScaleHigh = 0x437F;
constexpr DWORD kPackedScaleLowBit = 2;  // shifted down to 0x8000
constexpr DWORD kPackedScaleShift = 2;

constexpr BYTE kNoPass = 0;

constinit ULONG ulShaderSerial = 0;

// Never 0, which would leave the program to be cached by the sum of its tokens.
ULONG NextShaderSerial() {
    ULONG ulSerial;
    do {
        ulSerial = __atomic_add_fetch(&ulShaderSerial, 1, __ATOMIC_RELAXED);
    } while (ulSerial == 0);
    return ulSerial;
}

bool Refuse(CompilerZLMR& compiler) {
    compiler.bFailed = true;
    return false;
}

void AppendFrameWord(CompilerZLMR& compiler, VeWord word) {
    if (!AppendWord(compiler.Frame, word)) compiler.bFailed = true;
}

void EmptyBuffer(WordBuffer& buffer) {
    buffer.pWrite = buffer.pBase;
    buffer.dwWords = 0;
}

void ClearBuffer(WordBuffer& buffer) {
    std::fill_n(buffer.pBase, buffer.dwWords, VeWord{0});
    EmptyBuffer(buffer);
}

// Empties `from` into the end of `to`.
void MoveWords(CompilerZLMR& compiler, WordBuffer& from, WordBuffer& to) {
    for (DWORD i = 0; i < from.dwWords; ++i) {
        if (!AppendWord(to, from.pBase[i])) {
            compiler.bFailed = true;
            break;
        }
    }
    EmptyBuffer(from);
}

void Patch(VeWord& word, DWORD dwValue) {
    word = ve::WithLowHalf(word, static_cast<LONG>(dwValue));
}

void EmitPackedColourScale(CompilerZLMR& compiler) {
    EmitLui(compiler, kPackedScaleScratch, kPackedScaleLowBit);
    EmitSrl(compiler, kPackedScaleScratch, kPackedScaleScratch, kPackedScaleShift);
    EmitLui(compiler, kPackedScaleRegister, kPackedScaleHigh);
    EmitOr(compiler, kPackedScaleRegister, kPackedScaleRegister, kPackedScaleScratch);
}

bool IsRelative(const InstOperand& source) {
    return source.bAbsolute == 0 && source.bValid == 1;
}

// Points the relative slot at the first relative source, a0 registers on from its register. Any other
// relative source must be a later row of the same matrix, which the slot's stepping reaches.
bool EmitAddressPrologue(CompilerZLMR& compiler, IntermediateInst& node) {
    constexpr ULONG kPrologueSources = 3;
    ULONG iRelative = 0;
    while (iRelative < kPrologueSources && !IsRelative(node.Src[iRelative])) ++iRelative;
    if (iRelative == kPrologueSources) return true;
    for (ULONG i = 0; i < kNodeSources; ++i) {
        if (i == iRelative || !IsRelative(node.Src[i])) continue;
        if (!IsMatrixRow(node, iRelative) || !IsMatrixRow(node, i)) {
            DebugTrace("AnalyzeZLMR - a second relative source!!\n");
            return Refuse(compiler);
        }
    }
    InstOperand& source = node.Src[iRelative];
    EmitAddi(compiler, kAddressScratch, ve_reg::kAddress, source.dwReg);
    EmitSll(compiler, kAddressScratch, kAddressScratch, kAddressShift);
    EmitIAdd(compiler, kSavedSlotWord, Number(ve::kZero), Number(kRelativeSlotWord));
    EmitOr(compiler, Number(kRelativeSlotWord), Number(kRelativeSlotWord), kAddressScratch);
    EmitMtc0(compiler, Number(kRelativeSlotWord), kRelativeSlotWordA);
    EmitIAdd(compiler, Number(kRelativeSlotWord), Number(ve::kZero), kSavedSlotWord);
    for (ULONG i = 0; i < kPrologueWaitWords; ++i) EmitNop(compiler);
    source.bSlot = kRelativeOperandSlot;
    return true;
}

bool Generate(CompilerZLMR& compiler, IntermediateInst& node) {
    const NodeGenerator pfnGenerate =
        node.dwOpcode < inter_op::kCount ? compiler.ppfnGenerate[node.dwOpcode] : nullptr;
    return pfnGenerate && pfnGenerate(compiler, node);
}

// The group's frame and code are complete; the next node starts a group with every slot free.
bool EndGroup(CompilerZLMR& compiler, ULONG iPass, ULONG& iGroup) {
    if (iGroup + 1 >= kMaxGroups) {
        DebugTrace("AnalyzeZLMR - too many groups!!\n");
        return Refuse(compiler);
    }
    FlushGroupFrames(compiler, iPass, iGroup);
    FlushGroupCode(compiler, iPass, iGroup);
    EndSlotGroup(compiler);
    ++iGroup;
    return true;
}

void EndPass(CompilerZLMR& compiler, ULONG iPass, ULONG iGroup) {
    FlushGroupFrames(compiler, iPass, iGroup);
    AppendFrameWord(compiler, kReturnFromFrame);
    AppendFrameWord(compiler, kSetHasSecondProgram);
    compiler.aGroupFrames[iPass].adwLength[iGroup] += kPostambleWords;
    MoveWords(compiler, compiler.Frame, compiler.Frames);
    FlushGroupCode(compiler, iPass, iGroup);
    ++compiler.bPassIndex;
    compiler.bFreeSlots = FreeAllSlots(compiler);
}

// One vertex pass over the nodes from pStart; the code is generated in the first only. iGroup is left at
// the pass's last group.
bool RunPass(CompilerZLMR& compiler, IntermediateInst* pStart, bool bFirstSweep, ULONG iPass, ULONG& iGroup) {
    AppendFrameWord(compiler, kKeepReturnAddress);
    AppendFrameWord(compiler, kSetSecondProgram);
    AppendFrameWord(compiler, kMoveToNextFrame);
    iGroup = 0;
    if (bFirstSweep && iPass == 0 && compiler.bHasPackedColor) EmitPackedColourScale(compiler);
    ULONG iNode = 0;
    for (IntermediateInst* pNode = pStart; pNode; pNode = pNode->pNext, ++iNode) {
        IntermediateInst& node = *pNode;
        if (!node.bAllAbsolute && !EmitAddressPrologue(compiler, node)) return false;
        if (node.dwSetupCount > compiler.bFreeSlots && !EndGroup(compiler, iPass, iGroup)) return false;
        if (node.dwSetupCount > 0) {
            AssignSlots(compiler, node);
            if (node.bSetupFailed) {
                DebugTrace("AnalyzeZLMR - error assigning a new vdr_setup register!!\n");
                return false;
            }
        }
        if (iPass == 0 && !Generate(compiler, node)) {
            DebugTrace("CompileZlmr - Error compiling instruction %d!!\n", static_cast<int>(iNode));
            return false;
        }
        if (compiler.bFailed) return false;
        if (bFirstSweep && compiler.bFullPosFirst) {
            compiler.pSecondStart = node.pNext;
            break;
        }
    }
    EndPass(compiler, iPass, iGroup);
    return !compiler.bFailed;
}

// Places the frames of the three passes one after another and points their words at each other and at
// the code. The three frames are alike, since every pass places the same nodes in the same slots.
bool LayOutSweep(CompilerZLMR& compiler, bool bFirstSweep, ULONG iLastGroup) {
    DWORD adwTotal[kVertexPasses] = {};
    DWORD dwPosition = 0;
    for (ULONG p = 0; p < kVertexPasses; ++p) {
        GroupFrames& frames = compiler.aGroupFrames[p];
        for (ULONG g = 0; g < kMaxGroups; ++g) {
            if (frames.adwLength[g] == 0) continue;
            frames.adwUsed[g] = 1;
            frames.adwFirstWord[g] = dwPosition;
            dwPosition += frames.adwLength[g];
            frames.adwLastWord[g] = dwPosition - 1;
            adwTotal[p] += frames.adwLength[g];
        }
    }
    const DWORD t0 = adwTotal[0];
    if (adwTotal[1] != t0 || adwTotal[2] != t0 || dwPosition != compiler.Frames.dwWords || t0 == 0)
        return Refuse(compiler);

    const DWORD T = dwPosition;
    const DWORD K = compiler.CodeSec.dwWords;
    compiler.dwFramesWords = T;
    VeWord* const pFrames = compiler.Frames.pBase;
    for (DWORD p = 0; p < kVertexPasses; ++p) {
        VeWord* const pFrame = pFrames + p * t0;
        if (bFirstSweep) {
            // The second program starts where the first ends; after the last frame, so does the next frame.
            Patch(pFrame[kSecondProgramWord], sizeof(VeWord) * ((kVertexPasses - p) * t0 + K));
            Patch(pFrame[kNextFrameWord], sizeof(VeWord) * (p + 1 < kVertexPasses ? t0 : K + t0));
            Patch(pFrame[t0 - 1], !compiler.bSplitPos);
        } else {
            Patch(pFrame[kNextFrameWord], sizeof(VeWord) * t0);
        }
        const GroupFrames& frames = compiler.aGroupFrames[p];
        for (ULONG g = 0; g <= iLastGroup; ++g) {
            if (!frames.adwUsed[g]) continue;
            const DWORD dwLast = frames.adwLastWord[g];
            const DWORD dwFromEnd = g == iLastGroup ? kCallFromEndOfLastGroup : kCallFromEndOfGroup;
            Patch(pFrames[dwLast - dwFromEnd], compiler.adwGroupCodeWord[g] + T - dwLast + (dwFromEnd - 1));
        }
    }
    return true;
}

// All three passes must end in the same group for the frames to be alike.
bool RunSweep(CompilerZLMR& compiler, IntermediateInst* pStart, bool bFirstSweep) {
    ULONG aiLastGroup[kVertexPasses] = {};
    for (ULONG p = 0; p < kVertexPasses; ++p) {
        if (!RunPass(compiler, pStart, bFirstSweep, p, aiLastGroup[p])) return false;
    }
    if (aiLastGroup[1] != aiLastGroup[0] || aiLastGroup[2] != aiLastGroup[0]) return Refuse(compiler);
    return LayOutSweep(compiler, bFirstSweep, aiLastGroup[0]);
}

// The first sweep's frames and code become the first program, and the sections start again.
bool KeepFirstProgram(CompilerZLMR& compiler) {
    compiler.bFreeSlots = FreeAllSlots(compiler);
    EmptyBuffer(compiler.Frame);
    EmptyBuffer(compiler.Code);
    WordBuffer& program = compiler.FirstProgram;
    PoolFree(program.pBase);
    const DWORD dwWords = compiler.Frames.dwWords + compiler.CodeSec.dwWords;
    program.pBase = program.pWrite = PoolAlloc<VeWord>(dwWords);
    program.dwWords = 0;
    program.dwRoom = program.pBase ? dwWords : 0;
    if (!program.pBase) return Refuse(compiler);
    MoveWords(compiler, compiler.Frames, program);
    MoveWords(compiler, compiler.CodeSec, program);
    ClearBuffer(compiler.Frames);
    ClearBuffer(compiler.CodeSec);
    compiler.dwFramesWords = 0;
    std::ranges::fill(compiler.aGroupFrames, GroupFrames{});
    std::ranges::fill(compiler.adwGroupCodeWord, DWORD{0});
    compiler.bPassIndex = kNoPass;
    return !compiler.bFailed;
}

// A decimal number, as the record's name carries the shader's handle.
char* FormatDecimal(char* psz, LONG lValue) {
    ULONG ulValue = static_cast<ULONG>(lValue);
    if (lValue < 0) {
        *psz++ = '-';
        ulValue = 0u - ulValue;
    }
    char acDigits[10];
    ULONG cDigits = 0;
    do {
        acDigits[cDigits++] = static_cast<char>('0' + ulValue % 10);
        ulValue /= 10;
    } while (ulValue);
    while (cDigits) *psz++ = acDigits[--cDigits];
    *psz = '\0';
    return psz;
}

void FormatShaderName(char* pszName, DWORD dwHandle) {
    constexpr char kPrefix[] = "DX8VS_";
    pszName = std::copy(kPrefix, kPrefix + sizeof kPrefix - 1, pszName);
    FormatDecimal(pszName, static_cast<LONG>(dwHandle));
}

VeWord* AppendCode(VeWord* pDest, const WordBuffer& buffer, DWORD dwWords) {
    return std::copy_n(buffer.pBase, dwWords, pDest);
}

}  // namespace

void FlushGroupFrames(CompilerZLMR& compiler, ULONG iPass, ULONG iGroup) {
    WordBuffer& frame = compiler.Frame;
    if (!AppendSlotWords(compiler, frame)) compiler.bFailed = true;
    if (frame.dwWords < kFewFrameWords || frame.dwWords >= kManyFrameWords) {
        AppendFrameWord(compiler, kCallGroup);
        AppendFrameWord(compiler, ve::kLibraryNop);
    } else {
        AppendFrameWord(compiler, ve::kLibraryNop);
        AppendFrameWord(compiler, ve::kLibraryNop);
        AppendFrameWord(compiler, kCallGroup);
        AppendFrameWord(compiler, ve::kLibraryNop);
    }
    compiler.aGroupFrames[iPass].adwLength[iGroup] = frame.dwWords;
    MoveWords(compiler, frame, compiler.Frames);
}

// The three passes share the code, so only the first keeps it.
void FlushGroupCode(CompilerZLMR& compiler, ULONG iPass, ULONG iGroup) {
    if (iPass != 0) return ClearBuffer(compiler.Code);
    EmitJr(compiler, Number(ve::kLink));
    EmitNop(compiler);
    compiler.adwGroupCodeWord[iGroup] = compiler.CodeSec.dwWords;
    MoveWords(compiler, compiler.Code, compiler.CodeSec);
}

BOOL APIENTRY AnalyzeZLMR(CompilerZLMR& compiler) {
    if (!compiler.ppfnGenerate || compiler.bFailed) return FALSE;
    compiler.bFreeSlots = kSetupSlots;
    bool bLaidOut = RunSweep(compiler, compiler.pInstHead, true) && KeepFirstProgram(compiler);
    if (bLaidOut && !compiler.bSplitPos) {
        bLaidOut = compiler.pSecondStart && RunSweep(compiler, compiler.pSecondStart, false);
        compiler.bFreeSlots = FreeAllSlots(compiler);
    }
    EmptyBuffer(compiler.Frame);
    EmptyBuffer(compiler.Code);
    return bLaidOut && !compiler.bFailed;
}

BOOL APIENTRY BuildProgramZLMR(CompilerZLMR& compiler) {
    const DWORD dwCodeWords =
        compiler.FirstProgram.dwWords + compiler.dwFramesWords + compiler.CodeSec.dwWords;
    const DWORD cjImage = (kShaderHeaderDwords + dwCodeWords) * sizeof(ULONG);
    BYTE* const pjImage = PoolAlloc<BYTE>(cjImage);
    if (!pjImage) return FALSE;
    const VertexShaderRecord& shader = *compiler.pShader;

    MicrocodeRecord& record = *reinterpret_cast<MicrocodeRecord*>(pjImage);
    record.wKind = RecordKind::Shader;
    record.dwId = shader.dwTokenSum;
    record.adwKey[2] = NextShaderSerial();
    record.dwLevel = kShaderLevel;
    record.wHeaderDwords = kShaderHeaderDwords;
    record.wCodeDwords = static_cast<USHORT>(dwCodeWords);
    record.wLabelCount = kShaderLabels;
    LocateShaderRegions(record);
    record.pRelocs = nullptr;
    record.pLive = nullptr;
    record.pPieces = nullptr;
    record.pLabels[0] = {label::kShader, 0};
    FormatShaderName(reinterpret_cast<char*>(record.pLabels + kShaderLabels), shader.dwHandle);

    VeWord* pCode = record.pCode;
    pCode = AppendCode(pCode, compiler.FirstProgram, compiler.FirstProgram.dwWords);
    pCode = AppendCode(pCode, compiler.Frames, compiler.dwFramesWords);
    AppendCode(pCode, compiler.CodeSec, compiler.CodeSec.dwWords);

    PoolFree(compiler.pImage);
    compiler.pImage = pjImage;
    compiler.dwImageSize = cjImage;
    return TRUE;
}

// The record has no regions but its label; the empty ones stand just behind it, where the name begins.
void LocateShaderRegions(MicrocodeRecord& record) {
    BYTE* const pjRecord = reinterpret_cast<BYTE*>(&record);
    BYTE* const pjCode = pjRecord + record.wHeaderDwords * sizeof(ULONG);
    BYTE* const pjEmpty = pjCode - kShaderNameBytes;
    record.pLabels = reinterpret_cast<MicrocodeLabel*>(pjRecord + sizeof(MicrocodeRecord));
    record.pRelocs = reinterpret_cast<ULONG*>(pjEmpty);
    record.pLive = reinterpret_cast<RegisterRelease*>(pjEmpty);
    record.pPieces = reinterpret_cast<const MicrocodeRecord**>(pjEmpty);
    record.pCode = reinterpret_cast<VeWord*>(pjCode);
}
