/*
 * Builds vs.1.1 token streams by hand and runs the host's x86 code for them under checks. Op makes
 * one instruction, Function and Declaration frame the streams, and HostShader takes both through
 * the parsers and the compiler into a pool block that it frees at its end. Run executes that block
 * between two readings of the x87 unit, then looks for writes outside the register area. A failed
 * construction is not reported: a test must ask Parsed and Compiled.
 */
#include "tests/host_vertex/host_shader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/pool.h"
#include "host_vertex/compiler_x86.h"
#include "vertex_engine/shader_parser.h"

namespace host_shader {

namespace {

DWORD ComponentNumber(char letter) {
    const std::string_view letters = "xyzw";
    const auto i = letters.find(letter);
    EXPECT_NE(i, std::string_view::npos) << letter;
    return DWORD(i);
}

struct FloatUnitState {
    WORD wControl;
    WORD wTag;
};

FloatUnitState ReadFloatUnit() {
    // Seven dwords are the 28 bytes of fnstenv's 32-bit protected-mode form, with the control word
    // in 0 and the tag word in 2. The store also masks the floating-point exceptions, so fldenv
    // loads the environment back; otherwise the reading itself would change the control word.
    DWORD environment[7];
    asm volatile("fnstenv %0\n\tfldenv %0" : "=m"(environment) : : "memory");
    return {WORD(environment[0]), WORD(environment[2])};
}

}  // namespace

Operand Operand::operator()(std::string_view swizzle) const {
    DWORD dwNew = 0;
    // Two bits per component, x the lowest, so "y" gives 0x55 and "xyzw" 0xE4. The swizzle must
    // have at least one letter.
    for (ULONG i = 0; i < 4; ++i)
        dwNew |= ComponentNumber(swizzle[std::min<size_t>(i, swizzle.size() - 1)]) << 2 * i;
    return {dwBase, dwNew, dwMask};
}

Operand Operand::Mask(std::string_view components) const {
    DWORD dwNew = 0;
    // Or-ing the bits lets a letter repeat: "xxz" gives 0x5, as "xz" does.
    for (char letter : components) dwNew |= 1 << ComponentNumber(letter);
    return {dwBase, dwSwizzle, dwNew};
}

Tokens Op(DWORD dwOpcode, Operand dest, std::initializer_list<Operand> sources) {
    Tokens tokens{dwOpcode, dest.Dest()};
    for (const Operand& source : sources) tokens.push_back(source.Source());
    return tokens;
}

Tokens Function(std::span<const Tokens> instructions) {
    Tokens tokens{D3DVS_VERSION(1, 1)};
    for (const Tokens& instruction : instructions)
        tokens.insert(tokens.end(), instruction.begin(), instruction.end());
    tokens.push_back(D3DSIO_END);
    return tokens;
}

Tokens Function(std::initializer_list<Tokens> instructions) {
    return Function(std::span{instructions.begin(), instructions.size()});
}

Tokens Declaration(std::initializer_list<DWORD> types) {
    Tokens tokens{D3DVSD_STREAM(0)};
    DWORD iRegister = 0;
    for (DWORD dwType : types) tokens.push_back(D3DVSD_REG(iRegister++, dwType));
    tokens.push_back(D3DVSD_END());
    return tokens;
}

HostShader::HostShader(const Tokens& declaration, const Tokens& function) {
    VertexShaderRecord& shader = *record_;
    const auto room = reinterpret_cast<ULONG_PTR>(shader.ajRegisterRoom);
    // Rounds up to a multiple of the alignment, which must be a power of two: with 16, room at
    // 0x1004 puts the area at 0x1010.
    shader.pRegisterArea = reinterpret_cast<ShaderRegisterArea*>((room + kRegisterAreaAlignment - 1) &
                                                                 ~ULONG_PTR{kRegisterAreaAlignment - 1});
    shader.bForceHost = true;
    if (!ZLMVS_ParseDeclaration(shader, declaration) || !ZLMVS_ParseFunction(shader, function)) return;
    bParsed_ = true;
    ShaderCompilerPtr compiler{CreateCompilerX86(shader)};
    // An early return from here on leaves pCode_ null, so a shader that the compiler refuses is
    // Parsed but not Compiled.
    if (!compiler || !compiler->pfnCompile(*compiler) || !compiler->pfnAnalyze(*compiler)) return;
    compiler->pfnBuild(*compiler);
    pCode_ = static_cast<BYTE*>(EngAllocMem(FL_ZERO_MEMORY, compiler->dwImageSize, kPoolTag));
    if (!pCode_) return;
    std::memcpy(pCode_, compiler->pImage, compiler->dwImageSize);
    shader.pCode = pCode_;
    shader.dwCodeSize = compiler->dwImageSize;
}

HostShader::~HostShader() {
    if (pCode_) EngFreeMem(pCode_);
}

void HostShader::Run(const void* pvInput, void* pvOutput, ULONG cVertices) {
    ASSERT_TRUE(Compiled());
    const FloatUnitState before = ReadFloatUnit();
    record_->pfnExecute(*record_, pvInput, pvOutput, cVertices);
    const FloatUnitState after = ReadFloatUnit();
    EXPECT_EQ(after.wControl, before.wControl) << "the control word changed";
    // Two tag bits per register, 11 for empty: one value left on an empty stack could read 0x3FFF.
    EXPECT_EQ(after.wTag, 0xFFFF) << "values were left on the x87 stack";

    // The room around the area, and the zeros that relative reads outside the constants find, stay as they
    // were.
    const BYTE* const pArea = reinterpret_cast<const BYTE*>(record_->pRegisterArea);
    const std::span room{record_->ajRegisterRoom};
    for (const BYTE& j : room) {
        const bool bOutside = &j < pArea || &j >= pArea + sizeof(ShaderRegisterArea);
        EXPECT_TRUE(!bOutside || j == 0) << "room byte " << &j - room.data() << " was written";
    }
    // aZero lies inside the area, which the loop above passes over.
    const auto zeros = std::as_bytes(std::span{record_->pRegisterArea->aZero});
    EXPECT_TRUE(std::ranges::all_of(zeros, [](std::byte j) { return j == std::byte{0}; }))
        << "the zeros were written";
}

std::array<float, kLargestVertex> HostShader::RunOnce(const Vector4& input) {
    std::array<float, kLargestVertex> output;
    output.fill(std::bit_cast<float>(0xDEADBEEF));
    Run(input.data(), output.data(), 1);
    return output;
}

testing::AssertionResult FloatNear(float actual, double expected, int ulps) {
    const auto failure = [&] {
        char szBits[16];
        std::snprintf(szBits, sizeof(szBits), "0x%08X", unsigned(std::bit_cast<DWORD>(actual)));
        return testing::AssertionFailure() << actual << " (" << szBits << ") is not " << expected;
    };
    if (std::isnan(expected)) return std::isnan(actual) ? testing::AssertionSuccess() : failure();
    // Bit equality tells -0 from +0. Infinity goes this way too, since the difference of two
    // infinities is NaN and would fail below.
    if (ulps == 0 || std::isinf(expected))
        return std::bit_cast<DWORD>(actual) == std::bit_cast<DWORD>(float(expected))
                   ? testing::AssertionSuccess()
                   : failure();
    // The step scales with the expected value: at 1.0 and 2 ulps the tolerance is 2 * 2^-23, about
    // 2.4e-7. The smallest normal float as a floor keeps the step above zero when zero is
    // expected.
    const double step = std::max(std::abs(expected), double(std::numeric_limits<float>::min())) * 0x1p-23;
    return std::abs(actual - expected) <= ulps * step ? testing::AssertionSuccess() : failure();
}

}  // namespace host_shader
