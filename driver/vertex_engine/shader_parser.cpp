/*
 * Turns the application's declaration and function tokens into a VertexShaderRecord and decides
 * whether the vertex engine can run the shader. ZLMVS_ParseDeclaration collects streams, elements
 * and constants, and at the end token tries to match the elements to the engine's input slots;
 * without a match the shader goes to the host. ZLMVS_ParseFunction then stores the instructions
 * and may still send the shader to the host for its texture outputs. The function has to come
 * second, because a matching declaration sets kOnEngine again. Both succeed only on reaching an
 * end token, and a failed parse leaves the record partly filled.
 */
#include "vertex_engine/shader_parser.h"

#include <algorithm>

#include "chip/vertex_packets.h"
#include "core/debug_trace.h"
#include "vertex_engine/token_reader.h"

namespace {

// Indexed by the D3DVSDT_ type, from FLOAT1 to SHORT4. ParseElement refuses higher types, which
// keeps later lookups inside the table.
constexpr DWORD kDataTypeDwords[] = {1, 2, 3, 4, 1, 1, 1, 2};

constexpr DWORD ComponentMask(DWORD cComponents) {
    return (1 << cComponents) - 1;
}

// Position, both colours and the first two texture sets, as four floats each.
constexpr DWORD kHostVertexFormat = ve_format::kPositionHasW | ve_format::kDiffuse(ve_format::kFloatColor) |
                                    ve_format::kSpecular(ve_format::kFloatColor) | ve_format::kSetsInOrder |
                                    ve_format::kFirstMask(ComponentMask(kVectorDwords)) |
                                    ve_format::kSecondOffset(kVectorDwords) |
                                    ve_format::kSecondMask(ComponentMask(kVectorDwords));

// Replaces the vertex size and format that the declaration may have set. The size counts every
// slot before the first texture set, plus the texture sets asked for, at four dwords each.
void SendToHost(VertexShaderRecord& shader, DWORD cTextureOutputs) {
    shader.dwFlags &= ~shader_flag::kOnEngine;
    shader.dwVertexDwords = (output_slot::kTexture0 + cTextureOutputs) * kVectorDwords;
    shader.dwInputFormat = kHostVertexFormat;
}

// The short types fit no slot, so a declaration that uses one ends up on the host. The fifth
// weight depends on the format built so far: it is open only once four weights have been counted.
bool SlotAccepts(DWORD dwSlot, DWORD dwType, DWORD dwFormat) {
    switch (dwSlot) {
        case input_slot::kPosition: return dwType == D3DVSDT_FLOAT3 || dwType == D3DVSDT_FLOAT4;
        case input_slot::kFifthWeight:
            return dwType == D3DVSDT_FLOAT1 && ve_format::kWeightCount.Of(dwFormat) == kVectorDwords;
        case input_slot::kNormal: return dwType == D3DVSDT_FLOAT3;
        case input_slot::kDiffuse:
        case input_slot::kSpecular: return dwType >= D3DVSDT_FLOAT4 && dwType <= D3DVSDT_UBYTE4;
        default: return dwType <= D3DVSDT_FLOAT4;
    }
}

// The format word with one more element, which follows one of `cPreviousDwords`.
DWORD WithElement(DWORD dwFormat, const DeclElement& element, DWORD cPreviousDwords) {
    using namespace ve_format;
    const DWORD cDwords = kDataTypeDwords[element.dwDataType];
    const bool bVector = cDwords == kVectorDwords;
    switch (element.dwSlot) {
        // Position replaces the word instead of adding to it, which relies on its being the first
        // element. Three floats give 0.
        case input_slot::kPosition: return bVector ? kPositionHasW : 0;
        case input_slot::kWeights:
        // Both weight slots add to one count: four weights and then the fifth make 5.
        case input_slot::kFifthWeight: return dwFormat + kWeightCount(cDwords);
        case input_slot::kNormal: return dwFormat | kNormal;
        case input_slot::kDiffuse: return dwFormat | kDiffuse(bVector ? kFloatColor : kPackedColor);
        case input_slot::kSpecular: return dwFormat | kSpecular(bVector ? kFloatColor : kPackedColor);
        case input_slot::kTexture0: return dwFormat | kSetsInOrder | kFirstMask(ComponentMask(cDwords));
        // The second set's offset is the size of the element before it. That element is the first
        // set, since both texture slots take the same types and the first is tried earlier.
        default: return dwFormat | kSecondOffset(cPreviousDwords) | kSecondMask(ComponentMask(cDwords));
    }
}

}  // namespace

// Gives each element the first slot that takes its type, and returns the format word. The word carries no
// offsets, so the elements must lie side by side from the start of the first stream, which also keeps a
// declaration without elements off the engine.
std::optional<DWORD> MatchInputSlots(std::span<DeclElement> elements) {
    if (elements.empty() || elements.size() > input_slot::kCount) return {};
    if (!SlotAccepts(input_slot::kPosition, elements[0].dwDataType, 0)) return {};

    DWORD dwFormat = 0, dwSlot = 0, dwOffset = 0, cPreviousDwords = 0;
    // dwSlot only moves forward, so no slot is given twice and the elements must come in slot
    // order. Each takes the first slot that fits, even if that leaves none for a later one.
    for (DeclElement& element : elements) {
        while (dwSlot < input_slot::kCount && !SlotAccepts(dwSlot, element.dwDataType, dwFormat)) ++dwSlot;
        // Offsets count dwords: a FLOAT3 followed by a FLOAT2 must lie at 0 and 3, and the next
        // element at 5. A skip before an element breaks this and fails the match.
        if (dwSlot == input_slot::kCount || element.dwStream != 0 || element.dwOffset != dwOffset) return {};
        element.dwSlot = dwSlot++;
        dwFormat = WithElement(dwFormat, element, cPreviousDwords);
        cPreviousDwords = kDataTypeDwords[element.dwDataType];
        dwOffset += cPreviousDwords;
    }
    // The word may be 0, as for a lone FLOAT3 position, so failure has to be an empty optional and
    // not a zero.
    return dwFormat;
}

namespace {

void FinishDeclaration(VertexShaderRecord& shader) {
    const std::optional<DWORD> format =
        shader.bForceHost ? std::nullopt : MatchInputSlots({shader.Elements, shader.dwElementCount});
    if (!format) return SendToHost(shader, kTextureUnits);

    shader.dwFlags |= shader_flag::kOnEngine;
    shader.dwInputFormat = *format;
    // The match allows elements in the first stream only, so its size is the whole vertex. Dwords
    // skipped after the last element are included.
    shader.dwVertexDwords = shader.Streams[0].dwVertexDwords;
    // Registers that the declaration does not name stay at kNone. If it names one twice, the later
    // element wins.
    std::ranges::fill(shader.adwInputToSlot, input_slot::kNone);
    for (const DeclElement& element : shader.DeclaredElements())
        shader.adwInputToSlot[element.dwRegister] = element.dwSlot;
}

bool OpenStream(VertexShaderRecord& shader) {
    if (shader.dwStreamCount == kMaxDeclStreams) {
        DebugTrace("ZLMVS_ParseDeclaration - Maximum # of streams (=%d) exceeded!!\n", int{kMaxDeclStreams});
        return false;
    }
    shader.Streams[shader.dwStreamCount++] = {};
    return true;
}

bool ParseElement(VertexShaderRecord& shader, DWORD dwToken) {
    if (shader.dwElementCount == kMaxDeclElements) {
        DebugTrace("ZLMVS_ParseDeclaration - Maximum number of vertex elements (=%d) exceeded!!\n",
                   int{kMaxDeclElements});
        return false;
    }
    const DWORD dwType = (dwToken & D3DVSD_DATATYPEMASK) >> D3DVSD_DATATYPESHIFT;
    const DWORD dwRegister = dwToken & D3DVSD_VERTEXREGMASK;
    // The register later indexes adwInputToSlot, and the token's field can hold numbers beyond the
    // sixteen inputs.
    if (dwRegister >= kShaderInputs) {
        DebugTrace("ZLMVS_ParseDeclaration - Invalid input register (%d)!!\n", int(dwRegister));
        return false;
    }
    if (dwType > D3DVSDT_SHORT4) {
        DebugTrace("ZLMVS_ParseDeclaration - Invalid stream data type!!\n");
        return false;
    }
    const DWORD dwStream = shader.dwStreamCount - 1;
    DWORD& cStreamDwords = shader.Streams[dwStream].dwVertexDwords;
    // The element's offset is the stream's size before the element is added. The slot stays at
    // kNone until MatchInputSlots gives it one.
    shader.Elements[shader.dwElementCount++] = {dwToken,    cStreamDwords, dwType,
                                                dwRegister, dwStream,      input_slot::kNone};
    // A size that wrapped would give later elements small offsets again, so overflow fails the
    // parse.
    return !__builtin_add_overflow(cStreamDwords, kDataTypeDwords[dwType], &cStreamDwords);
}

bool ParseStreamData(VertexShaderRecord& shader, DWORD dwToken) {
    if (shader.dwStreamCount == 0) {
        DebugTrace("ZLMVS_ParseDeclaration - Stream hasn't been set!!\n");
        return false;
    }
    // With the load-type bit clear the token describes an element; with it set, it only moves the
    // stream's size on by a number of dwords.
    if (!(dwToken & D3DVSD_DATALOADTYPEMASK)) return ParseElement(shader, dwToken);
    const DWORD cSkipped = (dwToken & D3DVSD_SKIPCOUNTMASK) >> D3DVSD_SKIPCOUNTSHIFT;
    DWORD& cStreamDwords = shader.Streams[shader.dwStreamCount - 1].dwVertexDwords;
    return !__builtin_add_overflow(cStreamDwords, cSkipped, &cStreamDwords);
}

// The table has room for each constant register once; tokens that load more than that are refused.
bool ParseConstants(VertexShaderRecord& shader, DWORD dwToken, TokenReader& reader) {
    const DWORD cRegisters = (dwToken & D3DVSD_CONSTCOUNTMASK) >> D3DVSD_CONSTCOUNTSHIFT;
    const DWORD iFirst = dwToken & D3DVSD_CONSTADDRESSMASK;
    // The first test keeps the registers inside constant memory. The second keeps the table from
    // overflowing when several tokens load the same registers, since each load adds its own
    // entries.
    if (iFirst + cRegisters > kShaderConstants || shader.dwConstantCount + cRegisters > kShaderConstants) {
        DebugTrace("ZLMVS_ParseDeclaration - ConstMem writes outside constant memory!!\n");
        return false;
    }
    const auto* const pValues = reinterpret_cast<const Vector4*>(reader.Take(cRegisters * kVectorDwords));
    // A token that loads no registers is accepted, whatever pointer the reader gives for zero
    // dwords.
    if (cRegisters != 0 && !pValues) return false;

    for (DWORD i = 0; i < cRegisters; ++i)
        shader.Constants[shader.dwConstantCount++] = {iFirst + i, pValues[i]};
    return true;
}

bool ParseDeclarationToken(VertexShaderRecord& shader, DWORD dwToken, TokenReader& reader) {
    switch (dwToken >> D3DVSD_TOKENTYPESHIFT) {
        case D3DVSD_TOKEN_NOP: return true;
        case D3DVSD_TOKEN_STREAM: return OpenStream(shader);
        case D3DVSD_TOKEN_STREAMDATA: return ParseStreamData(shader, dwToken);
        case D3DVSD_TOKEN_TESSELLATOR:
            DebugTrace("ZLMVS_ParseDeclaration - Tessellator data not implemented yet!!\n");
            return false;
        case D3DVSD_TOKEN_CONSTMEM: return ParseConstants(shader, dwToken, reader);
        case D3DVSD_TOKEN_EXT: return reader.Skip((dwToken & D3DVSD_EXTCOUNTMASK) >> D3DVSD_EXTCOUNTSHIFT);
        default: DebugTrace("ZLMVS_ParseDeclaration - Invalid token(0x%x)!!\n", dwToken); return false;
    }
}

std::optional<ShaderOpcode> TranslateOpcode(DWORD dwOpcode) {
    // The enumeration repeats Direct3D's numbers only up to M3x2, which is 24. Casting 25 would
    // give Sqrt, which no token may produce, so the two partial-precision opcodes are mapped by
    // name.
    if (dwOpcode <= D3DSIO_M3x2) return ShaderOpcode{dwOpcode};
    if (dwOpcode == D3DSIO_EXPP) return ShaderOpcode::Expp;
    if (dwOpcode == D3DSIO_LOGP) return ShaderOpcode::Logp;
    return {};
}

bool ParseInstruction(VertexShaderRecord& shader, DWORD dwToken, TokenReader& reader) {
    const std::optional<ShaderOpcode> opcode = TranslateOpcode(dwToken & D3DSI_OPCODE_MASK);
    if (!opcode) {
        DebugTrace("ZLMVS_ParseFunction - invalid opcode(%d)!!\n", int(dwToken & D3DSI_OPCODE_MASK));
        return false;
    }
    // A Nop takes no operands, fills no record and adds nothing to the token sum.
    if (opcode == ShaderOpcode::Nop) return true;

    const ULONG cSources = SourceCount(*opcode);
    // The destination comes first and the sources follow, so a Mad takes four dwords and a Mov
    // two.
    const DWORD* const pdwOperands = reader.Take(1 + cSources);
    if (!pdwOperands) return false;

    CompileInstRecord& instruction = shader.Instructions[shader.dwInstructionCount++];
    instruction = {*opcode, {{kNoOperand}, {kNoOperand}, {kNoOperand}}, {pdwOperands[0]}};
    // The sum wraps and ignores order: the same instructions in another order give the same value,
    // so equal sums do not prove equal functions.
    shader.dwTokenSum += dwToken + instruction.dest.dwToken;
    for (ULONG i = 0; i < cSources; ++i) {
        instruction.aSource[i] = {pdwOperands[1 + i]};
        shader.dwTokenSum += instruction.aSource[i].dwToken;
    }
    // The mask keeps the token's bit positions and gathers all writes: x and y in one instruction
    // and z and w in another end as all four. Destinations without an output slot are left out.
    if (const std::optional<DWORD> slot = OutputSlotOfDest(instruction.dest))
        shader.adwOutputMask[*slot] |= instruction.dest.dwToken & D3DSP_WRITEMASK_ALL;
    return true;
}

void FinishFunction(VertexShaderRecord& shader) {
    // The marker is not counted in dwInstructionCount, so loops over the count stop before it.
    shader.Instructions[shader.dwInstructionCount].opcode = ShaderOpcode::End;

    DWORD cTextureOutputs = 0;
    for (const CompileInstRecord& instruction : std::span{shader.Instructions, shader.dwInstructionCount}) {
        // The highest number decides, not how many sets are written: a shader that writes only set
        // 3 counts as four.
        if (instruction.dest.Type() == D3DSPR_TEXCRDOUT)
            cTextureOutputs = std::max(cTextureOutputs, instruction.dest.Number() + 1);
    }
    if (cTextureOutputs > kTextureUnits) SendToHost(shader, cTextureOutputs);
}

}  // namespace

bool APIENTRY ZLMVS_ParseDeclaration(VertexShaderRecord& shader, std::span<const DWORD> tokens) {
    shader.dwElementCount = shader.dwStreamCount = shader.dwConstantCount = 0;

    TokenReader reader{tokens};
    while (const DWORD* const pdwToken = reader.Take()) {
        // Tested here and not in ParseDeclarationToken, because the end token finishes the record
        // instead of adding to it.
        if (*pdwToken >> D3DVSD_TOKENTYPESHIFT == D3DVSD_TOKEN_END) {
            FinishDeclaration(shader);
            return true;
        }
        if (!ParseDeclarationToken(shader, *pdwToken, reader)) break;
    }
    return false;
}

// The room holds an end marker after the last instruction, so the 128th is refused even when the end follows.
bool APIENTRY ZLMVS_ParseFunction(VertexShaderRecord& shader, std::span<const DWORD> tokens) {
    shader.dwInstructionCount = shader.dwTokenSum = 0;

    TokenReader reader{tokens};
    while (const DWORD* const pdwToken = reader.Take()) {
        const DWORD dwToken = *pdwToken;
        const DWORD dwOpcode = dwToken & D3DSI_OPCODE_MASK;
        // The token without its low 16 bits. A version token such as 0xFFFE0101 leaves 0xFFFE0000,
        // so the vertex shader test below matches every version number.
        const DWORD dwHighHalf = dwToken - dwOpcode;
        // Checked before each token, so ParseInstruction and FinishFunction can both write at
        // dwInstructionCount without a test of their own.
        if (shader.dwInstructionCount == kShaderInstructionRoom) {
            DebugTrace("ZLMVS_ParseFunction - too many instructions!!\n");
            return false;
        }
        if (dwHighHalf == D3DPS_VERSION(0, 0)) {
            DebugTrace("ZLMVS_ParseFunction - can't handle pixel shaders here!\n");
            return false;
        }
        // Has to come before the opcode is read, since the version number sits in the opcode's
        // bits and would be refused as an invalid one.
        if (dwHighHalf == D3DVS_VERSION(0, 0)) continue;
        if (dwOpcode == D3DSIO_END) {
            FinishFunction(shader);
            return true;
        }
        // A comment's high half is its length in dwords. They are skipped unread, so that their
        // contents are not taken for instructions.
        const bool bParsed = dwOpcode == D3DSIO_COMMENT ? reader.Skip(dwToken >> D3DSI_COMMENTSIZE_SHIFT)
                                                        : ParseInstruction(shader, dwToken, reader);
        if (!bParsed) return false;
    }
    return false;
}

// Only the register's type and number count, not the write mask. Other destinations, such as
// temporaries, the address register, fog and point size, give no slot.
std::optional<DWORD> OutputSlotOfDest(ShaderOperand dest) {
    if (dest.Is(D3DSPR_RASTOUT, D3DSRO_POSITION)) return output_slot::kPosition;
    if (dest.Is(D3DSPR_ATTROUT, 0)) return output_slot::kDiffuse;
    if (dest.Is(D3DSPR_ATTROUT, 1)) return output_slot::kSpecular;
    if (dest.Type() == D3DSPR_TEXCRDOUT && dest.Number() < kTexCoordSets)
        return output_slot::kTexture0 + dest.Number();
    return {};
}
