#include "tests/host_vertex/engine_shader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "sim/chip/vertex_fetch.h"
#include "vertex_engine/compiler_zlmr.h"
#include "vertex_engine/microcode.h"
#include "vertex_engine/shader_parser.h"

namespace host_shader {

namespace {

constexpr DWORD kLongestImage = 0x2E00;  // bytes; the creation gives longer programs to the host
constexpr DWORD kPoison = 0x7FBADBAD;    // a quiet NaN that no computation makes
constexpr DWORD kFirstInternalConstant = 0x80;
constexpr std::uint32_t kFirstFixedVector = 30;

// The engine's outputs in the order of the host's output slots.
constexpr ULONG kOutputRegisters[] = {ve::output::kPosition, ve::output::kDiffuse, ve::output::kSpecular,
                                      ve::output::kTexture0, ve::output::kTexture1};

bool HasTwoRelativeSources(const CompileInstRecord& instruction) {
    return std::ranges::count_if(instruction.aSource, [](ShaderOperand operand) {
               return operand.dwToken != kNoOperand && operand.IsRelative();
           }) > 1;
}

// Each node takes at most 58 words and seven slots, so a program of this many always fits the compiler's
// buffers and groups.
constexpr DWORD kLongestFitting = 40;

// The most 128-bit scratch registers that a node of the opcode holds at once, its sources included.
DWORD MostRegisters(DWORD dwOpcode) {
    using enum ShaderOpcode;
    switch (dwOpcode) {
        case DWORD(Lit):
        case DWORD(M3x4):
        case inter_op::kM3x4Av2: return 13;
        case DWORD(M3x3):
        case inter_op::kM3x3Av2: return 11;
        case DWORD(Log):
        case DWORD(Expp):
        case DWORD(M3x2):
        case inter_op::kM3x2Av2: return 10;
        default: return 9;
    }
}

}  // namespace

const char* FallbackName(Fallback fallback) {
    constexpr const char* kNames[] = {"none",         "too long",     "out of slots", "out of registers",
                                      "two relative", "bad register", "unexplained"};
    return kNames[static_cast<int>(fallback)];
}

std::array<Vector4, 32> EngineInternalConstants() {
    std::array<Vector4, 32> rows{};
    rows[1] = rows[2] = rows[3] = rows[5] = {0, 0, 0, 1};
    rows[4] = {1, 1, 1, 1};
    // The terms of 2^f - 1, (ln 2)^i / i!, and of the logarithm, (-1)^(i+1) / (i ln 2), for i = 1 to 16.
    double dPower = 1, dFactorial = 1;
    for (int i = 1; i <= 16; ++i) {
        dPower *= std::log(2.0);
        dFactorial *= i;
        rows[6 + (i - 1) / 4][(i - 1) % 4] = static_cast<float>(dPower / dFactorial);
        rows[10 + (i - 1) / 4][(i - 1) % 4] = static_cast<float>((i % 2 ? 1 : -1) / (i * std::log(2.0)));
    }
    // The third term as the table has always held it, a few steps from the nearest float.
    rows[6][2] = std::bit_cast<float>(0x3D63584Cu);
    rows[14].fill(std::bit_cast<float>(0x42FFFE00u));  // the largest power that lit takes, just under 128
    rows[15].fill(std::bit_cast<float>(0xC2FFFDFFu));
    rows[16].fill(128.0f);
    return rows;
}

EngineShader::EngineShader(const Tokens& declaration, const Tokens& function) {
    VertexShaderRecord& shader = *record_;
    if (!ZLMVS_ParseDeclaration(shader, declaration) || !ZLMVS_ParseFunction(shader, function)) return;
    if (!Eligible()) return;
    ShaderCompilerPtr compiler{CreateCompilerZLMR(shader)};
    if (!compiler) return;
    // In the order of the shader's creation; the build's result is not looked at.
    const bool bCompiled = compiler->pfnCompile(*compiler);
    const bool bAnalysed = bCompiled && compiler->pfnAnalyze(*compiler);
    if (bAnalysed) compiler->pfnBuild(*compiler);
    if (bAnalysed && compiler->pImage && compiler->dwImageSize < kLongestImage) {
        image_.assign(compiler->pImage, compiler->pImage + compiler->dwImageSize);
        fallback_ = Fallback::None;
        return;
    }
    fallback_ = bAnalysed && compiler->dwImageSize >= kLongestImage
                    ? Fallback::TooLong
                    : Classify(static_cast<const CompilerZLMR&>(*compiler), bCompiled);
}

EngineShader::~EngineShader() = default;

bool EngineShader::Eligible() const {
    return record_->dwFlags & shader_flag::kOnEngine;
}

// After a failed analysis the compiler has given back what it took, so its reasons are judged by what the
// shader asks of it.
Fallback EngineShader::Classify(const CompilerZLMR& compiler, bool bCompiled) {
    const std::span<const CompileInstRecord> instructions{record_->Instructions, record_->dwInstructionCount};
    // The first pass refuses only operands that the engine cannot reach.
    if (std::ranges::any_of(instructions, HasTwoRelativeSources)) return Fallback::TwoRelative;
    if (!bCompiled) return Fallback::BadRegister;
    if (compiler.dwInstCount > kLongestFitting) return Fallback::TooLong;
    for (const IntermediateInst* pNode = compiler.pInstHead; pNode; pNode = pNode->pNext) {
        if (pNode->dwSetupCount > kSetupSlots) return Fallback::OutOfSlots;
        if (MostRegisters(pNode->dwOpcode) > compiler.Registers.Free128.dwCount)
            return Fallback::OutOfRegisters;
    }
    return Fallback::Unexplained;
}

const MicrocodeRecord& EngineShader::Image() const {
    return *reinterpret_cast<const MicrocodeRecord*>(image_.data());
}

std::span<const VeWord> EngineShader::Code() const {
    const MicrocodeRecord& record = Image();
    return {reinterpret_cast<const VeWord*>(image_.data()) + record.wHeaderDwords, record.wCodeDwords};
}

std::array<EngineOutputs, kTriangleVertices> EngineShader::Run(std::span<const Vector4> constants,
                                                               std::span<const std::vector<DWORD>> vertices) {
    sim::VertexProcessor& processor = rig_.processor;
    const Vector4 poison = [] {
        Vector4 lanes;
        lanes.fill(std::bit_cast<float>(kPoison));
        return lanes;
    }();
    // f30 and f31 hold 1 and 0 for good.
    for (std::uint32_t f = 0; f < kFirstFixedVector; ++f) processor.VectorRegister(f) = poison;
    for (std::uint32_t r = 1; r < sim::VertexProcessor::kRegisters; ++r)
        processor.IntegerRegister(r) = kPoison;
    for (std::uint32_t location = 0; location < sim::VertexProcessor::kLocations; ++location)
        processor.Constant(location) = poison;
    std::ranges::copy(constants, &processor.Constant(0));
    std::ranges::copy(EngineInternalConstants(), &processor.Constant(kFirstInternalConstant));
    for (int bank = 0; bank < kTriangleVertices; ++bank) {
        for (std::uint32_t location = 0; location < sim::VertexProcessor::kBankLocations; ++location)
            processor.Input(bank, location) = processor.Output(bank, location) = poison;
        sim::FetchVertex(vertices[bank], record_->dwInputFormat, processor, bank);
    }
    rig_.RunShader(Code(), kTriangleVertices);
    std::array<EngineOutputs, kTriangleVertices> outputs;
    for (int bank = 0; bank < kTriangleVertices; ++bank) {
        for (size_t s = 0; s < std::size(kOutputRegisters); ++s)
            outputs[bank][s] = processor.Output(bank, kOutputRegisters[s]);
    }
    return outputs;
}

}  // namespace host_shader
