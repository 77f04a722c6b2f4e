// A DirectX 8 vertex shader: what the parsers made of its tokens, and the code that one of the two compilers
// made of that. The record starts zero-filled.
#pragma once

#include <span>

#include "d3d/capacity.h"
#include "d3d/matrix.h"
#include "vertex_engine/shader_instruction.h"

// The places of a vertex as the vertex engine receives it, in the order in which they lie.
namespace input_slot {
constexpr DWORD kPosition = 0;
constexpr DWORD kWeights = 1;
constexpr DWORD kFifthWeight = 2;
constexpr DWORD kNormal = 3;
constexpr DWORD kDiffuse = 4;
constexpr DWORD kSpecular = 5;
constexpr DWORD kTexture0 = 6;
constexpr DWORD kTexture1 = 7;
constexpr DWORD kCount = 8;
constexpr DWORD kNone = 0xFFFFFFFF;
}  // namespace input_slot

// The vectors of a vertex as a shader on the host writes it.
namespace output_slot {
constexpr DWORD kPosition = 0;
constexpr DWORD kDiffuse = 1;
constexpr DWORD kSpecular = 2;
constexpr DWORD kTexture0 = 3;
constexpr DWORD kCount = kTexture0 + kTexCoordSets;
}  // namespace output_slot

// The bits of VertexShaderRecord::dwFlags.
namespace shader_flag {
constexpr DWORD kOnEngine = 1 << 0;  // the vertex engine runs the shader
constexpr DWORD kHostFeaturesShift = 1;
constexpr DWORD kHostFeatures = 7 << kHostFeaturesShift;  // what the host's processor offers its code
constexpr DWORD kFixedFunction = 1 << 4;                  // there is a declaration only
}  // namespace shader_flag

constexpr ULONG kVectorDwords = 4;
constexpr ULONG kMaxDeclElements = 16;
constexpr ULONG kMaxDeclStreams = 16;
constexpr ULONG kShaderInstructionRoom = 128;  // the end marker takes one

struct DeclElement {
    DWORD dwToken;
    DWORD dwOffset;    // in dwords, within its stream's vertex
    DWORD dwDataType;  // a D3DVSDT_ value
    DWORD dwRegister;  // below kShaderInputs
    DWORD dwStream;    // counts the declaration's streams, whatever their numbers
    DWORD dwSlot;      // the input slot, if the shader runs on the engine
};

struct DeclStream {
    DWORD dwVertexDwords;
};

struct DeclConstant {
    DWORD dwRegister;
    Vector4 value;
};

// The working memory of a shader on the host. The generated code holds these offsets.
struct ShaderRegisterArea {
    Vector4 aConstant[kShaderConstants];
    Vector4 aTemporary[kShaderTemporaries];
    Vector4 aInput[kShaderInputs];
    LONG alScratch[4];
    Vector4 aZero[14];  // never written: what a relative index outside the constants reads
    LONG lAddress;
    DWORD dwCallerControlWord;
    DWORD dwControlWord;
};
ASSERT_SIZE(ShaderRegisterArea, 2236);
ASSERT_OFFSET(ShaderRegisterArea, aTemporary, 0x600);
ASSERT_OFFSET(ShaderRegisterArea, aInput, 0x6C0);
ASSERT_OFFSET(ShaderRegisterArea, alScratch, 0x7C0);
ASSERT_OFFSET(ShaderRegisterArea, aZero, 0x7D0);
ASSERT_OFFSET(ShaderRegisterArea, lAddress, 0x8B0);
ASSERT_OFFSET(ShaderRegisterArea, dwCallerControlWord, 0x8B4);
ASSERT_OFFSET(ShaderRegisterArea, dwControlWord, 0x8B8);
constexpr ULONG kRegisterAreaAlignment = 16;

struct VertexShaderRecord {
    DWORD dwHandle;
    VertexShaderRecord* pNext;

    DeclElement Elements[kMaxDeclElements];
    DWORD dwElementCount;
    DeclStream Streams[kMaxDeclStreams];
    DWORD dwStreamCount;
    DeclConstant Constants[kShaderConstants];
    DWORD dwConstantCount;
    CompileInstRecord Instructions[kShaderInstructionRoom];  // ShaderOpcode::End follows the last
    DWORD dwInstructionCount;

    DWORD adwInputToSlot[kShaderInputs];
    DWORD adwOutputMask[output_slot::kCount];  // the components written, as D3DSP_WRITEMASK_ALL places them
    DWORD dwTokenSum;

    // The vertex that the engine receives: the stream's own, or what the host's code makes of it.
    DWORD dwVertexDwords;
    DWORD dwInputFormat;  // see ve_format

    DWORD dwFlags;    // shader_flag
    bool bForceHost;  // the engine's compiler has given up
    DWORD dwFVF;      // of a declaration without a function

    BYTE* pCode;  // a MicrocodeRecord for the engine, machine code for the host
    DWORD dwCodeSize;
    void (*pfnExecute)(const VertexShaderRecord& shader, const void* pvInput, void* pvOutput,
                       ULONG cVertices);
    ShaderRegisterArea* pRegisterArea;  // within the room below
    BYTE ajRegisterRoom[sizeof(ShaderRegisterArea) + kRegisterAreaAlignment - 1];

    std::span<const DeclElement> DeclaredElements() const { return {Elements, dwElementCount}; }
    std::span<const DeclConstant> DeclaredConstants() const { return {Constants, dwConstantCount}; }
    bool IsOnEngine() const { return dwFlags & shader_flag::kOnEngine; }
};
