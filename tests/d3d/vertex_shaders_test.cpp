// Vertex shaders as objects of a context: creation and deletion, the current shader, the constants, and the
// bindings of the stream and the index buffer.
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "core/cpu.h"
#include "d3d/buffers.h"
#include "d3d/context.h"
#include "platform/d3d_shaders.h"
#include "sim/runtime/vs_assembler.h"
#include "tests/support/d3d_rig.h"
#include "tests/support/vs_reference.h"
#include "vertex_engine/microcode.h"
#include "vertex_engine/shader_record.h"

namespace {

using sim::Commands;
using sim::DrawResult;

// The offset is where the refused command starts in the command buffer. The tests that expect 0
// send the command first, and a failure in its third record still reports 0.
constexpr DrawResult Refused(DWORD offset) {
    return {D3DERR_DRIVERINTERNALERROR, offset};
}

// The shaders here read one stream only, so this token opens the hand-built declarations.
constexpr DWORD kStreamHeader = D3DVSD_STREAM(0);

// Callers give only the register tokens. One element comes back as three tokens: the stream
// header, the element and the end token.
std::vector<DWORD> Declaration(const std::vector<DWORD>& elements) {
    std::vector<DWORD> tokens{kStreamHeader};
    tokens.insert(tokens.end(), elements.begin(), elements.end());
    tokens.push_back(D3DVSD_END());
    return tokens;
}

// mov oPos, v0
const std::vector<DWORD> kPassPosition = {
    D3DVS_VERSION(1, 1),
    D3DSIO_MOV,
    D3DSP_PARAMETER | D3DSPR_RASTOUT | D3DSP_WRITEMASK_ALL | D3DSRO_POSITION,
    D3DSP_PARAMETER | D3DSPR_INPUT | D3DVS_NOSWIZZLE,
    D3DSIO_END,
};

// The base is built with the DirectX 8 level, because vertex shader objects and their state belong
// to that interface.
struct ShaderRig : D3DRig {
    ShaderRig() : D3DRig{{.level = kDirectX8Level}} {}

    // The reference leads into the present context. A test that renews the device takes it
    // afterwards and does not use it past the next renewal.
    Dx8ShaderState& Shaders() { return Context().shaders; }

    // An empty function makes a fixed-function shader, described by its declaration alone. The
    // result is returned and not checked here, so that tests can expect a refusal.
    DrawResult Create(DWORD handle, const std::vector<DWORD>& declaration,
                      const std::vector<DWORD>& function = {}) {
        return Device().Send(Commands{}.CreateShader(handle, declaration, function));
    }

    // The vertex format that a fixed-function shader stands for, once it is current.
    std::optional<DWORD> FormatOf(DWORD handle, const std::vector<DWORD>& declaration) {
        // A refused declaration gives an empty optional, which compares equal to the empty format
        // of the cases that must be refused.
        if (Create(handle, declaration) != sim::kDrawn) return {};
        Send(Commands{}.Shader(handle));
        // For a shader without code the current handle holds the vertex format and not the handle
        // that was set. A shader with code leaves its own handle there.
        return Shaders().dwCurrentHandle;
    }

    // The number of pool blocks still allocated. Tests read it before and after, and a difference
    // means that something was left behind or freed too much.
    int Blocks() { return engine.LivePoolBlocks(); }
};

// The elements come without stream header and end token, which Declaration adds.
struct FixedFunctionCase {
    const char* name;
    std::vector<DWORD> elements;
    std::optional<DWORD> fvf;  // none for a declaration that is refused
};

// The accepted declarations must give exactly the expected format bits, and the others must be
// refused at creation. One rig serves the whole table, so handles must not repeat.
TEST(VertexShader, GivesAFixedFunctionDeclarationItsVertexFormat) {
    const DWORD position = D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3);
    // Texture sets are consecutive registers from here. The format counts up to the highest set
    // used: with sets 0, 2 and 3 the count is 4, and the missing set 1 keeps zero size bits, which
    // mean two floats.
    const DWORD texcoord0 = D3DVSDE_TEXCOORD0;
    // Weights add up over their elements. Two of one float give XYZB2, so the first case is 0x200
    // for two texture sets, 0x40 diffuse, 0x10 normal and 0x8 XYZB2, together 0x258. Four and one
    // give XYZB5. Four and two exceed what a format can hold, and the declaration is still
    // accepted with plain XYZ.
    const FixedFunctionCase cases[] = {
        {"weighted, lit and textured",
         {position, D3DVSD_REG(D3DVSDE_BLENDWEIGHT, D3DVSDT_FLOAT1),
          D3DVSD_REG(D3DVSDE_BLENDWEIGHT, D3DVSDT_FLOAT1), D3DVSD_REG(D3DVSDE_NORMAL, D3DVSDT_FLOAT3),
          D3DVSD_REG(D3DVSDE_DIFFUSE, D3DVSDT_D3DCOLOR), D3DVSD_REG(texcoord0, D3DVSDT_FLOAT2),
          D3DVSD_REG(texcoord0 + 1, D3DVSDT_FLOAT2)},
         0x258},
        {"sets of each size, one left out",
         {position, D3DVSD_REG(texcoord0, D3DVSDT_FLOAT1), D3DVSD_REG(texcoord0 + 2, D3DVSDT_FLOAT4),
          D3DVSD_REG(texcoord0 + 3, D3DVSDT_FLOAT3)},
         D3DFVF_XYZ | 4 << D3DFVF_TEXCOUNT_SHIFT | D3DFVF_TEXCOORDSIZE1(0) | D3DFVF_TEXCOORDSIZE4(2) |
             D3DFVF_TEXCOORDSIZE3(3)},
        {"point size, specular, indices",
         {position, D3DVSD_REG(D3DVSDE_PSIZE, D3DVSDT_FLOAT1), D3DVSD_REG(D3DVSDE_SPECULAR, D3DVSDT_D3DCOLOR),
          D3DVSD_REG(D3DVSDE_BLENDWEIGHT, D3DVSDT_FLOAT3), D3DVSD_REG(D3DVSDE_BLENDINDICES, D3DVSDT_UBYTE4)},
         D3DFVF_XYZB3 | D3DFVF_PSIZE | D3DFVF_SPECULAR},
        {"five weights",
         {position, D3DVSD_REG(D3DVSDE_BLENDWEIGHT, D3DVSDT_FLOAT4),
          D3DVSD_REG(D3DVSDE_BLENDWEIGHT, D3DVSDT_FLOAT1)},
         D3DFVF_XYZB5},
        {"six weights keep the position",
         {position, D3DVSD_REG(D3DVSDE_BLENDWEIGHT, D3DVSDT_FLOAT4),
          D3DVSD_REG(D3DVSDE_BLENDWEIGHT, D3DVSDT_FLOAT2)},
         D3DFVF_XYZ},
        {"position of four", {D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT4)}, {}},
        {"packed weights", {position, D3DVSD_REG(D3DVSDE_BLENDWEIGHT, D3DVSDT_D3DCOLOR)}, {}},
        {"float indices", {position, D3DVSD_REG(D3DVSDE_BLENDINDICES, D3DVSDT_FLOAT4)}, {}},
        {"normal of two", {position, D3DVSD_REG(D3DVSDE_NORMAL, D3DVSDT_FLOAT2)}, {}},
        {"point size of two", {position, D3DVSD_REG(D3DVSDE_PSIZE, D3DVSDT_FLOAT2)}, {}},
        {"float diffuse", {position, D3DVSD_REG(D3DVSDE_DIFFUSE, D3DVSDT_FLOAT4)}, {}},
        {"float specular", {position, D3DVSD_REG(D3DVSDE_SPECULAR, D3DVSDT_FLOAT4)}, {}},
        {"packed coordinates", {position, D3DVSD_REG(texcoord0 + 7, D3DVSDT_D3DCOLOR)}, {}},
        {"a register beyond the sets", {position, D3DVSD_REG(D3DVSDE_TEXCOORD7 + 1, D3DVSDT_FLOAT2)}, {}},
    };
    ShaderRig rig;
    // Read before the first creation, so that the count at the end must come back to a rig without
    // shaders.
    const int blocks = rig.Blocks();
    DWORD handle = 1;
    for (const FixedFunctionCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rig.FormatOf(handle, Declaration(c.elements)), c.fvf);
        // Shader handles are odd, since an even value is read as a vertex format. Steps of two
        // from 1 keep them so.
        handle += 2;
    }
    // This goes over the refused handles too, so deleting a handle that has no shader must do no
    // harm. The fourteen cases used handles 1 to 27.
    for (DWORD made = 1; made < handle; made += 2) rig.Send(Commands{}.DeleteShader(made));
    EXPECT_EQ(rig.Blocks(), blocks);
}

TEST(VertexShader, RefusesAHandleThatIsTakenAndKeepsTheFirstShader) {
    ShaderRig rig;
    const auto first = Declaration({D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3)});
    const auto second = Declaration(
        {D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3), D3DVSD_REG(D3DVSDE_DIFFUSE, D3DVSDT_D3DCOLOR)});
    ASSERT_EQ(rig.Create(5, first), sim::kDrawn);
    // Taken after the first creation, so the count includes that shader. The refused one must
    // neither add blocks nor free those of the first.
    const int blocks = rig.Blocks();

    EXPECT_EQ(rig.Create(5, second), Refused(0));
    EXPECT_EQ(rig.Blocks(), blocks);
    rig.Send(Commands{}.Shader(5));
    // The second declaration would have given XYZ with DIFFUSE, so plain XYZ shows that the first
    // record is still the one found.
    EXPECT_EQ(rig.Shaders().dwCurrentHandle, D3DFVF_XYZ);
}

TEST(VertexShader, RefusesTokensThatDoNotParseAndLeavesNothing) {
    ShaderRig rig;
    const int blocks = rig.Blocks();
    const auto declaration = Declaration({D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3)});
    std::vector<DWORD> unended = kPassPosition;
    // Drops the end token, so a parser that trusts the tokens to end would run past the function's
    // size.
    unended.pop_back();
    // In order: a declaration without its end token, a function without its end token, and a mov
    // that ends before its two parameters.
    const std::pair<std::vector<DWORD>, std::vector<DWORD>> refused[] = {
        {{kStreamHeader, D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3)}, {}},
        {declaration, unended},
        {declaration, {D3DVS_VERSION(1, 1), D3DSIO_MOV, D3DSIO_END}},
    };
    for (const auto& [decl, function] : refused) {
        // The same handle serves for the three attempts. That works only because a refused
        // creation leaves no record that would make the handle taken.
        EXPECT_EQ(rig.Create(3, decl, function), Refused(0));
        EXPECT_EQ(rig.Shaders().pShaderList, nullptr);
        EXPECT_EQ(rig.Blocks(), blocks);
    }
}

// A shader that the engine may run goes to its compiler, and to the host when that compiler gives it up; one
// that writes a texture set beyond the engine's goes straight to the host. Either way the code lies in a
// buffer of its own, and deleting the shaders leaves nothing.
TEST(VertexShader, CompilesForTheEngineWhatItCanRunAndForTheHostTheRest) {
    ShaderRig rig;
    const int blocks = rig.Blocks();
    // Both shaders share this declaration. They differ only in the texture set that they write,
    // which decides where each one runs.
    const sim::VsAssembly declaration = sim::AssembleVertexDeclaration("stream 0\n v0 float3\n v1 float2\n");
    const sim::VsAssembly onEngine = sim::AssembleVertexShader("vs.1.1\n mov oPos, v0\n mov oT0, v1\n");
    const sim::VsAssembly onHost = sim::AssembleVertexShader("vs.1.1\n mov oPos, v0\n mov oT2, v1\n");
    ASSERT_TRUE(declaration && onEngine && onHost);

    ASSERT_EQ(rig.Create(7, declaration.tokens, onEngine.tokens), sim::kDrawn);
    ASSERT_EQ(rig.Create(9, declaration.tokens, onHost.tokens), sim::kDrawn);
    // A new shader goes to the head of the list, so handle 9, created last, comes first and handle
    // 7 follows it.
    const VertexShaderRecord& host = *rig.Shaders().pShaderList;
    const VertexShaderRecord& engine = *host.pNext;
    EXPECT_NE(engine.pCode, nullptr);
    EXPECT_TRUE(engine.IsOnEngine());
    EXPECT_FALSE(engine.bForceHost);
    // For a shader on the engine the code buffer begins with its microcode record, so the program
    // is the same address under another type.
    EXPECT_EQ(GetShaderProgram(&engine), reinterpret_cast<const MicrocodeRecord*>(engine.pCode));

    // The flag is clear for both shaders, so it is not what sent this one to the host. IsOnEngine
    // is what tells them apart.
    EXPECT_FALSE(host.bForceHost);
    EXPECT_FALSE(host.IsOnEngine());
    EXPECT_EQ(GetShaderProgram(&host), nullptr);
    EXPECT_NE(host.pCode, nullptr);
    EXPECT_GT(host.dwCodeSize, 0u);
    EXPECT_NE(host.pfnExecute, nullptr);
    // The register area lies inside the record's own room, moved up to an aligned address. Both
    // checks matter: the address must be aligned, and the area must still end within the room
    // after the move.
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(host.pRegisterArea) % kRegisterAreaAlignment, 0u);
    EXPECT_LE(reinterpret_cast<const BYTE*>(host.pRegisterArea + 1), std::end(host.ajRegisterRoom));
    // The mask leaves out the other flags. The features kept in the record must be those that
    // detection gives for this processor.
    EXPECT_EQ(host.dwFlags & shader_flag::kHostFeatures, ShaderHostFeatures(DetectCpuFeatures()));

    rig.Send(Commands{}.Shader(9));
    EXPECT_EQ(rig.Shaders().pCurrentShader, &host);
    // This shader has code, so the current handle is the shader's own and not a vertex format.
    EXPECT_EQ(rig.Shaders().dwCurrentHandle, 9u);
    // Handle 9 is deleted while it is the current shader.
    rig.Send(Commands{}.DeleteShader(7).DeleteShader(9));
    EXPECT_EQ(rig.Shaders().pShaderList, nullptr);
    EXPECT_EQ(rig.Blocks(), blocks);
}

// Each record of the command is as long as its sizes say: a declaration without code is followed at once by
// the next record. A failing record ends the call at its command; those before it stay.
TEST(VertexShader, TakesTheRecordsOfOneCommandByTheirSizes) {
    ShaderRig rig;
    const auto fixed = Declaration({D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3)});
    const sim::VsAssembly declaration = sim::AssembleVertexDeclaration("stream 0\n v0 float3\n");
    const sim::VsAssembly function = sim::AssembleVertexShader("vs.1.1\n mov oPos, v0\n mov oT2, v0\n");
    ASSERT_TRUE(declaration && function);
    // The command's records give sizes in bytes, not tokens: the fixed declaration of three tokens
    // counts as 12.
    const auto bytes = [](const std::vector<DWORD>& tokens) { return DWORD(tokens.size() * sizeof(DWORD)); };

    // Three records follow one header: handle 3 without code, handle 5 with code, and handle 3
    // again, which is refused because the first record has taken it.
    Commands commands;
    commands.Header(D3DDP2OP_CREATEVERTEXSHADER, 3)
        .Append(D3DHAL_DP2CREATEVERTEXSHADER{3, bytes(fixed), 0})
        .AppendAll(fixed)
        .Append(D3DHAL_DP2CREATEVERTEXSHADER{5, bytes(declaration.tokens), bytes(function.tokens)})
        .AppendAll(declaration.tokens)
        .AppendAll(function.tokens)
        .Append(D3DHAL_DP2CREATEVERTEXSHADER{3, bytes(fixed), 0})
        .AppendAll(fixed);
    // Although the third record fails, the offset is that of the command that holds it, which
    // starts the buffer.
    EXPECT_EQ(rig.Device().Send(commands), Refused(0));

    const VertexShaderRecord* const pHost = rig.Shaders().pShaderList;
    ASSERT_NE(pHost, nullptr);
    EXPECT_EQ(pHost->dwHandle, 5u);
    // An entry point for host code shows that the function was found right behind its declaration,
    // at the place that the sizes give.
    EXPECT_NE(pHost->pfnExecute, nullptr);
    ASSERT_NE(pHost->pNext, nullptr);
    EXPECT_EQ(pHost->pNext->dwHandle, 3u);
    EXPECT_EQ(pHost->pNext->dwFVF, D3DFVF_XYZ);
    EXPECT_EQ(pHost->pNext->pNext, nullptr);
    // The refused third record is not counted.
    EXPECT_EQ(rig.Shaders().dwShaderCount, 2u);
}

// The record, the compiler and the copy of the code are the only allocations; whichever fails, the creation
// fails whole and leaves no block behind.
TEST(VertexShader, LeavesNothingWhenAnAllocationOfItsCreationFails) {
    ShaderRig rig;
    const sim::VsAssembly declaration = sim::AssembleVertexDeclaration("stream 0\n v0 float3\n");
    const sim::VsAssembly function = sim::AssembleVertexShader("vs.1.1\n mov oPos, v0\n mov oT3, v0\n");
    ASSERT_TRUE(declaration && function);
    const int blocks = rig.Blocks();
    int allocations = 0;
    // The creation is repeated with a later allocation failing each time. The first three steps
    // hit the allocations, and once the step lies beyond them nothing fires and the creation must
    // succeed. The returned value tells whether the step was reached.
    ForEachFailingStep([&](int step) {
        rig.failures.FailStep(step);
        const DrawResult result = rig.Create(3, declaration.tokens, function.tokens);
        // Read before the next line switches the failure off. It must be off before the deletion
        // below, so that the injected failure can touch only the creation.
        const bool fired = rig.failures.Fired();
        rig.failures.FailStep(0);

        if (fired) {
            EXPECT_EQ(result, Refused(0));
            EXPECT_EQ(rig.Shaders().pShaderList, nullptr);
        } else {
            EXPECT_EQ(result, sim::kDrawn);
            EXPECT_NE(rig.Shaders().pShaderList, nullptr);
        }
        // Sent after a failed creation as well, where it finds nothing to delete. After a
        // successful one it frees the handle and brings the block count back.
        rig.Send(Commands{}.DeleteShader(3));
        EXPECT_EQ(rig.Blocks(), blocks);
        allocations += fired;
        return fired;
    });
    // A new allocation in the creation path changes this number, and must itself clean up when it
    // fails.
    EXPECT_EQ(allocations, 3);
}

TEST(VertexShader, OffersTheHostCodeTheFeaturesOfTheProcessor) {
    // These are the CPUID feature bits: MMX and SSE in the standard word, 3DNow and its extension
    // in the extended word.
    constexpr std::uint32_t kMmx = 1 << 23, kSse = 1 << 25, k3DNow = 1u << 31, k3DNowPlus = 1 << 30;
    // With the default vendor SSE needs MMX and then replaces it: both bits give kSse alone, and
    // SSE without MMX gives nothing. AuthenticAMD gets no kSse, and k3DNow only when both extended
    // bits are set. A vendor that is not known gets nothing, whatever its bits say.
    const struct {
        sim::ProcessorConfig processor;
        DWORD expected;
    } cases[] = {
        {{.hasCpuid = false}, 0},
        {{.features = kMmx | kSse}, host_feature::kSse},
        {{.features = kMmx}, host_feature::kMmx},
        {{.features = kSse}, 0},
        {{.vendor = "AuthenticAMD", .features = kMmx | kSse}, host_feature::kMmx},
        {{.vendor = "AuthenticAMD", .features = kMmx, .extendedFeatures = k3DNow}, host_feature::kMmx},
        {{.vendor = "AuthenticAMD", .features = kMmx, .extendedFeatures = k3DNow | k3DNowPlus},
         host_feature::kMmx | host_feature::k3DNow},
        {{.vendor = "AnotherMaker", .features = kMmx | kSse}, 0},
    };
    sim::Machine machine;
    for (const auto& c : cases) {
        // The processor is replaced before each detection, so detection has to read it anew. A
        // result kept from the first case would fail later ones.
        machine.processor = c.processor;
        EXPECT_EQ(ShaderHostFeatures(DetectCpuFeatures()), c.expected) << c.processor.vendor;
    }
}

TEST(VertexShader, SetsTheCurrentShaderByHandleAndAsksForAProgramOnlyWhenItChanges) {
    ShaderRig rig;
    const sim::Float4 declared = {1, 2, 3, 4};
    // Built by hand because it carries a constant: D3DVSD_CONST(40, 1) announces one constant for
    // c40, and its four floats must follow directly.
    std::vector<DWORD> declaration = {kStreamHeader, D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3),
                                      D3DVSD_CONST(40, 1)};
    // The floats go in as their bit patterns. Inserting them as values would convert 1.0f to the
    // integer 1.
    declaration.insert(declaration.end(), reinterpret_cast<const DWORD*>(declared.data()),
                       reinterpret_cast<const DWORD*>(declared.data() + 4));
    declaration.push_back(D3DVSD_END());
    ASSERT_EQ(rig.Create(9, declaration), sim::kDrawn);
    Dx8ShaderState& shaders = rig.Shaders();
    DWORD& veDirty = rig.Context().ve.dwVeDirty;

    // Clears the dirty bits first, so that the answer tells whether this one command asked for a
    // program upload.
    const auto set = [&](DWORD handle) {
        veDirty = 0;
        rig.Send(Commands{}.Shader(handle));
        return (veDirty & upload::kProgram) != 0;
    };
    EXPECT_TRUE(set(9));
    EXPECT_EQ(shaders.pCurrentShader, shaders.pShaderList);
    EXPECT_EQ(shaders.dwCurrentHandle, D3DFVF_XYZ);
    EXPECT_EQ(shaders.afConstants[40], declared);
    // Each dirty word covers 32 constants. Constant 40 is 32 + 8, so it is bit 8 of word 1.
    EXPECT_EQ(shaders.adwConstDirty[1], 1u << 8);

    // An even handle is a vertex format itself: it becomes current as it stands and no record is
    // bound.
    EXPECT_TRUE(set(D3DFVF_XYZ | D3DFVF_DIFFUSE));
    EXPECT_EQ(shaders.pCurrentShader, nullptr);
    EXPECT_EQ(shaders.dwCurrentHandle, D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // The same format again changes nothing, so no upload is asked for.
    EXPECT_FALSE(set(D3DFVF_XYZ | D3DFVF_DIFFUSE));

    // An odd handle that names no shader binds none and leaves the format as it was.
    set(9);
    // The answer is true because the shader bound just before is dropped.
    EXPECT_TRUE(set(11));
    EXPECT_EQ(shaders.pCurrentShader, nullptr);
    EXPECT_EQ(shaders.dwCurrentHandle, D3DFVF_XYZ);

    set(9);
    set(0);
    // Zero also unbinds the shader but is not taken as a format: the one given by shader 9 stays.
    EXPECT_EQ(shaders.pCurrentShader, nullptr);
    EXPECT_EQ(shaders.dwCurrentHandle, D3DFVF_XYZ);
}

// The constants are c0 to c95, with three dirty words for them. A range that does not fit must
// write nothing, not even the part that would fit.
TEST(VertexShader, TakesConstantsOnlyWhenTheWholeRangeFits) {
    ShaderRig rig;
    Dx8ShaderState& shaders = rig.Shaders();
    const sim::Float4 a = {1, 2, 3, 4}, b = {5, 6, 7, 8};

    rig.Send(Commands{}.ShaderConstants(95, {a}));
    EXPECT_EQ(shaders.afConstants[95], a);
    // Constant 95 is 64 + 31, the last bit of the last word.
    EXPECT_EQ(shaders.adwConstDirty[2], 1u << 31);

    // Each range holds two constants. From 95 it ends one too far, and from 96 it starts outside.
    // The last two wrap in 32 bits: 0xFFFFFFFF + 2 is 1 and 0xFFFFFFFE + 2 is 0, so a check of the
    // sum alone would let them through.
    for (const DWORD first : {95u, 96u, 0xFFFFFFFFu, 0xFFFFFFFEu}) {
        SCOPED_TRACE(first);
        std::ranges::fill(shaders.adwConstDirty, 0);
        rig.Send(Commands{}.ShaderConstants(first, {b, b}));
        EXPECT_EQ(shaders.afConstants[95], a);
        // A range that wrapped around from 0xFFFFFFFF would put its second constant here.
        EXPECT_EQ(shaders.afConstants[0], (sim::Float4{}));
        EXPECT_EQ(std::ranges::count(shaders.adwConstDirty, 0), 3);
    }

    rig.Send(Commands{}.ShaderConstants(0, {b, a}));
    EXPECT_EQ(shaders.adwConstDirty[0], 0x3u);
    EXPECT_EQ(shaders.afConstants[1], a);
}

// Constants set before a shader exists are still to be copied for it.
TEST(VertexShader, LeavesTheConstantsDirtyWhenItCreatesAShader) {
    ShaderRig rig;
    rig.Send(Commands{}.ShaderConstants(33, {{1, 1, 1, 1}}));
    rig.Send(Commands{}.CreateShader(3, Declaration({D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3)})));
    // Constant 33 is 32 + 1, so bit 1 of word 1 must survive the creation.
    EXPECT_EQ(rig.Shaders().adwConstDirty[1], 0x2u);
}

TEST(VertexShader, ForgetsADeletedShaderAndFreesEveryShaderWithItsContext) {
    ShaderRig rig;
    // The first count is taken after a renewal because the last one is too. Both then describe a
    // context that has just been made.
    rig.RenewDevice();
    const int withoutShaders = rig.Blocks();
    for (const DWORD handle : {1u, 3u, 5u})
        rig.Send(
            Commands{}.CreateShader(handle, Declaration({D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3)})));
    // Shader 3 is deleted while current, so the pointer to it must go as well. Handle 13 names no
    // shader and its deletion is passed over.
    rig.Send(Commands{}.Shader(3).DeleteShader(3).DeleteShader(13));
    Dx8ShaderState& shaders = rig.Shaders();
    EXPECT_EQ(shaders.pCurrentShader, nullptr);
    ASSERT_NE(shaders.pShaderList, nullptr);
    // The list runs from the newest: 5, 3, 1. Deleting 3 takes out the middle, and 5 must then
    // lead straight to 1.
    EXPECT_EQ(shaders.pShaderList->dwHandle, 5u);
    ASSERT_NE(shaders.pShaderList->pNext, nullptr);
    EXPECT_EQ(shaders.pShaderList->pNext->dwHandle, 1u);
    EXPECT_EQ(shaders.pShaderList->pNext->pNext, nullptr);
    // Three shaders were created, and the deletion does not lower the count.
    EXPECT_EQ(shaders.dwShaderCount, 3u);

    // The next set finds no record, and keeps the format that the deleted shader gave.
    rig.Send(Commands{}.Shader(3));
    EXPECT_EQ(shaders.pCurrentShader, nullptr);

    // Shaders 1 and 5 still exist here, so it is the end of their context that must free them.
    rig.RenewDevice();
    EXPECT_EQ(rig.Blocks(), withoutShaders);
}

// What the host code was given, the last time it ran.
struct ExecuteCall {
    const void* pvInput;
    void* pvOutput;
    ULONG cVertices;
    Vector4 constant;
};
// A global, because the host code is called through a plain function pointer that can carry no
// state of the test.
ExecuteCall g_lastExecute;

// Takes the place of compiled code in pfnExecute. It writes no output, and it copies constant 70
// during the call, which shows that the constants are in the register area before the code runs.
void NoteExecute(const VertexShaderRecord& shader, const void* pvInput, void* pvOutput, ULONG cVertices) {
    g_lastExecute = {pvInput, pvOutput, cVertices, shader.pRegisterArea->aConstant[70]};
}

TEST(VertexShader, RunsTheHostCodeOverTheStreamWithTheConstantsThatWereSet) {
    ShaderRig rig;
    Dx8ShaderState& shaders = rig.Shaders();
    // The record is made by hand and never enters the shader list. make_unique value-initializes
    // it, so only the fields that this path needs are set below.
    auto shader = std::make_unique<VertexShaderRecord>();
    shader->dwStreamCount = 1;
    shader->Streams[0].dwVertexDwords = 4;
    shader->pfnExecute = NoteExecute;
    ShaderRegisterArea area{};
    shader->pRegisterArea = &area;

    std::array<BYTE, 64> output{};
    // No shader is current yet, so there is nothing to run.
    EXPECT_FALSE(ExecuteVertexShader(rig.Context(), output.data(), 0, 1));
    shaders.pCurrentShader = shader.get();
    EXPECT_FALSE(ExecuteVertexShader(rig.Context(), output.data(), 0, 1));  // no stream

    const std::array<ScreenVertex, 3> vertices{};
    rig.Send(Commands{}.UserStream(sizeof(ScreenVertex)).ShaderConstants(70, {{1, 2, 3, 4}}),
             {D3DFVF_TLVERTEX, vertices});
    g_lastExecute = {};
    ASSERT_TRUE(ExecuteVertexShader(rig.Context(), output.data(), 1, 2));
    // The run starts at vertex 1, so the input pointer lies one stride into the stream, while the
    // output starts at the beginning of its buffer.
    EXPECT_EQ(g_lastExecute.pvInput, ResolveStream(rig.Context())->pData + sizeof(ScreenVertex));
    EXPECT_EQ(g_lastExecute.pvOutput, output.data());
    EXPECT_EQ(g_lastExecute.cVertices, 2u);
    EXPECT_EQ(g_lastExecute.constant, (Vector4{1, 2, 3, 4}));
    // Constant 70 is 64 + 6, bit 6 of word 2. The run on the host takes the constant but leaves it
    // marked dirty.
    EXPECT_EQ(shaders.adwConstDirty[2], 1u << 6);

    // The last vertex would end beyond the call's three.
    g_lastExecute = {};
    // Vertices 2 and 3 are asked for, and the stream has 0 to 2. The count of zero below shows
    // that the code was not called at all.
    EXPECT_FALSE(ExecuteVertexShader(rig.Context(), output.data(), 2, 2));
    EXPECT_EQ(g_lastExecute.cVertices, 0u);
    // The record dies before the rig does, so the context must not keep a pointer to it.
    shaders.pCurrentShader = nullptr;
}

// The whole road of a shader that runs on the host: created from its tokens, made current with the constants
// that its declaration gives, given more constants, and run over a vertex buffer. Each vertex must come out
// as the reference interpreter computes it, and nothing past the vertices asked for may be written.
TEST(VertexShader, RunsACompiledShaderOnTheHostAsTheReferenceDoes) {
    ShaderRig rig;
    // Writing oT2 puts the shader on the host. The instructions also try a swizzle, a negated
    // source, a single repeated component and a partial write mask.
    const sim::VsAssembly function = sim::AssembleVertexShader(
        "vs.1.1\n"
        "def c8, 0.5, -1, 2, 0.25\n"
        "m4x4 oPos, v0, c0\n"
        "mul r0, v1.xyyy, c4\n"
        "add oT2, r0, c8\n"
        "dp3 r1.x, v0, c5\n"
        "mad oD0, r1.x, c6, c8.w\n"
        "mov oT0.xy, -v1\n");
    ASSERT_TRUE(function) << function.error;
    // The def of c8 is not part of the function's tokens here. Its value is handed to the
    // declaration, which loads it when the shader is made current.
    const sim::VsAssembly declaration =
        sim::AssembleVertexDeclaration("stream 0\n v0 float3\n v1 float2\n", function.constants);
    ASSERT_TRUE(declaration) << declaration.error;

    constexpr ULONG kVertexFloats = 5, kVertices = 4;
    std::vector<float> contents;
    for (ULONG i = 0; i < kVertices; ++i) {
        const float f = static_cast<float>(i);
        // Vertex 1, for example, is position (2, 1, 0.5) and coordinates (1.25, -1).
        contents.insert(contents.end(), {1 + f, 2 - f, 0.5f * f, 0.25f + f, -f});
    }
    sim::D3DBuffer buffer{rig.Direct3D(), {D3DFVF_XYZ | D3DFVF_TEX1}, contents};
    // These are c0 to c6: the matrix, the scale c4, the vector c5 and the colour c6. They stop
    // short of c8, so the declared constant is not overwritten.
    const std::vector<sim::Float4> constants = {
        {1, 0, 0, 0.5f},  {0, 2, 0, -1}, {0.5f, 0, 1, 0},          {0, 0, 0, 1},
        {3, -2, 0.5f, 1}, {1, 1, 1, 0},  {0.1f, 0.2f, 0.3f, 0.4f},
    };
    ASSERT_EQ(rig.Create(5, declaration.tokens, function.tokens), sim::kDrawn);
    rig.Send(
        Commands{}.Shader(5).ShaderConstants(0, constants).Stream(buffer, kVertexFloats * sizeof(float)));
    const VertexShaderRecord& shader = *rig.Shaders().pCurrentShader;
    ASSERT_FALSE(shader.IsOnEngine());

    constexpr ULONG kFirst = 1, kCount = 3;
    constexpr float kUntouched = -12345.0f;
    // Room for one vertex more than is asked for. The marker value in it shows any write past the
    // end.
    std::vector<float> output(shader.dwVertexDwords * (kCount + 1), kUntouched);
    ASSERT_TRUE(ExecuteVertexShader(rig.Context(), output.data(), kFirst, kCount));

    VsMachine reference;
    // The reference gets the same constants in the same order as the context: those set by
    // command, and then c8 from the declaration.
    std::ranges::copy(constants, reference.c.begin());
    LoadDeclaredConstants(declaration.tokens, reference);
    for (ULONG i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        // The input of output vertex i is stream vertex kFirst + i. For i = 0 these are floats 5
        // to 9.
        const auto vertex =
            std::as_bytes(std::span{contents}.subspan((kFirst + i) * kVertexFloats, kVertexFloats));
        const std::span<const BYTE> streams[] = {
            {reinterpret_cast<const BYTE*>(vertex.data()), vertex.size()}};
        LoadDeclaredInputs(declaration.tokens, streams, reference);
        ASSERT_EQ(RunVertexShader(function.tokens, reference), "");

        const float* const pOut = &output[i * shader.dwVertexDwords];
        // An output slot is four floats wide, so component k of a slot lies at 4 * slot + k within
        // the vertex. Only the components that the shader writes are compared, hence two for oT0.
        const auto expect = [&](ULONG slot, const VsVector& expected, ULONG cComponents) {
            for (ULONG k = 0; k < cComponents; ++k)
                EXPECT_NEAR(pOut[4 * slot + k], expected[k], 1e-5) << "slot " << slot << " component " << k;
        };
        expect(output_slot::kPosition, reference.oPos, 4);
        expect(output_slot::kDiffuse, reference.oD[0], 4);
        expect(output_slot::kTexture0, reference.oT[0], 2);
        expect(output_slot::kTexture0 + 2, reference.oT[2], 4);
    }
    EXPECT_TRUE(std::ranges::all_of(output.begin() + kCount * shader.dwVertexDwords, output.end(),
                                    [&](float f) { return f == kUntouched; }));

    // A constant set later reaches the code at its next run.
    rig.Send(Commands{}.ShaderConstants(6, {{1, 1, 1, 1}}));
    ASSERT_TRUE(ExecuteVertexShader(rig.Context(), output.data(), kFirst, 1));
    const float* const pFirst = contents.data() + kFirst * kVertexFloats;
    // The expected red is worked out by hand, since the reference still holds the old c6. For
    // vertex 1 the dot product with (1, 1, 1) is 3.5, and with the new factor of 1 and the 0.25 of
    // c8.w the result is 3.75.
    const float dot = pFirst[0] * constants[5][0] + pFirst[1] * constants[5][1] + pFirst[2] * constants[5][2];
    EXPECT_NEAR(output[4 * output_slot::kDiffuse], dot + 0.25f, 1e-5);
}

// The code steps from the first vertex by the vertex that it declares. Where the stream's stride is shorter,
// a run must still end inside the buffer, which here holds exactly what the runtime asked for. The shader
// writes a texture set beyond the engine's, so that the host runs it.
TEST(VertexShader, RunsNoFurtherThanTheStreamWhenItsStrideIsShorterThanTheDeclaredVertex) {
    ShaderRig rig;
    const sim::VsAssembly function = sim::AssembleVertexShader("vs.1.1\n add oPos, v0, v1\n mov oT2, v0\n");
    const sim::VsAssembly declaration = sim::AssembleVertexDeclaration("stream 0\n v0 float3\n v1 float3\n");
    ASSERT_TRUE(function && declaration);
    const std::vector<float> contents(12, 1.0f);  // four vertices of 12 bytes, or two of the shader's 24
    sim::D3DBuffer buffer{rig.Direct3D(), {D3DFVF_XYZ, DDSCAPS_VIDEOMEMORY}, contents};
    // The test depends on the buffer lying in the runtime's memory, where its size is exactly the
    // 48 bytes of its contents.
    ASSERT_FALSE(buffer.IsInDriverMemory());
    ASSERT_EQ(rig.Create(5, declaration.tokens, function.tokens), sim::kDrawn);
    rig.Send(Commands{}.Shader(5).Stream(buffer, 3 * sizeof(float)));

    std::vector<float> output(4 * rig.Shaders().pCurrentShader->dwVertexDwords);
    // Two vertices of 24 bytes from offset 0 end exactly at byte 48.
    EXPECT_TRUE(ExecuteVertexShader(rig.Context(), output.data(), 0, 2));
    EXPECT_EQ(output[0], 2.0f);
    // The start follows the stride: vertex 2 is at byte 24, and its 24 bytes again end at 48.
    EXPECT_TRUE(ExecuteVertexShader(rig.Context(), output.data(), 2, 1));
    // The refused runs would end at byte 72 from vertex 0, and at byte 60 from vertex 1 (12 + 48)
    // and from vertex 3 (36 + 24). By the stride alone these vertices would be within the buffer.
    EXPECT_FALSE(ExecuteVertexShader(rig.Context(), output.data(), 0, 3));
    EXPECT_FALSE(ExecuteVertexShader(rig.Context(), output.data(), 1, 2));
    EXPECT_FALSE(ExecuteVertexShader(rig.Context(), output.data(), 3, 1));
}

// The two buffers hold 48 bytes of vertices and 12 bytes of indices. As members they are built
// after the base, whose Direct3D object they need, and destroyed before it.
struct StreamRig : ShaderRig {
    StreamRig()
        : own{Direct3D(), {D3DFVF_XYZ}, std::vector<float>(12, 1.0f)},
          runtime{Direct3D(), sim::kIndexBuffer, std::vector<WORD>(6, 2)} {}

    sim::D3DBuffer own;      // in the driver's memory
    sim::D3DBuffer runtime;  // in the runtime's
};

TEST(StreamBinding, LeadsToTheBytesOfItsBufferWhereverThatLies) {
    StreamRig rig;
    ASSERT_TRUE(rig.own.IsInDriverMemory());
    ASSERT_FALSE(rig.runtime.IsInDriverMemory());
    const D3DBufferRecord& record = *OwnBufferOf(rig.own);

    rig.Send(Commands{}.Stream(rig.own, 12).Indices(rig.runtime, 2));
    const std::optional<BufferView> stream = ResolveStream(rig.Context());
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->pData, record.pData);
    EXPECT_EQ(stream->dwChipAddr, record.dwChipAddr);
    // The size is that of the whole buffer, 12 floats of 4 bytes, while the stride is the one that
    // the command gave.
    EXPECT_EQ(stream->cbSize, 48u);
    EXPECT_EQ(stream->dwStride, 12u);

    const std::optional<BufferView> indices = ResolveIndices(rig.Context());
    ASSERT_TRUE(indices);
    EXPECT_EQ(indices->pData, reinterpret_cast<const BYTE*>(rig.runtime.lpGbl->fpVidMem));
    // Bytes in the runtime's memory have no chip address, so a caller has to read them through
    // pData.
    EXPECT_EQ(indices->dwChipAddr, 0u);
    EXPECT_EQ(indices->cbSize, 12u);
    EXPECT_EQ(indices->dwStride, 2u);

    // Only stream 0 exists.
    rig.Send(Commands{}.Stream(rig.runtime, 4, 1));
    // The command names stream 1 and must not replace the binding of stream 0.
    EXPECT_EQ(ResolveStream(rig.Context())->pData, record.pData);
}

TEST(StreamBinding, LeadsNowhereWithoutARecordOrItsData) {
    StreamRig rig;
    constexpr DWORD kUnknown = 999;
    // Both bindings are first set to a real buffer. Finding nothing afterwards then shows that the
    // given commands took them away.
    const auto unbound = [&](const Commands& commands) {
        rig.Send(Commands{}.Stream(rig.own, 12).Indices(rig.own, 2));
        rig.Send(commands);
        return !ResolveStream(rig.Context()) && !ResolveIndices(rig.Context());
    };
    EXPECT_TRUE(unbound(Commands{}.Stream(0, 12).Indices(0, 2)));
    // No surface record exists for this handle, and the older binding must not stay in its place.
    EXPECT_TRUE(unbound(Commands{}.Stream(kUnknown, 12).Indices(kUnknown, 2)));

    // The user stream has the call's vertices, and none in a call that brings none.
    const std::array<ScreenVertex, 3> vertices{};
    rig.Send(Commands{}.UserStream(sizeof(ScreenVertex)), {D3DFVF_TLVERTEX, vertices});
    const std::optional<BufferView> user = ResolveStream(rig.Context());
    ASSERT_TRUE(user);
    EXPECT_EQ(user->dwChipAddr, 0u);
    EXPECT_EQ(user->cbSize, sizeof vertices);
    // The vertices belonged to the earlier call. This one brings none, so the stream must not lead
    // to the old memory. No view and an empty view are both accepted.
    rig.Send(Commands{});
    const std::optional<BufferView> none = ResolveStream(rig.Context());
    EXPECT_TRUE(!none || none->cbSize == 0);
}

TEST(StreamBinding, IsClearedWhenItsBufferGoes) {
    ShaderRig rig;
    // Optionals, so that the buffers can be destroyed in the middle of the test while the rig
    // lives on.
    std::optional<sim::D3DBuffer> own{std::in_place, rig.Direct3D(), sim::BufferRequest{D3DFVF_XYZ}, 48};
    std::optional<sim::D3DBuffer> runtime{std::in_place, rig.Direct3D(), sim::kIndexBuffer, 12};
    // Kept now, because the buffer object cannot be asked once it is gone.
    const DWORD ownHandle = own->Handle();
    rig.Send(Commands{}.Stream(*own, 12).Indices(*runtime, 2));
    own.reset();
    runtime.reset();

    const Dx8ShaderState& shaders = rig.Shaders();
    EXPECT_EQ(shaders.stream.pSurface, nullptr);
    EXPECT_EQ(shaders.indices.pSurface, nullptr);
    const D3DSurfaceRecord* const pRecord = rig.Context().FindSurface(ownHandle);
    // The surface record outlives its buffer and is still found by handle, but both of its
    // pointers to the buffer must be cleared.
    ASSERT_NE(pRecord, nullptr);
    EXPECT_EQ(pRecord->pBufferPrivate, nullptr);
    EXPECT_EQ(pRecord->fpBuffer, nullptr);

    // A copy between buffers that are gone is skipped.
    rig.Send(Commands{}.BufferBlt(ownHandle, 0, ownHandle, {0, 4}));
}

TEST(StreamBinding, IsClearedWithTheTableOfItsDirectDrawLocal) {
    StreamRig rig;
    rig.Send(Commands{}.Stream(rig.own, 12).Indices(rig.runtime, 2));
    // The buffers themselves still exist here. The bindings point at records in the local's table,
    // so they must be cleared when the table goes, or they would dangle.
    rig.DirectDraw().DestroyLocal();
    EXPECT_EQ(rig.Shaders().stream.pSurface, nullptr);
    EXPECT_EQ(rig.Shaders().indices.pSurface, nullptr);
    EXPECT_FALSE(ResolveStream(rig.Context()));
}

}  // namespace
