#include "d3d/shaders.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/align.h"
#include "core/cpu.h"
#include "core/debug_trace.h"
#include "core/singly_linked_list.h"
#include "d3d/context.h"
#include "d3d/fvf.h"
#include "d3d/system_memory.h"
#include "host_vertex/compiler_x86.h"
#include "platform/d3d_shaders.h"
#include "vertex_engine/compiler_zlmr.h"
#include "vertex_engine/microcode.h"
#include "vertex_engine/program_layout.h"
#include "vertex_engine/shader_parser.h"

namespace {

// The vertex engine's program memory takes no larger image next to the fixed-function programs.
constexpr DWORD kMaxEngineImageBytes = 0x2E00;

// A shader's handle is odd; an even one names a vertex format.
constexpr bool IsShaderHandle(DWORD dwHandle) {
    return dwHandle & 1;
}

constexpr DWORD kBlendWeightPositions[] = {D3DFVF_XYZ,   D3DFVF_XYZB1, D3DFVF_XYZB2,
                                           D3DFVF_XYZB3, D3DFVF_XYZB4, D3DFVF_XYZB5};

constexpr DWORD kComponentsOfFloatType[] = {1, 2, 3, 4};
constexpr DWORD kTexSizeOfComponents[] = {0, D3DFVF_TEXTUREFORMAT1, D3DFVF_TEXTUREFORMAT2,
                                          D3DFVF_TEXTUREFORMAT3, D3DFVF_TEXTUREFORMAT4};

constexpr bool IsFloatType(DWORD dwDataType) {
    return dwDataType <= D3DVSDT_FLOAT4;
}

using ShaderList = SinglyLinkedList<VertexShaderRecord>;

VertexShaderRecord* FindShader(Dx8ShaderState& state, DWORD dwHandle) {
    return ShaderList{state.pShaderList}.Find(
        [=](const VertexShaderRecord& shader) { return shader.dwHandle == dwHandle; });
}

void FreeShader(VertexShaderRecord* pShader) {
    if (pShader->pCode) D3DFreeMem(pShader->pCode);
    D3DFreeMem(pShader);
}

// What a fixed-function declaration adds to the vertex format, or nothing for an element of the wrong type.
struct FvfPart {
    DWORD dwBits;
    DWORD cWeights;
};

// The elements other than texture coordinates, each with the one range of types that it may have.
struct FixedElementRule {
    DWORD dwRegister;
    DWORD dwFirstType;
    DWORD dwLastType;
    DWORD dwBits;
    bool bWeights;  // as many as the type has components
    const char* pszWrongType;
};

constexpr FixedElementRule kFixedElementRules[] = {
    {D3DVSDE_POSITION, D3DVSDT_FLOAT3, D3DVSDT_FLOAT3, D3DFVF_XYZ, false,
     "CreateVertexShader(Fail) - Fixed-function: Position must be FLOAT3!"},
    {D3DVSDE_BLENDWEIGHT, D3DVSDT_FLOAT1, D3DVSDT_FLOAT4, 0, true,
     "CreateVertexShader(Fail) - Invalid data type set for vertex blend weights!"},
    {D3DVSDE_BLENDINDICES, D3DVSDT_UBYTE4, D3DVSDT_UBYTE4, 0, false,
     "CreateVertexShader(Fail) - Fixed-function: blend indices must be PACKEDBYTE!"},
    {D3DVSDE_NORMAL, D3DVSDT_FLOAT3, D3DVSDT_FLOAT3, D3DFVF_NORMAL, false,
     "CreateVertexShader(Fail) - Fixed-function: Normal must be FLOAT3!"},
    {D3DVSDE_PSIZE, D3DVSDT_FLOAT1, D3DVSDT_FLOAT1, D3DFVF_PSIZE, false,
     "CreateVertexShader(Fail) - Fixed-function: Point size must be FLOAT1!"},
    {D3DVSDE_DIFFUSE, D3DVSDT_D3DCOLOR, D3DVSDT_D3DCOLOR, D3DFVF_DIFFUSE, false,
     "CreateVertexShader(Fail) - Fixed-function: Diffuse must be PACKEDBYTE!"},
    {D3DVSDE_SPECULAR, D3DVSDT_D3DCOLOR, D3DVSDT_D3DCOLOR, D3DFVF_SPECULAR, false,
     "CreateVertexShader(Fail) - Fixed-function: Specular must be PACKEDBYTE!"},
};

std::optional<FvfPart> TexCoordPart(DWORD iSet, DWORD dwType, DWORD& cSets) {
    if (!IsFloatType(dwType)) {
        DebugTrace("CreateVertexShader(Fail) - Invalid data type set for texture register!");
        return {};
    }
    cSets = std::max(cSets, iSet + 1);
    return FvfPart{kTexSizeOfComponents[kComponentsOfFloatType[dwType]] << FvfTextureFormatShift(iSet), 0};
}

// Raises `cSets` to cover the element's set, if it is a texture coordinate.
std::optional<FvfPart> FvfPartOf(const DeclElement& element, DWORD& cSets) {
    const DWORD dwType = element.dwDataType;
    if (element.dwRegister >= D3DVSDE_TEXCOORD0 && element.dwRegister <= D3DVSDE_TEXCOORD7)
        return TexCoordPart(element.dwRegister - D3DVSDE_TEXCOORD0, dwType, cSets);

    const auto* const pRule =
        std::ranges::find(kFixedElementRules, element.dwRegister, &FixedElementRule::dwRegister);
    if (pRule == std::end(kFixedElementRules)) {
        DebugTrace("CreateVertexShader(Fail) - Error parsing fixed-function!!");
        return {};
    }
    if (dwType < pRule->dwFirstType || dwType > pRule->dwLastType) {
        DebugTrace("%s", pRule->pszWrongType);
        return {};
    }
    return FvfPart{pRule->dwBits, pRule->bWeights ? kComponentsOfFloatType[dwType] : 0};
}

// The vertex format that a declaration without a function describes. Empty when an element cannot be one.
std::optional<DWORD> FixedFunctionFvf(const VertexShaderRecord& shader) {
    DWORD dwFVF = 0, cWeights = 0, cSets = 0;
    for (const DeclElement& element : shader.DeclaredElements()) {
        const std::optional<FvfPart> part = FvfPartOf(element, cSets);
        if (!part) return {};
        dwFVF |= part->dwBits;
        cWeights += part->cWeights;
    }
    dwFVF |= cSets << D3DFVF_TEXCOUNT_SHIFT;

    if (cWeights < std::size(kBlendWeightPositions)) {
        dwFVF = (dwFVF & ~D3DFVF_POSITION_MASK) | kBlendWeightPositions[cWeights];
    } else {
        DebugTrace("CreateVertexShader(Fail) - Invalid number of blending weights!");
    }
    return dwFVF;
}

// One attempt at compiling the parsed shader; the compiler object goes with it.
enum class Compiled { Done, OnHostInstead, Failed };

Compiled CompileShader(VertexShaderRecord& shader) {
    const bool bForEngine = shader.IsOnEngine() && !shader.bForceHost;
    const ShaderCompilerPtr compiler{bForEngine ? CreateCompilerZLMR(shader) : CreateCompilerX86(shader)};
    if (!compiler) {
        if (bForEngine) DebugTrace("CreateVertexShader(Fail) - Error creating hardware compiler!!\n");
        return Compiled::Failed;
    }

    // The result of the build is the image, whatever it says.
    const bool bCompiled = compiler->pfnCompile(*compiler) && compiler->pfnAnalyze(*compiler);
    if (bCompiled) compiler->pfnBuild(*compiler);
    if (bForEngine && (!bCompiled || compiler->dwImageSize >= kMaxEngineImageBytes))
        return Compiled::OnHostInstead;
    if (!bCompiled || !compiler->pImage || compiler->dwImageSize == 0) return Compiled::Failed;

    shader.pCode = D3DAllocArray<BYTE>(compiler->dwImageSize);
    if (!shader.pCode) return Compiled::Failed;
    std::memcpy(shader.pCode, compiler->pImage, compiler->dwImageSize);
    shader.dwCodeSize = compiler->dwImageSize;
    if (bForEngine) LocateShaderRegions(*reinterpret_cast<MicrocodeRecord*>(shader.pCode));
    return Compiled::Done;
}

// Parses and compiles until the shader has code, going over to the host when the engine gives up.
bool BuildShader(VertexShaderRecord& shader, std::span<const DWORD> declaration,
                 std::span<const DWORD> function, DWORD dwHostFeatures) {
    for (;;) {
        if (!ZLMVS_ParseDeclaration(shader, declaration)) {
            DebugTrace("CreateVertexShader(Fail) - Error parsing declaration!!");
            return false;
        }
        if (function.empty()) {
            const std::optional<DWORD> fvf = FixedFunctionFvf(shader);
            shader.dwFlags |= shader_flag::kFixedFunction;
            shader.dwFVF = fvf.value_or(0);
            return fvf.has_value();
        }
        if (!ZLMVS_ParseFunction(shader, function)) {
            DebugTrace("CreateVertexShader(Fail) - Error parsing function!!");
            return false;
        }
        const auto ulArea = reinterpret_cast<ULONG_PTR>(shader.ajRegisterRoom);
        shader.pRegisterArea = reinterpret_cast<ShaderRegisterArea*>(AlignUp(ulArea, kRegisterAreaAlignment));
        shader.dwFlags = (shader.dwFlags & ~shader_flag::kHostFeatures) | dwHostFeatures;

        switch (CompileShader(shader)) {
            case Compiled::Done: return true;
            case Compiled::Failed: return false;
            case Compiled::OnHostInstead: shader.bForceHost = true; break;
        }
    }
}

void MarkConstant(Dx8ShaderState& state, DWORD iRegister) {
    state.adwConstDirty[iRegister / 32] |= 1u << iRegister % 32;
}

constexpr bool IsConstantDirty(const Dx8ShaderState& state, DWORD iRegister) {
    return state.adwConstDirty[iRegister / 32] >> iRegister % 32 & 1;
}

// The vertices asked for must lie in the stream. The code finds the first by the stride but steps from there
// by the vertex that the declaration gives its stream, so what it reads must lie there too.
bool HoldsVertices(const BufferView& stream, const VertexShaderRecord& shader, ULONG iFirst,
                   ULONG cVertices) {
    if (cVertices == 0) return true;
    const ULONGLONG cjVertex = shader.dwStreamCount ? shader.Streams[0].dwVertexDwords * sizeof(DWORD) : 0;
    const ULONGLONG cjFirst = ULONGLONG{iFirst} * stream.dwStride;
    const ULONGLONG cjLastEnd = cjFirst + ULONGLONG{cVertices - 1} * stream.dwStride + cjVertex;
    const ULONGLONG cjReadEnd = cjFirst + cVertices * cjVertex;
    return std::max(cjLastEnd, cjReadEnd) <= stream.cbSize;
}

}  // namespace

DWORD ShaderHostFeatures(FLONG flCpu) {
    using namespace host_feature;
    const bool bMmx = flCpu & cpu::kMmx;
    if (flCpu & cpu::kIntel) return bMmx && flCpu & cpu::kSse ? kSse : bMmx ? kMmx : 0;
    if (!(flCpu & cpu::kAmd)) return 0;
    return HasExtended3DNow() ? kMmx | k3DNow : bMmx ? kMmx : 0;
}

bool ResetDx8ShaderState(Dx8ShaderState& state) {
    std::ranges::fill(state.adwConstDirty, 0);
    state.pShaderList = state.pCurrentShader = nullptr;
    state.dwShaderCount = 0;
    state.dwCurrentHandle = 0;
    state.stream = {};
    state.indices = {};
    state.flCpuFeatures = DetectCpuFeatures();
    return true;
}

bool CreateVertexShader(D3DContext& ctx, DWORD dwHandle, std::span<const DWORD> declaration,
                        std::span<const DWORD> function) {
    Dx8ShaderState& state = ctx.shaders;
    if (FindShader(state, dwHandle)) {
        DebugTrace("CreateVertexShader(Fail) - Shader already exists with given handle (%d)!!",
                   static_cast<int>(dwHandle));
        return false;
    }
    auto* const pShader = static_cast<VertexShaderRecord*>(D3DAllocMem(sizeof(VertexShaderRecord)));
    if (!pShader) return false;
    pShader->dwHandle = dwHandle;
    if (!BuildShader(*pShader, declaration, function, ShaderHostFeatures(state.flCpuFeatures))) {
        FreeShader(pShader);
        return false;
    }

    // The constants set so far stay dirty, so that they reach this shader too.
    ShaderList{state.pShaderList}.PushFront(*pShader);
    ++state.dwShaderCount;
    return true;
}

void DeleteVertexShader(D3DContext& ctx, DWORD dwHandle) {
    Dx8ShaderState& state = ctx.shaders;
    VertexShaderRecord* const pShader = FindShader(state, dwHandle);
    if (!pShader) return;
    ShaderList{state.pShaderList}.Remove(*pShader);
    if (state.pCurrentShader == pShader) state.pCurrentShader = nullptr;
    FreeShader(pShader);
}

void FreeVertexShaders(D3DContext& ctx) {
    Dx8ShaderState& state = ctx.shaders;
    ShaderList shaders{state.pShaderList};
    while (VertexShaderRecord* const pShader = shaders.PopFront()) FreeShader(pShader);
    state.pCurrentShader = nullptr;
}

void SetVertexShader(D3DContext& ctx, DWORD dwHandle) {
    Dx8ShaderState& state = ctx.shaders;
    if (dwHandle == 0) {
        state.pCurrentShader = nullptr;
        return;
    }

    const DWORD dwPrevious = state.dwCurrentHandle;
    VertexShaderRecord* const pShader = FindShader(state, dwHandle);
    state.pCurrentShader = pShader;
    if (pShader) {
        state.dwCurrentHandle = pShader->dwFlags & shader_flag::kFixedFunction ? pShader->dwFVF : dwHandle;
        for (const DeclConstant& constant : pShader->DeclaredConstants()) {
            if (constant.dwRegister >= kShaderConstants) continue;
            state.afConstants[constant.dwRegister] = constant.value;
            MarkConstant(state, constant.dwRegister);
        }
    } else if (!IsShaderHandle(dwHandle)) {
        state.dwCurrentHandle = dwHandle;
    }
    if (dwHandle != dwPrevious) ctx.ve.dwVeDirty |= upload::kProgram;
}

void SetVertexShaderConstant(D3DContext& ctx, DWORD iFirst, std::span<const Vector4> constants) {
    Dx8ShaderState& state = ctx.shaders;
    if (iFirst > kShaderConstants || constants.size() > kShaderConstants - iFirst) {
        DebugTrace("SetVertexShaderConstant - out of bounds!");
        return;
    }
    std::ranges::copy(constants, state.afConstants + iFirst);
    for (DWORD iRegister = iFirst; iRegister < iFirst + constants.size(); ++iRegister)
        MarkConstant(state, iRegister);
}

const MicrocodeRecord* GetShaderProgram(const VertexShaderRecord* pShader) {
    if (!pShader || !pShader->IsOnEngine() || !pShader->pCode) return nullptr;
    return reinterpret_cast<const MicrocodeRecord*>(pShader->pCode);
}

DWORD GetShaderHandle(const VertexShaderRecord* pShader) {
    return pShader ? pShader->dwHandle : 0;
}

bool ExecuteVertexShader(D3DContext& ctx, void* pvOutput, ULONG iFirst, ULONG cVertices) {
    Dx8ShaderState& state = ctx.shaders;
    VertexShaderRecord* const pShader = state.pCurrentShader;
    if (!pShader || !pShader->pfnExecute || !pShader->pRegisterArea) {
        DebugTrace("ExecuteVertexShader(FAIL) - Shader handle not defined!");
        return false;
    }
    const std::optional<BufferView> stream = ResolveStream(ctx);
    if (!stream || !HoldsVertices(*stream, *pShader, iFirst, cVertices)) return false;

    // The dirty bits stay: another shader may need the same constants.
    for (DWORD iRegister = 0; iRegister < kShaderConstants; ++iRegister) {
        if (IsConstantDirty(state, iRegister))
            pShader->pRegisterArea->aConstant[iRegister] = state.afConstants[iRegister];
    }
    pShader->pfnExecute(*pShader, stream->pData + iFirst * stream->dwStride, pvOutput, cVertices);
    return true;
}
