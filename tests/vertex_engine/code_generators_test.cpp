// The code generators of the vertex engine's shader compiler, judged by running what they generate for one
// instruction on the model of the engine against the plain interpreter of the shader language, over random
// values and the values at the edges; and by the words of the short forms and sequences that must come out
// as they are.
#include "vertex_engine/code_generators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "sim/runtime/vs_assembler.h"
#include "tests/support/random.h"
#include "tests/support/vertex_rig.h"
#include "tests/support/vs_reference.h"
#include "vertex_engine/microcode.h"
#include "vertex_engine/register_allocator.h"
#include "vertex_engine/shader_parser.h"

namespace {

using namespace ve;

// Inputs in the position, the weights, the diffuse colour and the first texture set: no component missing.
constexpr const char* kInputs = "stream 0\n v0 float4\n v1 float4\n v2 float4\n v3 float4";

// The rows of the internal constants that the sequences read.
struct InternalConstant {
    DWORD dwRegister;
    DWORD adwBits[4];
};

constexpr InternalConstant kInternalConstants[] = {
    {134, {0x3F317218, 0x3E75FDF0, 0x3D63584C, 0x3C1D955B}},
    {135, {0x3AAEC3FF, 0x39218489, 0x377FE5FE, 0x35B16011}},
    {136, {0x33DA929F, 0x31F267A9, 0x2FF46564, 0x2DE1DEB3}},
    {137, {0x2BC0B0CA, 0x2998A4B2, 0x2761B742, 0x251C744D}},
    {142, {0x42FFFE00, 0x42FFFE00, 0x42FFFE00, 0x42FFFE00}},
    {143, {0xC2FFFDFF, 0xC2FFFDFF, 0xC2FFFDFF, 0xC2FFFDFF}},
    {144, {0x43000000, 0x43000000, 0x43000000, 0x43000000}},
};

constexpr float kPoison = std::numeric_limits<float>::quiet_NaN();
constexpr float kUntouchedOutput = 777.0f;
constexpr DWORD kPackedColourScale = 0x437F8000;
constexpr ULONG kFirstTemporary = 18;
constexpr ULONG kOutputs[] = {output::kSpecular, output::kTexture0, output::kTexture1, output::kDiffuse,
                              output::kPosition};

std::vector<DWORD> Contents(const RegisterRing& ring) {
    std::vector<DWORD> registers;
    for (DWORD k = 0; k < ring.dwCount; ++k) registers.push_back(ring.abRegister[(ring.dwHead + k) % 32]);
    std::ranges::sort(registers);
    return registers;
}

struct SlotSetup {
    ULONG iSlot;
    DWORD dwWordA;
    DWORD dwWordB;
};

// The words that point a slot at the operand in the first vertex's bank. An output's slot walks its write
// mask; a source's moves on to the next register after every access, as a slot that later operands share
// does, so that a second read of a source gives another value.
SlotSetup SetUpSlot(ULONG iSlot, const InstOperand& operand, bool bSource) {
    const File file = operand.dwFile == operand_file::kOutput     ? File::Output
                      : operand.dwFile == operand_file::kConstant ? File::Constant
                                                                  : File::Input;
    const ULONG ulAddress = Address(operand.dwReg, operand.bComp);
    constexpr SlotStep kNextRegister{Address(1), 1};
    const ULONG ulWordB =
        bSource ? SlotWordB(kNextRegister, {0, 0})
                : SlotWordB({operand.dwSelA, operand.dwStepA}, {operand.dwSelB, operand.dwStepB});
    return {iSlot, SlotWordA(file, static_cast<Family>(operand.dwSwzFamily), ulAddress, ulAddress), ulWordB};
}

// One instruction, or one fused run, taken through the first pass and its generator alone.
struct Generated {
    std::unique_ptr<VertexShaderRecord> shader = std::make_unique<VertexShaderRecord>();
    ShaderCompilerPtr compiler;
    std::vector<DWORD> function;
    IntermediateInst* pNode = nullptr;
    std::vector<SlotSetup> slots;
    std::vector<VeWord> words;
    BOOL bGenerated = FALSE;
    int iRelativeRegister = -1;  // the constant that a relative source names before a0.x is added

    CompilerZLMR& Zlmr() const { return static_cast<CompilerZLMR&>(*compiler); }
    const IntermediateInst& Node() const { return *pNode; }
};

// The destination temporary is kept out of the scratch pool, as it is when the shader reads it later, so
// that the lanes that the mask leaves out must keep their values. Every memory operand gets a slot of its
// own. Whatever the generator took, it has given back.
void Generate(Generated& generated, std::string_view text, std::string_view declaration = kInputs,
              ULONG iNode = 0) {
    const sim::VsAssembly tokens = sim::AssembleVertexShader(std::string{"vs.1.1\n"} + std::string{text});
    ASSERT_TRUE(tokens) << tokens.error;
    const sim::VsAssembly declared = sim::AssembleVertexDeclaration(declaration);
    ASSERT_TRUE(declared) << declared.error;
    ASSERT_TRUE(ZLMVS_ParseDeclaration(*generated.shader, declared.tokens));
    ASSERT_TRUE(ZLMVS_ParseFunction(*generated.shader, tokens.tokens));
    generated.function = tokens.tokens;
    generated.compiler.reset(CreateCompilerZLMR(*generated.shader));
    ASSERT_TRUE(generated.compiler);
    ASSERT_TRUE(generated.compiler->pfnCompile(*generated.compiler)) << text;
    CompilerZLMR& compiler = generated.Zlmr();
    IntermediateInst* pNode = compiler.pInstHead;
    for (ULONG i = 0; i < iNode && pNode; ++i) pNode = pNode->pNext;
    ASSERT_TRUE(pNode);
    generated.pNode = pNode;
    IntermediateInst& node = *pNode;

    RegisterPools& pools = compiler.Registers;
    if (!node.Dst.bMemory && node.Dst.dwFile == operand_file::kRegister && node.Dst.bValid) {
        pools.dwFree128Mask &= ~(1u << node.Dst.dwReg);
        RegListFree(pools.Free128);
        RegListFree(pools.Free32);
        BuildRegisterLists(compiler);
    }
    InstOperand* aOperands[] = {&node.Dst,    &node.Src[0], &node.Src[1],
                                &node.Src[2], &node.Src[3], &node.Src[4]};
    for (InstOperand* pOperand : aOperands) {
        if (!pOperand->bMemory || !pOperand->bValid) continue;
        // A relative source, and each row of a relative matrix, reads the slot that the address prologue
        // sets.
        if (pOperand != &node.Dst && !pOperand->bAbsolute) {
            pOperand->bSlot = kRelativeOperandSlot;
            generated.iRelativeRegister = static_cast<int>(pOperand->dwReg);
            continue;
        }
        const ULONG iSlot = generated.slots.size();
        pOperand->bSlot = static_cast<BYTE>(iSlot);
        generated.slots.push_back(SetUpSlot(iSlot, *pOperand, pOperand != &node.Dst));
    }

    const std::vector<DWORD> free128 = Contents(pools.Free128);
    const std::vector<DWORD> free32 = Contents(pools.Free32);
    generated.bGenerated = compiler.ppfnGenerate[node.dwOpcode](compiler, node);
    generated.words.assign(compiler.Code.pBase, compiler.Code.pBase + compiler.Code.dwWords);
    EXPECT_EQ(pools.Busy128.dwCount + pools.Busy32.dwCount, 0u) << text;
    EXPECT_EQ(Contents(pools.Free128), free128) << text;
    EXPECT_EQ(Contents(pools.Free32), free32) << text;
}

// Never exactly 0, whose reciprocal's sign would follow a negation on the engine and not in the language.
VsVector RandomVector(Random& random) {
    VsVector vector;
    for (float& value : vector) value = static_cast<float>(random.Between(-3000, 3000) | 1) / 1000.0f;
    return vector;
}

VsMachine RandomMachine(Random& random) {
    VsMachine machine;
    for (VsVector& constant : machine.c) constant = RandomVector(random);
    for (VsVector& input : machine.v) input = RandomVector(random);
    for (VsVector& temporary : machine.r) temporary = RandomVector(random);
    machine.a0 = random.Between(0, 5);
    return machine;
}

// What the fetch leaves in input i's slot. It reads four bytes in a colour slot as a colour: red from the
// third, blue from the first, over 255. It gives the missing components of most slots their defaults, and
// leaves those of the slots with gaps as they were, poisoned here.
sim::Vector4 AsFetched(const CompilerZLMR& compiler, ULONG i, const VsVector& value, float fColourBytes) {
    const DWORD dwSlot = compiler.adwInputSlot[i];
    sim::Vector4 input = value;
    if (compiler.adwInputPacked[i] && (dwSlot == input::kDiffuse || dwSlot == input::kSpecular))
        input = {value[2] / fColourBytes, value[1] / fColourBytes, value[0] / fColourBytes,
                 value[3] / fColourBytes};
    const bool bGaps = dwSlot == input::kWeights || dwSlot == input::kFifthWeight || dwSlot == input::kNormal;
    for (ULONG k = 0; k < 4; ++k)
        if (compiler.adwSlotMissing[dwSlot] >> k & 1) input[k] = bGaps ? kPoison : k == 3 ? 1.0f : 0.0f;
    return input;
}

// The engine's registers, slots, constants and inputs as the machine holds them; the scratch registers and
// the components that the fetch leaves as they were are poisoned, the outputs marked as untouched.
void Load(VertexRig& rig, const Generated& generated, const VsMachine& machine, float fColourBytes = 255) {
    sim::VertexProcessor& processor = rig.processor;
    const CompilerZLMR& compiler = generated.Zlmr();
    for (ULONG i = 0; i < kFirstTemporary; ++i)
        processor.VectorRegister(i) = {kPoison, kPoison, kPoison, kPoison};
    for (ULONG i = 0; i < kShaderTemporaries; ++i)
        processor.VectorRegister(kFirstTemporary + i) = machine.r[i];
    for (ULONG i = 0; i < machine.c.size(); ++i) processor.Constant(i) = machine.c[i];
    for (const InternalConstant& constant : kInternalConstants)
        for (ULONG k = 0; k < 4; ++k)
            processor.Constant(constant.dwRegister)[k] = std::bit_cast<float>(constant.adwBits[k]);
    for (ULONG i = 0; i < kShaderInputs; ++i) {
        const DWORD dwSlot = compiler.adwInputSlot[i];
        if (dwSlot < input::kCount)
            processor.Input(0, dwSlot) = AsFetched(compiler, i, machine.v[i], fColourBytes);
    }
    for (ULONG location : kOutputs)
        processor.Output(0, location) = {kUntouchedOutput, kUntouchedOutput, kUntouchedOutput,
                                         kUntouchedOutput};
    processor.IntegerRegister(6) = kPackedColourScale;
    processor.IntegerRegister(static_cast<ULONG>(ve_reg::kAddress)) = static_cast<DWORD>(machine.a0);
    for (const SlotSetup& slot : generated.slots) {
        processor.LoadSetupRegister(2 * slot.iSlot, slot.dwWordA);
        processor.LoadSetupRegister(2 * slot.iSlot + 1, slot.dwWordB);
    }
    // The prologue's slot: the register plus a0.x, delivered as it stands, one register on at every access.
    if (generated.iRelativeRegister >= 0) {
        InstOperand relative{};
        relative.dwReg = static_cast<DWORD>(generated.iRelativeRegister + machine.a0);
        relative.dwFile = operand_file::kConstant;
        relative.dwSwzFamily = swizzle_family::kPermute;
        const SlotSetup slot = SetUpSlot(kRelativeOperandSlot, relative, true);
        processor.LoadSetupRegister(2 * slot.iSlot, slot.dwWordA);
        processor.LoadSetupRegister(2 * slot.iSlot + 1, slot.dwWordB);
    }
}

// Relative to the value, and absolute below 1.
bool Close(float actual, float expected, float tolerance) {
    if (std::isnan(expected)) return std::isnan(actual);
    if (std::isinf(expected)) return actual == expected;
    return std::abs(actual - expected) <= tolerance * std::max(1.0f, std::abs(expected));
}

// The reference reads what the stream gives: 0 in the missing y and z, 1 in a missing w.
void ApplyStreamDefaults(const Generated& generated, VsMachine& machine) {
    const CompilerZLMR& compiler = generated.Zlmr();
    for (ULONG i = 0; i < kShaderInputs; ++i) {
        const DWORD dwSlot = compiler.adwInputSlot[i];
        if (dwSlot >= input::kCount) continue;
        for (ULONG k = 0; k < 4; ++k)
            if (compiler.adwSlotMissing[dwSlot] >> k & 1) machine.v[i][k] = k == 3 ? 1.0f : 0.0f;
    }
}

std::string Show(const sim::Vector4& vector) {
    std::ostringstream out;
    out << "(" << vector[0] << ", " << vector[1] << ", " << vector[2] << ", " << vector[3] << ")";
    return out.str();
}

// What the output register of the engine must hold after the instruction: the reference's lanes where the
// node writes, untouched elsewhere.
sim::Vector4 ExpectedOutput(const IntermediateInst& node, const VsMachine& expected, ULONG location) {
    sim::Vector4 result{kUntouchedOutput, kUntouchedOutput, kUntouchedOutput, kUntouchedOutput};
    if (!node.Dst.bMemory || node.Dst.dwReg != location) return result;
    if (node.Dst.bScalarOut) {
        result[location == output::kSpecular ? 3 : 2] =
            location == output::kSpecular ? expected.oFog : expected.oPts;
        return result;
    }
    const VsVector& written = location == output::kPosition   ? expected.oPos
                              : location == output::kDiffuse  ? expected.oD[0]
                              : location == output::kSpecular ? expected.oD[1]
                              : location == output::kTexture0 ? expected.oT[0]
                                                              : expected.oT[1];
    for (ULONG k = 0; k < 4; ++k)
        if (node.Dst.dwWriteMask >> k & 1) result[k] = written[k];
    return result;
}

// Runs the generated words on the model and the instruction on the reference from the same values.
void ExpectAgreement(const Generated& generated, const VsMachine& start, float tolerance,
                     const std::string& label, float fColourBytes = 255) {
    ASSERT_TRUE(generated.bGenerated) << label;
    VsMachine expected = start;
    ApplyStreamDefaults(generated, expected);
    const std::string error = RunVertexShader(generated.function, expected);
    ASSERT_TRUE(error.empty()) << error;
    VertexRig rig;
    Load(rig, generated, start, fColourBytes);
    rig.Run(generated.words);
    sim::VertexProcessor& processor = rig.processor;
    const auto expectClose = [&](const sim::Vector4& actual, const sim::Vector4& wanted,
                                 const std::string& what) {
        bool bSame = true;
        for (ULONG k = 0; k < 4; ++k) bSame &= Close(actual[k], wanted[k], tolerance);
        EXPECT_TRUE(bSame) << label << ": " << what << " is " << Show(actual) << ", not " << Show(wanted);
    };
    // A temporary that the shader never reads is scratch like any other.
    const DWORD dwScratch = generated.Zlmr().Registers.dwFree128Mask;
    for (ULONG i = 0; i < kShaderTemporaries; ++i)
        if (!(dwScratch >> (kFirstTemporary + i) & 1))
            expectClose(processor.VectorRegister(kFirstTemporary + i), expected.r[i],
                        "r" + std::to_string(i));
    for (ULONG location : kOutputs)
        expectClose(processor.Output(0, location), ExpectedOutput(generated.Node(), expected, location),
                    "output " + std::to_string(location));
    EXPECT_EQ(static_cast<int>(processor.IntegerRegister(static_cast<ULONG>(ve_reg::kAddress))), expected.a0)
        << label;
}

class CodeGenerators : public testing::Test {
protected:
    sim::Machine machine;
};

struct Case {
    const char* text;
    float tolerance = 2e-6f;
    const char* declaration = kInputs;
    float fColourBytes = 255;
};

void ExpectAgreementOverSeeds(const Case& test, int cSeeds) {
    Generated generated;
    Generate(generated, test.text, test.declaration);
    if (testing::Test::HasFatalFailure()) return;
    ASSERT_EQ(generated.Zlmr().dwInstCount, 1u) << test.text;
    for (int seed = 1; seed <= cSeeds; ++seed) {
        Random random{static_cast<std::uint32_t>(seed)};
        ExpectAgreement(generated, RandomMachine(random), test.tolerance, test.text, test.fColourBytes);
    }
}

TEST_F(CodeGenerators, ComputeTheVectorAndScalarGroupsAsTheLanguageDefinesThem) {
    const Case kCases[] = {
        {"mov r0, r1"},
        {"mov r0, -r1"},
        {"mov r0, -c3.wzyx"},
        {"mov r0.x, c5.yyyy"},
        {"mov r0.y, c5.wwww"},
        {"mov r0.z, c5.xxxx"},
        {"mov r0.w, v1.zzzz"},
        {"mov r0.xz, r1.wzyx"},
        {"mov r0.yw, -v2.xzxy"},
        {"mov oPos, v0"},
        {"mov oD0.xy, r1"},
        {"mov oT0.xyz, c2.yxwz"},
        {"mov oT1.xzw, -r2.ywxz"},
        {"mov oFog.x, r1.y"},
        {"mov oPts.x, c3.z"},
        {"add r0, r1, -r2"},
        {"add r0, -r1, r2"},
        {"add r0, r1.x, -r2"},
        {"add r0, c1, -v2"},
        {"add r0.xy, r1, r2"},
        {"add r0, r3.yzxw, r3.yzxw"},
        {"add oD1.xy, r1, c2"},
        {"add oT1.yzw, -c1, v1"},
        {"sub oFog.x, r1, c1"},
        {"sub r0.w, c1, v0"},
        {"mad r0, r1, c2, v3"},
        {"mad oT0.xy, r1, -r2.yxwz, c3"},
        {"mad oPos, v0, c4, r2"},
        {"mad r0.yz, -v0, r1.x, c1.w"},
        {"mul r0, r1, r2"},
        {"mul oD0.w, c1.z, r2"},
        {"min r0, r1, c2"},
        {"max r0.xw, r1.zwxy, r1.zwxy"},
        {"slt r0.xy, r1, r2"},
        {"sge oT1, c1, -v1"},
        {"sge r0, r2.y, r2.y"},
        {"dst r0, r1, r2"},
        {"dst oT0, c1, v2"},
        {"dst r0.yw, r1, r1"},
        {"lrp r0, r1, r2, r3"},
        {"lrp r0, c1, c2, c3"},
        {"lrp oT1.xy, v0, r1, c2"},
        {"lrp oFog.x, r1.x, c1, r2"},
        {"dp4 r0, r1, r2"},
        {"dp4 oT0.x, r1, r2"},
        {"dp4 oD1.xz, r1, c2"},
        {"dp4 r0.yz, c1, v2"},
        {"dp4 oFog.x, r1, c2"},
        {"dp4 oD0, -r1, c2"},
        {"dp3 r0, r1, -r2"},
        {"dp3 r0.x, c1, v2"},
        {"dp3 oT0.y, r1, c3"},
        {"dp3 oT0.xy, r1, c3"},
        {"dp3 oPts.x, c1, v2"},
        {"dp3 oD0.xyz, v0.wzyx, -c1"},
        {"rcp r0, r1.x", 1e-5f},
        {"rcp oT0.xy, r1.x", 1e-5f},
        {"rcp oT1.z, c2.y", 1e-5f},
        {"rcp oT1, c2.y", 1e-5f},
        {"rcp r0.yw, c1.w", 1e-5f},
        {"rcp oFog.x, v1.z", 1e-5f},
        {"rcp r0.z, -r1.y", 1e-5f},
        {"rsq r0, r1.z", 1e-5f},
        {"rsq oT0.x, c1.y", 1e-5f},
        {"rsq oD1.zw, -v0.x", 1e-5f},
        {"rsq oFog.x, r2.w", 1e-5f},
    };
    for (const Case& test : kCases) ExpectAgreementOverSeeds(test, 3);
}

TEST_F(CodeGenerators, ComputeTheLongSequencesAsTheLanguageDefinesThem) {
    const Case kCases[] = {
        {"exp r0, r1.w", 1e-5f},
        {"exp oT0, c1.y", 1e-5f},
        {"exp r0.xz, -v1.w", 1e-5f},
        {"exp oFog.x, r1.w", 1e-5f},
        {"log r0, r1.w", 1e-5f},
        {"log r0.x, r1", 1e-5f},
        {"log oD0.xy, c1.z", 1e-5f},
        {"log r0.x, -v2.y", 1e-5f},
        {"lit r0, r1", 1e-5f},
        {"lit oD0, c1", 1e-5f},
        {"lit r0.yz, -v0.yxzw", 1e-5f},
        {"frc r0, r1"},
        {"frc r0.xy, c1"},
        {"frc oT0.zw, -v0.wzyx"},
        // The partial precision of expp and logp keeps 15 bits of the power and the logarithm.
        {"expp r0, r1.w", 5e-5f},
        {"expp oT0, c1.z", 5e-5f},
        {"expp oPts.x, r2.y", 5e-5f},
        {"expp r0.z, r1", 5e-5f},
        {"expp r0.z, c1.y", 5e-5f},
        {"expp r0.z, c1.x", 5e-5f},
        {"expp r0.z, c1.w", 5e-5f},
        {"expp oT0.z, c1", 5e-5f},
        {"logp r0, r1.w", 5e-5f},
        {"logp oD0, c1.y", 5e-5f},
        {"logp r0.xz, -v2.x", 5e-5f},
    };
    for (const Case& test : kCases) ExpectAgreementOverSeeds(test, 3);
}

TEST_F(CodeGenerators, ComputeEveryMatrixProductFromSlotsAndTemporaries) {
    const Case kCases[] = {
        {"m4x4 r0, v0, c4", 1e-5f},
        {"m4x4 oPos, r1, c4", 1e-5f},
        {"m4x4 r0, r1, -r4.yxwz", 1e-5f},
        {"m4x3 r0, v0, r1", 1e-5f},
        {"m3x4 oT0, -v1.yzxw, c8", 1e-5f},
        {"m3x3 r0.xz, r1, -c4.wzyx", 1e-5f},
        {"m3x3 oT0, v0, r1", 1e-5f},
        {"m3x2 oT1, c1, r2", 1e-5f},
        {"m3x2 oFog.x, r5, c10", 1e-5f},
        // Runs whose rows come first.
        {"dp4 r0.x, c4, v0\n dp4 r0.y, c5, v0\n dp4 r0.z, c6, v0\n dp4 r0.w, c7, v0", 1e-5f},
        {"dp4 oT0.x, c10, r1\n dp4 oT0.y, c11, r1\n dp4 oT0.z, c12, r1", 1e-5f},
        {"dp3 r1.x, c10, v0\n dp3 r1.y, c11, v0\n dp3 r1.z, c12, v0\n dp3 r1.w, c13, v0", 1e-5f},
        {"dp3 oD0.x, c10, -r2\n dp3 oD0.y, c11, -r2\n dp3 oD0.z, c12, -r2", 1e-5f},
        {"dp3 r1.x, c10, v0\n dp3 r1.y, c11, v0", 1e-5f},
        // Runs whose first row is their destination, which only the first instruction reads.
        {"dp4 r1.x, v0, r1\n dp4 r1.y, v0, r2\n dp4 r1.z, v0, r3\n dp4 r1.w, v0, r4", 1e-5f},
        {"dp3 r2.x, r2, v0\n dp3 r2.y, r3, v0\n dp3 r2.z, r4, v0", 1e-5f},
    };
    for (const Case& test : kCases) ExpectAgreementOverSeeds(test, 3);
}

// A source of any kind, swizzle and sign; the scalar instructions that read lane x on the engine and w in the
// language get a replicate swizzle.
// At most one source of an instruction is relative, the one that the prologue can give its address.
constexpr const char* kPlainSources[] = {"r1", "r2", "r3", "r0", "c1", "c6", "c9", "v0", "v1", "v3"};

std::string RandomSource(Random& random, bool bReplicate, bool& bRelativeTaken,
                         std::span<const char* const> sources) {
    std::string source = random.OneIn(3) ? "-" : "";
    if (!bRelativeTaken && random.OneIn(8)) {
        bRelativeTaken = true;
        source += "c[a0.x + " + std::to_string(random.Between(0, 8)) + "]";
    } else {
        source += random.Pick(sources);
    }
    constexpr const char* kLanes = "xyzw";
    if (bReplicate) return source + "." + kLanes[random.Between(0, 3)];
    if (random.OneIn(4)) return source;
    source += ".";
    for (int i = 0; i < 4; ++i) source += kLanes[random.Between(0, 3)];
    return source;
}

std::string RandomDestination(Random& random) {
    static const char* const kDestinations[] = {"r0",  "r0",  "r0",  "oPos", "oD0",
                                                "oD1", "oT0", "oT1", "oFog", "oPts"};
    std::string dest = random.Pick(kDestinations);
    if (dest == "oFog" || dest == "oPts") return dest + ".x";
    DWORD dwMask = static_cast<DWORD>(random.Between(1, 15));
    if (random.OneIn(3)) dwMask = 15;
    if (dwMask == 15) return dest;
    dest += ".";
    for (int i = 0; i < 4; ++i)
        if (dwMask >> i & 1) dest += "xyzw"[i];
    return dest;
}

std::string RandomInstruction(Random& random, std::span<const char* const> sources = kPlainSources) {
    struct Opcode {
        const char* name;
        int cSources;
        bool bReplicate;
    };
    static const Opcode kOpcodes[] = {
        {"mov", 1, false},  {"add", 2, false},  {"sub", 2, false},  {"mad", 3, false},  {"mul", 2, false},
        {"rcp", 1, true},   {"rsq", 1, true},   {"dp3", 2, false},  {"dp4", 2, false},  {"min", 2, false},
        {"max", 2, false},  {"slt", 2, false},  {"sge", 2, false},  {"exp", 1, false},  {"log", 1, false},
        {"lit", 1, false},  {"dst", 2, false},  {"lrp", 3, false},  {"frc", 1, false},  {"expp", 1, true},
        {"logp", 1, false}, {"m4x4", 0, false}, {"m4x3", 0, false}, {"m3x4", 0, false}, {"m3x3", 0, false},
        {"m3x2", 0, false},
    };
    const Opcode& opcode = random.Pick(kOpcodes);
    std::string text = std::string{opcode.name} + " " + RandomDestination(random);
    bool bRelativeTaken = false;
    if (opcode.cSources == 0) {
        static const char* const kMatrices[] = {"c4", "c8", "r4", "r5", "v0", "c[a0.x + 3]"};
        std::string matrix = std::string{random.OneIn(4) ? "-" : ""} + random.Pick(kMatrices);
        bRelativeTaken = matrix.find('[') != std::string::npos;
        if (random.OneIn(4)) matrix += random.OneOf({".yxwz", ".wzyx", ".zwxy", ".xxyy"});
        return text + ", " + RandomSource(random, false, bRelativeTaken, sources) + ", " + matrix;
    }
    for (int i = 0; i < opcode.cSources; ++i)
        text += ", " + RandomSource(random, opcode.bReplicate, bRelativeTaken, sources);
    return text;
}

TEST_F(CodeGenerators, ComputeRandomInstructionsAsTheLanguageDefinesThem) {
    Random random{0x5EED0108};
    for (int i = 0; i < 1000; ++i) {
        const std::string text = RandomInstruction(random);
        ExpectAgreementOverSeeds({text.c_str(), 5e-5f}, 2);
        if (HasFailure()) break;
    }
}

// The weights, the normal, both colours and the first texture set, with some components missing and some
// colours in four bytes; and sources that read them, and one temporary often.
constexpr const char* kGappedSources[] = {"r1", "r1", "r0", "c1", "v0", "v1", "v2", "v3", "v4", "v5"};

std::string RandomGappedDeclaration(Random& random) {
    std::string declaration = "stream 0\n v0 float4\n v1 float" + std::to_string(random.Between(1, 4));
    declaration += "\n v3 float3\n v5 ";
    declaration += random.OneIn(3) ? "float4" : "ubyte4";
    declaration += "\n v4 ";
    declaration += random.OneIn(3) ? "float4" : "ubyte4";
    return declaration + "\n v2 float" + std::to_string(random.Between(1, 4));
}

// Only a declaration whose elements fit the engine's slots gives a compiled shader its inputs.
bool TakenByTheEngine(const std::string& declaration) {
    const sim::VsAssembly declared = sim::AssembleVertexDeclaration(declaration);
    VertexShaderRecord shader{};
    return declared && ZLMVS_ParseDeclaration(shader, declared.tokens) &&
           (shader.dwFlags & shader_flag::kOnEngine);
}

// The same, from inputs that the stream gives without some components or as four bytes in a colour slot,
// and from one temporary read twice. The bytes are chosen so that the scale of the engine's fetch gives back
// the value that the reference reads.
TEST_F(CodeGenerators, ComputeRandomInstructionsFromGapsAndPackedColours) {
    Random random{0x5EED0110};
    for (int i = 0; i < 400; ++i) {
        const std::string declaration = RandomGappedDeclaration(random);
        const std::string text = RandomInstruction(random, kGappedSources);
        // The stream's zeros would give the reciprocal of -0, whose sign the language drops.
        const bool bNegatedZero = text.starts_with("rcp") && text.find("-v") != std::string::npos;
        if (bNegatedZero || !TakenByTheEngine(declaration)) continue;
        ExpectAgreementOverSeeds({text.c_str(), 5e-5f, declaration.c_str(), 255.5f}, 2);
        if (HasFailure()) {
            ADD_FAILURE() << declaration;
            break;
        }
    }
}

// Which vector of the language an output lane of the engine holds: a register's component, or fog or the
// point size, which share lanes with the specular colour and the first texture set.
enum class LaneOwner { None, Vector, Scalar, Both };

// Whole shaders of random instructions, laid out over shared, stepping slots with the history's no-ops
// between them, run by the resident stage program on the three vertices and compared with the reference.
// NOLINTNEXTLINE(readability-function-size): the shader is built, laid out, run and compared in one story
void ExpectWholeShadersAgree(Random& random, int cShaders, bool bGapped) {
    constexpr int kVertices = 3;
    for (int iShader = 0; iShader < cShaders; ++iShader) {
        const std::string declaration = bGapped ? RandomGappedDeclaration(random) : kInputs;
        const std::span<const char* const> sources = bGapped ? kGappedSources : kPlainSources;
        // The temporaries that the instructions read are written first, and a0 gets a value that truncation
        // and the floor agree on.
        std::string text = "vs.1.1\n mov a0.x, c30.x\n";
        for (int i = 0; i <= 8; ++i)
            text += "mov r" + std::to_string(i) + ", c" + std::to_string(20 + i) + "\n";
        for (int i = random.Between(2, 6); i > 0; --i) text += RandomInstruction(random, sources) + "\n";
        // The stream's zeros would give the reciprocal of -0, whose sign the language drops.
        if ((bGapped && text.find("rcp") != std::string::npos) || !TakenByTheEngine(declaration)) continue;
        const sim::VsAssembly tokens = sim::AssembleVertexShader(text);
        ASSERT_TRUE(tokens) << tokens.error;
        const sim::VsAssembly declared = sim::AssembleVertexDeclaration(declaration);
        auto shader = std::make_unique<VertexShaderRecord>();
        ASSERT_TRUE(ZLMVS_ParseDeclaration(*shader, declared.tokens));
        ASSERT_TRUE(ZLMVS_ParseFunction(*shader, tokens.tokens));
        shader->dwHandle = 1;
        ShaderCompilerPtr compiler{CreateCompilerZLMR(*shader)};
        const CompilerZLMR& zlmr = static_cast<const CompilerZLMR&>(*compiler);
        ASSERT_TRUE(compiler->pfnCompile(*compiler) && compiler->pfnAnalyze(*compiler) &&
                    compiler->pfnBuild(*compiler))
            << text;

        LaneOwner aaOwner[8][4]{};
        for (const IntermediateInst* pNode = zlmr.pInstHead; pNode; pNode = pNode->pNext) {
            if (!pNode->Dst.bMemory) continue;
            for (ULONG k = 0; k < 4; ++k) {
                if (!(pNode->Dst.dwWriteMask >> k & 1)) continue;
                LaneOwner& owner = aaOwner[pNode->Dst.dwReg][k];
                const LaneOwner kind = pNode->Dst.bScalarOut ? LaneOwner::Scalar : LaneOwner::Vector;
                owner = owner == LaneOwner::None || owner == kind ? kind : LaneOwner::Both;
            }
        }

        VertexRig rig;
        VsMachine start = RandomMachine(random);
        start.a0 = 0;
        start.c[30][0] = static_cast<float>(random.Between(0, 4)) + 0.5f;
        for (ULONG i = 0; i < start.c.size(); ++i) rig.processor.Constant(i) = start.c[i];
        for (const InternalConstant& constant : kInternalConstants)
            for (ULONG k = 0; k < 4; ++k)
                rig.processor.Constant(constant.dwRegister)[k] = std::bit_cast<float>(constant.adwBits[k]);
        std::vector<VsMachine> expected;
        for (int vertex = 0; vertex < kVertices; ++vertex) {
            VsMachine vertexMachine = start;
            for (ULONG i = 0; i < kShaderInputs; ++i) {
                if (zlmr.adwInputSlot[i] >= input::kCount) continue;
                vertexMachine.v[i] = RandomVector(random);
                rig.processor.Input(vertex, zlmr.adwInputSlot[i]) =
                    AsFetched(zlmr, i, vertexMachine.v[i], bGapped ? 255.5f : 255.0f);
                for (ULONG k = 0; k < 4; ++k)
                    if (zlmr.adwSlotMissing[zlmr.adwInputSlot[i]] >> k & 1)
                        vertexMachine.v[i][k] = k == 3 ? 1.0f : 0.0f;
            }
            ASSERT_EQ(RunVertexShader(tokens.tokens, vertexMachine), "");
            expected.push_back(vertexMachine);
        }
        const MicrocodeRecord& record = *reinterpret_cast<const MicrocodeRecord*>(compiler->pImage);
        rig.RunShader(std::span<const VeWord>{record.pCode, record.pCode + record.wCodeDwords}, kVertices);

        for (int vertex = 0; vertex < kVertices; ++vertex) {
            const VsMachine& wanted = expected[vertex];
            for (ULONG location : kOutputs) {
                const sim::Vector4& actual = rig.processor.Output(vertex, location);
                for (ULONG k = 0; k < 4; ++k) {
                    const LaneOwner owner = aaOwner[location][k];
                    if (owner == LaneOwner::None || owner == LaneOwner::Both) continue;
                    IntermediateInst writer{};
                    writer.Dst.dwReg = location;
                    writer.Dst.dwWriteMask = 1u << k;
                    writer.Dst.bMemory = 1;
                    writer.Dst.bScalarOut = owner == LaneOwner::Scalar;
                    const sim::Vector4 value = ExpectedOutput(writer, wanted, location);
                    EXPECT_TRUE(Close(actual[k], value[k], 5e-5f))
                        << text << "vertex " << vertex << ", output " << location << " lane " << k << " is "
                        << actual[k] << ", not " << value[k];
                }
            }
        }
        if (testing::Test::HasFailure()) {
            ADD_FAILURE() << declaration;
            break;
        }
    }
}

TEST_F(CodeGenerators, RunWholeShadersLaidOutOverSharedSlots) {
    Random random{0x5EED0109};
    ExpectWholeShadersAgree(random, 150, false);
}

TEST_F(CodeGenerators, RunWholeShadersFromGapsAndPackedColours) {
    Random random{0x5EED0111};
    ExpectWholeShadersAgree(random, 150, true);
}

// a0 is an integer register: only MOV fills it, and no instruction reads it as a value.
TEST_F(CodeGenerators, RefuseTheAddressRegisterOutsideMove) {
    for (const bool bAsSource : {false, true}) {
        Generated generated;
        Generate(generated, "add r0, r1, r2");
        ASSERT_FALSE(HasFatalFailure());
        IntermediateInst& node = *generated.pNode;
        InstOperand& operand = bAsSource ? node.Src[1] : node.Dst;
        operand.dwReg = ve_reg::kAddress;
        operand.dwFile = operand_file::kAddress;
        const DWORD dwBefore = generated.Zlmr().Code.dwWords;
        EXPECT_FALSE(kNodeGenerators[node.dwOpcode](generated.Zlmr(), node));
        EXPECT_TRUE(generated.Zlmr().bFailed);
        EXPECT_EQ(generated.Zlmr().Code.dwWords, dwBefore);
    }
}

// Inputs whose stream leaves components out get their defaults, and four bytes in a colour slot their values.
TEST_F(CodeGenerators, FillWhatTheStreamLeavesOut) {
    const Case kCases[] = {
        {"add r0, v3, r1", 2e-6f, "stream 0\n v0 float4\n v3 float1"},
        {"m4x4 r0, v3, c4", 1e-5f, "stream 0\n v0 float4\n v3 float3"},
        {"lit r0, v3.wzyx", 1e-5f, "stream 0\n v0 float4\n v3 float2"},
        // The bytes come back scaled by 255.5 / 255.
        {"add r0, v5, r1", 1e-2f, "stream 0\n v0 float4\n v5 ubyte4"},
        {"m3x3 oT0, -v5.zyxw, c4", 1e-2f, "stream 0\n v0 float4\n v5 ubyte4"},
    };
    for (const Case& test : kCases) ExpectAgreementOverSeeds(test, 2);
    // No short form reads such an input from its slot as it stands. The bytes are chosen so that the scale
    // gives back the value that the reference reads.
    constexpr const char* kGapped = "stream 0\n v0 float4\n v1 float2\n v3 float3\n v5 ubyte4\n v2 float2";
    const char* const kShortShapes[] = {
        "mov r0, -v5",        "mov r0, -v1",          "mov r0.x, v5.y",      "mov r0.w, v1.z",
        "add r0, -v5, r1",    "add r0, r1, -v1",      "rcp oT0, v5.y",       "rcp oT0.xy, v1.w",
        "expp r0.z, v5",      "expp r0.z, v1.w",      "expp oT0.z, v1",      "dp4 oT0, r1, v5",
        "dp3 oT0.xy, v1, r1", "lrp r0, v5, v1, v5.x", "dst r0, v5, v1.wzyx", "m4x4 r0, c4, -v0",
    };
    for (const char* text : kShortShapes) ExpectAgreementOverSeeds({text, 5e-5f, kGapped, 255.5f}, 2);
}

TEST_F(CodeGenerators, GiveTheResultsThatTheEdgesCallFor) {
    struct Edge {
        const char* text;
        VsVector source;                   // in c1
        std::array<DWORD, 4> adwExpected;  // bits of r0
    };
    const auto bits = [](float value) { return std::bit_cast<DWORD>(value); };
    // The engine's power is the float nearest the exact one; the limits are given by their bits.
    const auto Power = [](double base, DWORD dwExponent) {
        return static_cast<float>(std::pow(base, double{std::bit_cast<float>(dwExponent)}));
    };
    constexpr DWORD kMinusInfinity = 0xFF800000;
    const Edge kEdges[] = {
        // Above 127 EXP gives the largest positive bits, below -127 zero, and of zero exactly one.
        {"exp r0, c1.x", {200, 0, 0, 0}, {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}},
        {"exp r0, c1.x", {-200, 0, 0, 0}, {0, 0, 0, 0}},
        {"exp r0, c1.x", {0, 5, 5, 5}, {bits(1), bits(1), bits(1), bits(1)}},
        {"exp r0, c1.x", {3, 0, 0, 0}, {bits(8), bits(8), bits(8), bits(8)}},
        // The power within the limits of the internal constants; z is 0 without a power when x or y is not
        // above 0.
        {"lit r0, c1", {0.5f, 2, 0, 200}, {bits(1), bits(0.5f), bits(Power(2, 0x42FFFE00)), bits(1)}},
        {"lit r0, c1", {0.5f, 0.5f, 0, -200}, {bits(1), bits(0.5f), bits(Power(0.5, 0xC2FFFDFF)), bits(1)}},
        {"lit r0, c1", {0.5f, 2, 0, 3}, {bits(1), bits(0.5f), bits(8), bits(1)}},
        {"lit r0, c1", {0.5f, 0, 0, 3}, {bits(1), bits(0.5f), 0, bits(1)}},
        {"lit r0, c1", {-0.5f, 2, 0, 3}, {bits(1), 0, 0, bits(1)}},
        {"logp r0, c1.x", {8, 0, 0, 0}, {bits(3), bits(1), bits(3), bits(1)}},
        {"logp r0, c1.x", {0, 0, 0, 0}, {kMinusInfinity, bits(1), kMinusInfinity, bits(1)}},
        {"log r0, c1.x", {0, 0, 0, 0}, {kMinusInfinity, kMinusInfinity, kMinusInfinity, kMinusInfinity}},
        // The integer part is the floor: of -1.5 it is -2, and of -2 itself.
        {"expp r0, c1.x",
         {-1.5f, 0, 0, 0},
         {bits(0.25f), bits(0.5f), bits(static_cast<float>(std::exp2(-1.5))), bits(1)}},
        {"expp r0, c1.x", {-2, 0, 0, 0}, {bits(0.25f), 0, bits(0.25f), bits(1)}},
        {"expp r0, c1.x",
         {2.25f, 0, 0, 0},
         {bits(4), bits(0.25f), bits(static_cast<float>(std::exp2(2.25))), bits(1)}},
        {"dst r0, c1, c1.wzyx", {2, 3, 5, 7}, {bits(1), bits(3 * 5.0f), bits(5), bits(2)}},
        {"frc r0, c1", {-1.25f, 2.5f, -3, 0.75f}, {bits(0.75f), bits(0.5f), 0, bits(0.75f)}},
    };
    for (const Edge& edge : kEdges) {
        // The register form, and the output form through oT0.
        for (const bool bOutput : {false, true}) {
            std::string text = edge.text;
            if (bOutput) text.replace(0, text.find(' ') + 3, text.substr(0, text.find(' ')) + " oT0");
            Generated generated;
            Generate(generated, text);
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(generated.bGenerated) << text;
            VertexRig rig;
            VsMachine start{};
            start.c[1] = edge.source;
            Load(rig, generated, start);
            rig.Run(generated.words);
            const sim::Vector4 result = bOutput ? rig.processor.Output(0, output::kTexture0)
                                                : rig.processor.VectorRegister(kFirstTemporary);
            const std::array<DWORD, 4> actual = {bits(result[0]), bits(result[1]), bits(result[2]),
                                                 bits(result[3])};
            EXPECT_EQ(actual, edge.adwExpected)
                << text << " of " << edge.source[0] << " gives " << Show(result);
        }
    }
}

TEST_F(CodeGenerators, MoveIntoTheAddressRegisterBeforeAnyShortForm) {
    for (const char* text : {"mov a0.x, c1.yyyy", "mov a0.x, r1.y", "mov a0.x, -c1.w"}) {
        Generated generated;
        Generate(generated, text);
        ASSERT_FALSE(HasFatalFailure());
        VsMachine start{};
        start.c[1] = {9.5f, 6.75f, 0, -3.25f};
        start.r[1] = start.c[1];
        ExpectAgreement(generated, start, 0, text);
    }
}

// A word as the tests spell it: a temporary k stands for whichever scratch register the generator took first
// for it, the same each time it appears.
struct Spelled {
    VectorOp op;
    int fd, fs, ft;  // a register, kSlotBase + slot, kTempBase + k, or kNone
};

constexpr int kNone = -1;
constexpr int kSlotBase = 100;
constexpr int kTempBase = 200;
constexpr int InSlot(int i) {
    return kSlotBase + i;
}
constexpr int T(int k) {
    return kTempBase + k;
}

// The fields of a vector word, or the whole word for any other.
struct Decoded {
    bool bVector;
    ULONG ulFunction, ulFd, ulFs, ulFt;
    bool bPortD, bPortS, bPortT;
};

Decoded Decode(VeWord word) {
    const bool bVector = word >> 26 == 0x11 && (word >> 21 & 0x18) == 0x10;
    return {bVector,
            word & 0x3F,
            word >> 6 & 31,
            word >> 11 & 31,
            word >> 16 & 31,
            (word & port::kD) != 0,
            (word & port::kS) != 0,
            (word & port::kT) != 0};
}

bool FieldMatches(int expected, ULONG ulActual, bool bPort, int (&aBound)[16]) {
    if (expected == kNone) return ulActual == 0 && !bPort;
    if (expected >= kTempBase) {
        int& bound = aBound[expected - kTempBase];
        if (bPort || (ulActual >= kFirstTemporary && ulActual < 30)) return false;
        if (bound < 0) bound = static_cast<int>(ulActual);
        return bound == static_cast<int>(ulActual);
    }
    if (expected >= kSlotBase) return bPort && ulActual == static_cast<ULONG>(expected - kSlotBase);
    return !bPort && ulActual == static_cast<ULONG>(expected);
}

void ExpectWords(const std::vector<VeWord>& words, const std::vector<Spelled>& spelled,
                 const std::string& label) {
    ASSERT_EQ(words.size(), spelled.size()) << label;
    int aBound[16];
    std::ranges::fill(aBound, -1);
    for (size_t i = 0; i < words.size(); ++i) {
        const Decoded decoded = Decode(words[i]);
        const Spelled& want = spelled[i];
        const bool bSame = decoded.bVector && decoded.ulFunction == static_cast<ULONG>(want.op) &&
                           FieldMatches(want.fd, decoded.ulFd, decoded.bPortD, aBound) &&
                           FieldMatches(want.fs, decoded.ulFs, decoded.bPortS, aBound) &&
                           FieldMatches(want.ft, decoded.ulFt, decoded.bPortT, aBound);
        EXPECT_TRUE(bSame) << label << ": word " << i << " is " << std::hex << words[i];
    }
}

TEST_F(CodeGenerators, SpellTheShortFormsWordForWord) {
    using enum VectorOp;
    struct WordCase {
        const char* text;
        std::vector<Spelled> words;
    };
    // Slots go to the memory operands in the order destination, then sources.
    const WordCase kCases[] = {
        {"add r0, r1, -r2", {{Sub, 18, 19, 20}}},
        {"add r0, -r1, r2", {{Sub, 18, 20, 19}}},
        {"add r0, -c1, v2", {{Sub, 18, InSlot(1), InSlot(0)}}},
        {"mov r0, -r1", {{Neg, 18, 19, kNone}}},
        {"mov r0, -c5.wzyx", {{Neg, 18, InSlot(0), kNone}}},
        {"mov r0.x, c5.yyyy", {{GetY, 18, InSlot(0), kNone}}},
        {"mov r0.y, c5.yyyy", {{PutY, 18, InSlot(0), kNone}}},
        {"mov r0.z, c5.yyyy",
         {{GetHi, T(0), 18, kNone}, {GetY, T(0), InSlot(0), kNone}, {PutHi, 18, T(0), kNone}}},
        {"mov r0.w, c5.yyyy",
         {{GetHi, T(0), 18, kNone}, {PutY, T(0), InSlot(0), kNone}, {PutHi, 18, T(0), kNone}}},
        {"dp4 r0, r1, r2", {{Dp4, 18, 19, 20}}},
        {"dp4 oT0, r1, r2", {{Dp4, T(0), 19, 20}, {Mov, InSlot(0), T(0), kNone}}},
        {"dp4 oT0.xy, r1, c2",
         {{Dp4, T(0), 19, InSlot(1)}, {Mov, InSlot(0), T(0), kNone}, {Mov, InSlot(0), T(0), kNone}}},
        {"rcp oT0.xy, r1.x",
         {{Rcp, T(0), kNone, 19}, {Mov, InSlot(0), T(0), kNone}, {Mov, InSlot(0), T(0), kNone}}},
        {"rcp oT0.z, c1.w", {{Rcp, InSlot(0), kNone, InSlot(1)}}},
        {"rcp r0, r1.x", {{Rcp, T(0), kNone, 19}, {Mov, 18, T(0), kNone}}},
        {"lrp r0, r1, r2, r3", {{Sub, T(0), 21, 20}, {Mul, T(1), T(0), 19}, {Sub, 18, 21, T(1)}}},
        {"slt r0.xy, r1, r2", {{Slt, T(0), 19, 20}, {PutHi, T(1), T(0), kNone}, {GetHi, 18, T(1), kNone}}},
        {"expp r0.z, c1.x",
         {{Exp2, T(0), kNone, InSlot(0)},
          {GetHi, T(1), 18, kNone},
          {GetHi, T(2), T(0), kNone},
          {PutY, T(3), T(2), kNone},
          {GetY, T(1), T(3), kNone},
          {PutHi, 18, T(1), kNone}}},
        {"expp oT0.z, r1",
         {{GetHi, T(0), 19, kNone},
          {GetY, T(0), T(0), kNone},
          {Exp2, T(1), kNone, T(0)},
          {Mov, InSlot(0), T(1), kNone}}},
    };
    for (const WordCase& test : kCases) {
        Generated generated;
        Generate(generated, test.text);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(generated.bGenerated) << test.text;
        ExpectWords(generated.words, test.words, test.text);
    }
}

TEST_F(CodeGenerators, PushesThroughTheHistoryIntoOutputsAndFillsTheScalarFromLaneX) {
    using enum VectorOp;
    // Into fog: the difference in a temporary, lane x spread over it, one push.
    Generated fog;
    Generate(fog, "sub oFog.x, r1, r2");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(fog.words.size(), 4u);
    ExpectWords({fog.words[0], fog.words[3]}, {{Sub, T(0), 19, 20}, {Mov, InSlot(0), T(0), kNone}},
                "sub oFog");
    // Into two steps of a mask: two pushes, no fill between them.
    Generated pairs;
    Generate(pairs, "add oT1.xy, r1, r2");
    ASSERT_FALSE(HasFatalFailure());
    ExpectWords(pairs.words,
                {{Add, T(0), 19, 20}, {Mov, InSlot(0), T(0), kNone}, {Mov, InSlot(0), T(0), kNone}},
                "add oT1.xy");
}

TEST_F(CodeGenerators, EndTheLongSequencesWithTheirDelivery) {
    using enum VectorOp;
    // EXP of a temporary into a whole register: 57 words of its own and the move into r0.
    Generated expWhole;
    Generate(expWhole, "exp r0, r1");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(expWhole.words.size(), 58u);
    ExpectWords({expWhole.words[0], expWhole.words[57]}, {{GetHi, T(0), 19, kNone}, {Mov, 18, T(1), kNone}},
                "exp r0, r1");
    EXPECT_EQ(expWhole.words[5], Branch(FlagTest::True, 50));
    EXPECT_EQ(expWhole.words[49], Branch(SignTest::NotNegative, kZero, 7));
    // FRC into a whole register ends with the move too.
    Generated frc;
    Generate(frc, "frc r0, r1");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(frc.words.size(), 19u);
    ExpectWords({frc.words.back()}, {{Mov, 18, T(0), kNone}}, "frc r0, r1");
    // LOG of the shader's own register works on a copy.
    Generated log;
    Generate(log, "log r0, r1");
    ASSERT_FALSE(HasFatalFailure());
    ExpectWords({log.words[0], log.words[1]}, {{Mov, T(0), 19, kNone}, {GetHi, T(1), T(0), kNone}},
                "log r0, r1");
    // A matrix of constants with an input vector: one copy, four dot products from the slots, three lane
    // words and the move of the mask.
    Generated matrix;
    Generate(matrix, "m4x4 r0, v0, c4");
    ASSERT_FALSE(HasFatalFailure());
    ExpectWords(matrix.words,
                {{Mov, T(0), InSlot(0), kNone},
                 {Dp4, T(1), T(0), InSlot(1)},
                 {Dp4, T(2), T(0), InSlot(2)},
                 {Dp4, T(3), T(0), InSlot(3)},
                 {Dp4, T(4), T(0), InSlot(4)},
                 {PutY, T(1), T(2), kNone},
                 {PutY, T(3), T(4), kNone},
                 {PutHi, T(1), T(3), kNone},
                 {Mov, 18, T(1), kNone}},
                "m4x4 r0, v0, c4");
}

TEST_F(CodeGenerators, FailTheCompileWhenThePoolRunsDry) {
    // Every temporary is read, so eleven scratch registers are left: a matrix product of swizzled, negated
    // temporaries needs more, and fails; the same shader's addition does not.
    const char* kShader =
        "m3x4 r0, -r1.yzxw, -r4.wzyx\n add r0, r0, r1\n add r0, r0, r2\n add r0, r0, r3\n add r0, r0, r4\n"
        "add r0, r0, r5\n add r0, r0, r6\n add r0, r0, r7\n add r0, r0, r8\n add r0, r0, r9\n"
        "add r0, r0, r10\n add oPos, r0, r11";
    Generated product;
    Generate(product, kShader);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(product.bGenerated);
    EXPECT_TRUE(product.Zlmr().bFailed);
    Generated addition;
    Generate(addition, kShader, kInputs, 1);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(addition.bGenerated);
    EXPECT_FALSE(addition.Zlmr().bFailed);
}

TEST_F(CodeGenerators, LeaveOpcodesWithoutAGeneratorEmpty) {
    Generated generated;
    Generate(generated, "mov r0, r1");
    ASSERT_FALSE(HasFatalFailure());
    CompilerZLMR& compiler = generated.Zlmr();
    for (DWORD dwOpcode : {25u, 28u, 40u, 52u, 58u, 79u}) {
        IntermediateInst node{};
        node.dwOpcode = dwOpcode;
        const DWORD dwBefore = compiler.Code.dwWords;
        EXPECT_TRUE(kNodeGenerators[dwOpcode](compiler, node)) << dwOpcode;
        EXPECT_EQ(compiler.Code.dwWords, dwBefore) << dwOpcode;
    }
    IntermediateInst nop{};
    const DWORD dwBefore = compiler.Code.dwWords;
    EXPECT_TRUE(kNodeGenerators[0](compiler, nop));
    ASSERT_EQ(compiler.Code.dwWords, dwBefore + 1);
    EXPECT_EQ(compiler.Code.pBase[dwBefore], kNopWord);
}

}  // namespace
