#include "host_vertex/compiler_x86.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <span>

#include "core/debug_trace.h"
#include "core/pool.h"
#include "host_vertex/x87_emitters.h"
#include "host_vertex/x87_operands.h"
#include "platform/x87.h"
#include "vertex_engine/shader_parser.h"

using namespace x86;

namespace {

constexpr DWORD kVectorBytes = 16;
constexpr DWORD kComponentBytes = sizeof(float);
constexpr DWORD kMaskBitX = 1 << D3DSP_WRITEMASK_SHIFT;
// Where the scalar outputs lie: the w of oD1's slot and the z of oT0's.
constexpr DWORD kFogComponent = kMaskBitX << 3;
constexpr DWORD kPointSizeComponent = kMaskBitX << 2;

constexpr float kColourScale = std::bit_cast<float>(0x3B808081u);  // 1/255

// The routine runs with the caller's control word but for rounding, which is down: every integer conversion
// is a floor.
void WritePrologue(Assembler& code) {
    code.Addressed({0xD9}, 7, kEbx, kCallerControlOffset);           // fnstcw
    code.Addressed({0x66, 0x8B}, kEax, kEbx, kCallerControlOffset);  // mov ax
    code.Byte(0x25);                                                 // and eax, imm32
    code.Dword(WORD(~x87::kRoundingMask));
    code.Byte(0x0D);  // or eax, imm32
    code.Dword(static_cast<WORD>(x87::Rounding::Down));
    code.Addressed({0x89}, kEax, kEbx, kControlOffset);
    code.Addressed({0xD9}, 5, kEbx, kControlOffset);  // fldcw
}

void WriteEpilogue(Assembler& code, const VertexShaderRecord& shader, const BYTE* pLoop) {
    code.Bytes({0x81, 0xC6});  // add esi, imm32
    code.Dword(sizeof(DWORD) * shader.Streams[0].dwVertexDwords);
    code.Bytes({0x81, 0xC7});  // add edi, imm32
    code.Dword(sizeof(DWORD) * shader.dwVertexDwords);
    code.Bytes({0xFF, 0xC9});  // dec ecx
    code.JumpBackIfGreater(pLoop);
    code.Addressed({0xD9}, 5, kEbx, kCallerControlOffset);  // fldcw
    code.Byte(0xC3);                                        // ret
}

OperandLocation InRegisterArea(DWORD dwOffset) {
    return DestinationAt(dwOffset, kEbx);
}

// The byte of a slot at which its component i lies.
constexpr DWORD ComponentOf(DWORD dwSlot, ULONG i) {
    return dwSlot + i * kComponentBytes;
}

// mov reg, [esi + disp32]
void LoadFromInput(Assembler& code, BYTE jReg, DWORD dwInput) {
    code.Addressed({0x8B}, jReg, kEsi, dwInput);
}

// Floats are copied as bit patterns, two components at a time; what the element lacks is 0.0, and 1.0 for w.
void FetchFloat1(Assembler& code, DWORD dwInput, DWORD dwSlot) {
    LoadFromInput(code, kEax, dwInput);
    code.MoveImmediate(kEdx, kOne);
    code.Store(kEax, InRegisterArea(dwSlot));
    code.Store(kEdx, InRegisterArea(ComponentOf(dwSlot, 3)));
    code.Bytes({0x33, 0xC0});  // xor eax, eax
    code.Store(kEax, InRegisterArea(ComponentOf(dwSlot, 1)));
    code.Store(kEax, InRegisterArea(ComponentOf(dwSlot, 2)));
}

template <ULONG cFloats>
void FetchFloats(Assembler& code, DWORD dwInput, DWORD dwSlot) {
    for (ULONG k = 0; k < 4; k += 2) {
        if (k < cFloats)
            LoadFromInput(code, kEax, ComponentOf(dwInput, k));
        else
            code.Bytes({0x33, 0xC0});
        if (k + 1 < cFloats)
            LoadFromInput(code, kEdx, ComponentOf(dwInput, k + 1));
        else
            code.MoveImmediate(kEdx, kOne);
        code.Store(kEax, InRegisterArea(ComponentOf(dwSlot, k)));
        code.Store(kEdx, InRegisterArea(ComponentOf(dwSlot, k + 1)));
    }
}

// Each byte is zero-extended into the component where it ends, loaded back as an integer and stored over
// itself as a float. A colour is scaled to 0..1 and its red, green and blue come in the reverse order.
template <bool bColour>
void FetchBytes(Assembler& code, DWORD dwInput, DWORD dwSlot) {
    constexpr DWORD aComponent[4] = {bColour ? 2u : 0u, 1, bColour ? 0u : 2u, 3};
    const auto place = [&](ULONG j) { return ComponentOf(dwSlot, aComponent[j]); };
    // The scale lies under everything else.
    const auto fild = [&](ULONG j) {
        code.Fild(place(j));
        if (bColour) code.FmulSt(code.Depth() - 1);
    };
    if (bColour) code.FldConstant(kColourScale);
    LoadFromInput(code, kEax, dwInput);
    code.Bytes({0x33, 0xD2});  // xor edx, edx
    code.Bytes({0x8A, 0xD0});  // mov dl, al
    code.Store(kEdx, InRegisterArea(place(0)));
    code.Bytes({0x8A, 0xD4});  // mov dl, ah
    code.Store(kEdx, InRegisterArea(place(1)));
    fild(0);
    code.Bytes({0xC1, 0xC8, 0x10});  // ror eax, 16
    fild(1);
    code.Bytes({0x8A, 0xD0});
    code.Fstp(InRegisterArea(place(1)));
    code.Store(kEdx, InRegisterArea(place(2)));
    code.Fstp(InRegisterArea(place(0)));
    code.Bytes({0x8A, 0xD4});
    fild(2);
    code.Store(kEdx, InRegisterArea(place(3)));
    fild(3);
    code.Fstp(InRegisterArea(place(3)));
    code.Fstp(InRegisterArea(place(2)));
    if (bColour) code.Drop();
}

template <ULONG cShorts>
void FetchShorts(Assembler& code, DWORD dwInput, DWORD dwSlot) {
    for (ULONG k = 0; k < cShorts; ++k) {
        code.FildWordFromInput(dwInput + k * sizeof(SHORT));
        code.Fstp(InRegisterArea(ComponentOf(dwSlot, k)));
    }
    if (cShorts == 2) {
        code.StoreImmediate(kEbx, ComponentOf(dwSlot, 2), 0);
        code.StoreImmediate(kEbx, ComponentOf(dwSlot, 3), kOne);
    }
}

using ElementFetch = void (*)(Assembler& code, DWORD dwInput, DWORD dwSlot);

// By D3DVSDT_ type.
constexpr ElementFetch kElementFetches[] = {
    FetchFloat1,      FetchFloats<2>,    FetchFloats<3>, FetchFloats<4>,
    FetchBytes<true>, FetchBytes<false>, FetchShorts<2>, FetchShorts<4>,
};

// The components that an instruction can write: a matrix product one for each of its rows.
DWORD MatrixRowMask(ShaderOpcode opcode) {
    using enum ShaderOpcode;
    switch (opcode) {
        case M4x3:
        case M3x3: return 0x7;
        case M3x2: return 0x3;
        default: return 0xF;
    }
}

bool ReadsTemporary(const CompileInstRecord& instruction, DWORD dwNumber) {
    for (ULONG s = 0; s < SourceCount(instruction.opcode); ++s) {
        if (instruction.aSource[s].Is(D3DSPR_TEMP, dwNumber)) return true;
    }
    return false;
}

// 1/sqrt(1/x) and 1/(1/sqrt x) are both sqrt(|x|). The pair becomes one SQRT when nothing else needs the
// intermediate result: the second reads, unnegated, a component that the first writes, and nothing after
// the pair reads that temporary.
void FuseReciprocals(VertexShaderRecord& shader, ULONG i) {
    using enum ShaderOpcode;
    if (i + 1 >= shader.dwInstructionCount) return;
    CompileInstRecord& first = shader.Instructions[i];
    CompileInstRecord& second = shader.Instructions[i + 1];
    if (!((first.opcode == Rcp && second.opcode == Rsq) || (first.opcode == Rsq && second.opcode == Rcp)))
        return;

    const ShaderOperand read = second.aSource[0];
    const ShaderOperand written = first.dest;
    if (written.Type() != D3DSPR_TEMP || !read.Is(D3DSPR_TEMP, written.Number())) return;
    if (read.IsNegated() || read.IsRelative() || !(written.WriteMask() >> read.Selector(3) & 1)) return;
    for (ULONG j = i + 2; j < shader.dwInstructionCount; ++j) {
        if (ReadsTemporary(shader.Instructions[j], written.Number())) return;
    }
    first = {Sqrt, {first.aSource[0], {kNoOperand}, {kNoOperand}}, second.dest};
    second.opcode = Nop;
}

// Fog and point size are scalars, taken from the x of what the instruction computes.
void NarrowScalarOutput(VertexShaderRecord& shader, ShaderOperand& dest) {
    if (dest.Is(D3DSPR_RASTOUT, D3DSRO_FOG) && dest.WriteMask()) {
        shader.adwOutputMask[output_slot::kSpecular] |= kFogComponent;
    } else if (dest.Is(D3DSPR_RASTOUT, D3DSRO_POINT_SIZE) && dest.WriteMask() & 1) {
        shader.adwOutputMask[output_slot::kTexture0] |= kPointSizeComponent;
    } else {
        return;
    }
    dest.dwToken = (dest.dwToken & ~D3DSP_WRITEMASK_ALL) | kMaskBitX;
}

// The output components that the instructions really write. The write masks say more where a matrix product
// has fewer rows than its mask names, and those components would otherwise keep whatever the buffer held.
void WrittenOutputs(const VertexShaderRecord& shader, DWORD (&adwWritten)[output_slot::kCount]) {
    std::ranges::fill(adwWritten, 0);
    for (const CompileInstRecord& instruction : std::span{shader.Instructions, shader.dwInstructionCount}) {
        const ShaderOperand dest = instruction.dest;
        if (instruction.opcode == ShaderOpcode::Nop || !dest.WriteMask()) continue;
        if (dest.Is(D3DSPR_RASTOUT, D3DSRO_FOG)) {
            adwWritten[output_slot::kSpecular] |= kFogComponent;
        } else if (dest.Is(D3DSPR_RASTOUT, D3DSRO_POINT_SIZE) && dest.WriteMask() & 1) {
            adwWritten[output_slot::kTexture0] |= kPointSizeComponent;
        } else if (const std::optional<DWORD> slot = OutputSlotOfDest(dest)) {
            adwWritten[*slot] |= (dest.WriteMask() & MatrixRowMask(instruction.opcode))
                                 << D3DSP_WRITEMASK_SHIFT;
        }
    }
}

bool CompileX86(ShaderCompiler& base) {
    CompilerX86& compiler = static_cast<CompilerX86&>(base);
    const VertexShaderRecord& shader = *compiler.pShader;
    Assembler& code = compiler.code;
    code.Start(compiler.abCode, compiler.abCode + kX86CodeRoom);

    WritePrologue(code);
    const BYTE* const pLoop = code.pCodeWrite;
    for (const DeclElement& element : shader.DeclaredElements()) CompileX86_FetchElement(compiler, element);
    CompileX86_ResetPending(compiler.Pending);
    for (ULONG i = 0; i < shader.dwInstructionCount; ++i) {
        DebugTrace("\nCompileX86 - Instruction #%d", int(i + 1));
        CompileX86_PrepareInstruction(compiler, i);
        const CompileInstRecord& instruction = shader.Instructions[i];
        const ULONG iOpcode = static_cast<ULONG>(instruction.opcode);
        const bool bCompiled = iOpcode < kX86EmitterCount &&
                               compiler.ppfnGenerate[iOpcode](compiler, instruction) && !code.Failed() &&
                               code.Depth() == compiler.Pending.dwPendingCount;
        if (!bCompiled) {
            DebugTrace("CompileX86 - Error compiling instruction %d!!\n", int(i));
            return false;
        }
    }
    CompileX86_FinalFlush(code, compiler.Pending);
    CompileX86_DefaultOutputs(compiler);
    WriteEpilogue(code, shader, pLoop);
    if (code.Failed() || code.Depth() != 0) return false;

    compiler.pImage = compiler.abCode;
    compiler.dwImageSize = code.pCodeWrite - compiler.abCode;
    return true;
}

bool CompileX86_Succeed(ShaderCompiler&) {
    return true;
}

void DeleteCompilerX86(ShaderCompiler& compiler) {
    EngFreeMem(&static_cast<CompilerX86&>(compiler));
}

// The routine reads no stack and keeps ebx; it leaves the x87 stack empty. Flags that its masked
// exceptions raise are cleared before the caller's word comes back.
[[gnu::noinline]] void RunCode(const BYTE* pCode, ShaderRegisterArea* pArea, const void* pvInput,
                               void* pvOutput, ULONG cVertices) {
    const x87::ControlWordGuard guard;
    asm volatile("call *%[code]"
                 : "+S"(pvInput), "+D"(pvOutput), "+c"(cVertices), [code] "+a"(pCode)
                 : "b"(pArea)
                 : "edx", "cc", "memory", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)",
                   "st(7)");
}

}  // namespace

ShaderCompiler* CreateCompilerX86(VertexShaderRecord& shader) {
    CompilerX86* const pCompiler = PoolAlloc<CompilerX86>();
    if (!pCompiler) return nullptr;
    std::construct_at(pCompiler);
    pCompiler->pfnDelete = DeleteCompilerX86;
    pCompiler->pfnCompile = CompileX86;
    pCompiler->pfnAnalyze = CompileX86_Succeed;
    pCompiler->pfnBuild = CompileX86_Succeed;
    pCompiler->pShader = &shader;
    pCompiler->ppfnGenerate = kX86Emitters;
    pCompiler->code.pCodeWrite = pCompiler->abCode;
    shader.pfnExecute = ExecuteShaderX86;
    CompileX86_ResetPending(pCompiler->Pending);
    return pCompiler;
}

void ExecuteShaderX86(const VertexShaderRecord& shader, const void* pvInput, void* pvOutput,
                      ULONG cVertices) {
    if (shader.dwStreamCount > 1) {
        DebugTrace("ExecuteShaderX86 - host shader only supports one stream - aborting!!\n");
        return;
    }
    // The routine's loop runs at least once.
    if (cVertices == 0) return;
    RunCode(shader.pCode, shader.pRegisterArea, pvInput, pvOutput, cVertices);
}

void CompileX86_FetchElement(CompilerX86& compiler, const DeclElement& element) {
    if (element.dwDataType >= std::size(kElementFetches) || element.dwRegister >= kShaderInputs) return;
    kElementFetches[element.dwDataType](compiler.code, sizeof(DWORD) * element.dwOffset,
                                        kInputsOffset + kVectorBytes * element.dwRegister);
}

void CompileX86_PrepareInstruction(CompilerX86& compiler, ULONG iInstruction) {
    VertexShaderRecord& shader = *compiler.pShader;
    FuseReciprocals(shader, iInstruction);
    NarrowScalarOutput(shader, shader.Instructions[iInstruction].dest);
}

// What the program leaves unwritten: opaque white for the diffuse colour, (0, 0, 0, 1) for every other slot.
void CompileX86_DefaultOutputs(CompilerX86& compiler) {
    const VertexShaderRecord& shader = *compiler.pShader;
    DWORD adwWritten[output_slot::kCount];
    WrittenOutputs(shader, adwWritten);
    for (DWORD s = 0; s < output_slot::kCount; ++s) {
        for (DWORD c = 0; c < kVectorDwords; ++c) {
            const DWORD iDword = kVectorDwords * s + c;
            if (iDword >= shader.dwVertexDwords || adwWritten[s] & kMaskBitX << c) continue;
            const bool bOne = s == output_slot::kDiffuse || c == kVectorDwords - 1;
            compiler.code.StoreImmediate(kEdi, sizeof(DWORD) * iDword, bOne ? kOne : 0);
        }
    }
}
