// State blocks: what a block records, that executing it equals setting its states directly, its table, and
// what becomes of the recording when blocks are begun, ended and deleted out of turn.
#include "d3d/state_blocks.h"

#include <bit>
#include <functional>
#include <set>
#include <tuple>
#include <vector>

#include "d3d/context.h"
#include "sim/runtime/vs_assembler.h"
#include "tests/support/d3d_rig.h"
#include "tests/support/random.h"
#include "vertex_engine/shader_record.h"

namespace {

using sim::Commands;

constexpr DWORD kBlock = 5;
// Both handles lie in the table's first chunk, so tests that use them do not make the table grow.
constexpr DWORD kOtherBlock = 9;

// The kind of block is given at the begin alone; the end names just the handle. The result is one
// buffer, so a caller can append more commands that run after the recording has ended.
Commands Recorded(const Commands& states, DWORD type = D3DSBT_ALL, DWORD block = kBlock) {
    return Commands{}
        .StateSet(D3DHAL_STATESETBEGIN, block, type)
        .AppendAll(states.Bytes())
        .StateSet(D3DHAL_STATESETEND, block);
}

Commands Executed(DWORD block = kBlock) {
    return Commands{}.StateSet(D3DHAL_STATESETEXECUTE, block);
}

template <typename T>
std::vector<BYTE> BytesOf(const T& value) {
    // Copies the object representation, padding included. Comparing these bytes is stricter than
    // comparing floats: 0.0f and -0.0f differ, while two NaNs with the same bits are equal.
    const auto* const bytes = reinterpret_cast<const BYTE*>(&value);
    return {bytes, bytes + sizeof value};
}

// What the state setters keep in a context, compared bit for bit.
struct ContextImages {
    std::vector<BYTE> renderStates;
    std::vector<BYTE> stageStates;
    std::vector<BYTE> transforms;
    std::vector<BYTE> registers;
    std::vector<BYTE> lights;
    std::vector<BYTE> activeLights;
    std::vector<BYTE> vertexEngine;
    std::vector<DWORD> shaders;  // constants, current handle, and the stream and index bindings

    // Compares member by member, so a field added above takes part without further work, provided
    // that ImagesOf fills it.
    bool operator==(const ContextImages&) const = default;
};

ContextImages ImagesOf(const D3DContext& ctx) {
    // The initializers follow the order of the fields. Lights and shaders start empty here and are
    // filled below, since they need a walk over their elements.
    ContextImages images{BytesOf(ctx.rs.afRenderState),
                         BytesOf(ctx.stages.adwTSS),
                         BytesOf(ctx.transforms),
                         BytesOf(ctx.hw),
                         {},
                         BytesOf(ctx.lights.adwActiveLight),
                         BytesOf(ctx.ve),
                         {}};
    const Dx8ShaderState& shaders = ctx.shaders;
    for (const Vector4& constant : shaders.afConstants)
        for (const float value : constant) images.shaders.push_back(std::bit_cast<DWORD>(value));
    // A surface's address may differ from one machine to the next, so only whether one is bound
    // goes into the image. Handles and strides are compared as they are.
    images.shaders.insert(images.shaders.end(),
                          {shaders.dwCurrentHandle, shaders.stream.dwHandle, shaders.stream.dwStride,
                           shaders.stream.pSurface != nullptr, shaders.indices.dwHandle,
                           shaders.indices.dwStride, shaders.indices.pSurface != nullptr});
    // Goes over the capacity and not just the lights that were created, so a stray write to
    // another slot shows up as well. Of each record only the enable flag and the light's data are
    // taken.
    for (DWORD i = 0; i < ctx.lights.dwLightCapacity; ++i) {
        const D3DLightRecord& light = ctx.lights.pLights[i];
        images.lights.push_back(light.bEnabled);
        const std::vector<BYTE> data = BytesOf(light.Light);
        images.lights.insert(images.lights.end(), data.begin(), data.end());
    }
    return images;
}

// One state and the values that RandomStates may pick for it.
struct StateChoice {
    DWORD state;
    std::vector<DWORD> values;
};

// States that a block of every kind but its own replays, with values that the setters take.
const std::vector<StateChoice> kRenderStates = {
    {D3DRENDERSTATE_ZENABLE, {FALSE, TRUE}},
    {D3DRENDERSTATE_FILLMODE, {D3DFILL_WIREFRAME, D3DFILL_SOLID}},
    {D3DRENDERSTATE_ZWRITEENABLE, {FALSE, TRUE}},
    {D3DRENDERSTATE_ALPHATESTENABLE, {FALSE, TRUE}},
    {D3DRENDERSTATE_SRCBLEND, {D3DBLEND_ONE, D3DBLEND_SRCALPHA, D3DBLEND_DESTCOLOR}},
    {D3DRENDERSTATE_DESTBLEND, {D3DBLEND_ZERO, D3DBLEND_INVSRCALPHA, D3DBLEND_ONE}},
    {D3DRENDERSTATE_ZFUNC, {D3DCMP_LESS, D3DCMP_GREATEREQUAL, D3DCMP_ALWAYS}},
    {D3DRENDERSTATE_ALPHAREF, {0, 0x40, 0xC0}},
    {D3DRENDERSTATE_ALPHAFUNC, {D3DCMP_GREATER, D3DCMP_ALWAYS}},
    {D3DRENDERSTATE_DITHERENABLE, {FALSE, TRUE}},
    {D3DRENDERSTATE_ALPHABLENDENABLE, {FALSE, TRUE}},
    {D3DRENDERSTATE_STENCILENABLE, {FALSE, TRUE}},
    {D3DRENDERSTATE_STENCILREF, {0, 1, 0x81}},
    {D3DRENDERSTATE_STENCILPASS, {D3DSTENCILOP_KEEP, D3DSTENCILOP_INCR}},
    {D3DRENDERSTATE_TEXTUREFACTOR, {0xFFFFFFFF, 0x80402010}},
    {D3DRENDERSTATE_WRAP0, {0, D3DWRAP_U}},
    {D3DRENDERSTATE_SHADEMODE, {D3DSHADE_FLAT, D3DSHADE_GOURAUD}},
    {D3DRENDERSTATE_CULLMODE, {D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW}},
    {D3DRENDERSTATE_FOGENABLE, {FALSE, TRUE}},
    {D3DRENDERSTATE_FOGCOLOR, {0x3060C0, 0xFFFFFF}},
    {D3DRENDERSTATE_SPECULARENABLE, {FALSE, TRUE}},
    {D3DRENDERSTATE_LIGHTING, {FALSE, TRUE}},
    {D3DRENDERSTATE_AMBIENT, {0, 0x204080}},
    {D3DRENDERSTATE_COLORVERTEX, {FALSE, TRUE}},
    {D3DRENDERSTATE_NORMALIZENORMALS, {FALSE, TRUE}},
    {D3DRENDERSTATE_CLIPPLANEENABLE, {0, 0x3}},
    {D3DRENDERSTATE_FOGSTART, {FloatBitsOf(0), FloatBitsOf(0.25f)}},
    {D3DRS_POINTSIZE, {FloatBitsOf(1), FloatBitsOf(4)}},
};

// RandomStates uses these on stages 0 and 1. Their numbers must stay below 64, because the key
// that tells stages apart there is stage * 64 + state.
const std::vector<StateChoice> kStageStates = {
    {D3DTSS_COLOROP, {D3DTOP_SELECTARG1, D3DTOP_MODULATE, D3DTOP_ADD}},
    {D3DTSS_COLORARG1, {D3DTA_TEXTURE, D3DTA_DIFFUSE}},
    {D3DTSS_ALPHAOP, {D3DTOP_SELECTARG2, D3DTOP_MODULATE}},
    {D3DTSS_ALPHAARG2, {D3DTA_CURRENT, D3DTA_TFACTOR}},
    {D3DTSS_ADDRESSU, {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP}},
    {D3DTSS_MAGFILTER, {D3DTFG_POINT, D3DTFG_LINEAR}},
    {D3DTSS_TEXCOORDINDEX, {0, 1}},
    {D3DTSS_TEXTURETRANSFORMFLAGS, {0, 2}},
};

// RunStates creates lights 0 to 2 before it sends the states, and RandomStates picks its light
// indices from the same range.
constexpr DWORD kLights = 3;

D3DLIGHT7 LightOfType(DWORD type, D3DCOLORVALUE diffuse = {1, 1, 1, 1}) {
    // Fields not set below stay zero, which gives repeatable bytes for the comparisons bit for
    // bit.
    D3DLIGHT7 light{};
    light.dltType = type;
    light.dcvDiffuse = diffuse;
    light.dvDirection = {0, 0, 1};
    light.dvRange = 100;
    return light;
}

D3DLIGHT7 RandomLight(Random& random) {
    // Values are quarters between 0 and 1, which a float holds exactly, so both machines are given
    // the same bits.
    D3DLIGHT7 light = LightOfType(D3DLIGHT_DIRECTIONAL, {random.Between(0, 4) / 4.0f, 0.5f, 1, 1});
    light.dcvSpecular = {1, random.Between(0, 4) / 4.0f, 0, 1};
    light.dvDirection.y = random.Between(-2, 2) / 4.0f;
    return light;
}

D3DMATRIX RandomMatrix(Random& random) {
    D3DMATRIX matrix = sim::kIdentity;
    // The scale runs from 0.5 to 2 and is never zero. With the rest of the identity and one
    // translation entry, the determinant equals this scale, so the matrix can always be inverted.
    matrix.m[0][0] = random.Between(1, 4) / 2.0f;
    matrix.m[3][1] = random.Between(-4, 4);
    return matrix;
}

// Each state at most once, in a random order, as an application might set them between begin and end.
// NOLINTNEXTLINE(readability-function-size): one case for each kind of state, read best side by side
Commands RandomStates(Random& random) {
    // Each item holds copies of what it will send, and nothing is written to a command buffer
    // until the loop is done.
    std::vector<std::function<void(Commands&)>> items;
    std::set<std::pair<int, DWORD>> taken;
    // True the first time that a kind and its key are seen. The kind keeps keys of different sorts
    // apart: clip plane 1 is {6, 1} and light 1 is {7, 1}.
    const auto once = [&](int kind, DWORD what) { return taken.insert({kind, what}).second; };
    // This counts tries, not states: a repeated pick adds nothing. The first try always finds the
    // set empty, so the result has at least one state.
    for (int count = random.Between(1, 24); count > 0; --count) {
        // Eleven equally likely numbers: render states and the DirectX 8 group have two each, and
        // 8 has no case of its own, so it reaches the lights in the default branch.
        switch (random.Between(0, 10)) {
            case 0:
            case 1: {
                const StateChoice& choice = random.Pick(kRenderStates);
                const DWORD value = random.Pick(choice.values);
                if (once(0, choice.state))
                    items.push_back([=](Commands& c) { c.State(choice.state, value); });
                break;
            }
            case 2: {
                const StateChoice& choice = random.Pick(kStageStates);
                const int stage = random.Between(0, 1);
                const DWORD value = random.Pick(choice.values);
                // Stage 1 adds 64 to the key, so the same state may be set once on each stage:
                // D3DTSS_COLOROP, which is 1, gives key 1 on stage 0 and 65 on stage 1.
                if (once(1, stage * 64 + choice.state))
                    items.push_back([=](Commands& c) { c.StageState(stage, choice.state, value); });
                break;
            }
            case 3: {
                const LONG left = random.Between(0, 8);
                // The right edge is 8 to 24 beyond the left, and the top is at most 8 against a
                // bottom of 30, so the area is never empty. The largest right edge is 8 + 24 = 32.
                const RECTL area{left, random.Between(0, 8), left + random.Between(8, 24), 30};
                if (once(2, 0)) items.push_back([=](Commands& c) { c.Viewport(area); });
                break;
            }
            case 4: {
                // At most 0.5, so the near end of the range always stays below the far end of 1.
                const float minZ = random.Between(0, 2) / 4.0f;
                if (once(3, 0)) items.push_back([=](Commands& c) { c.ZRange(minZ, 1); });
                break;
            }
            case 5: {
                D3DMATERIAL7 material{};
                material.diffuse = {random.Between(0, 4) / 4.0f, 1, 0.5f, 1};
                material.power = random.Between(0, 2);
                if (once(4, 0)) items.push_back([=](Commands& c) { c.Material(material); });
                break;
            }
            case 6: {
                const DWORD type = random.OneOf<DWORD>({D3DTRANSFORMSTATE_WORLD, D3DTRANSFORMSTATE_VIEW,
                                                        D3DTRANSFORMSTATE_PROJECTION,
                                                        D3DTRANSFORMSTATE_TEXTURE0, D3DTS_WORLDMATRIX(2)});
                const D3DMATRIX matrix = RandomMatrix(random);
                // The transform's type is the key, so a world matrix and a view matrix can both be
                // set, but no type twice.
                if (once(5, type)) items.push_back([=](Commands& c) { c.Transform(type, matrix); });
                break;
            }
            case 7: {
                const DWORD index = random.Between(0, kUserClipPlanes - 1);
                // The division by 1.0f turns the random integer into a float, since a braced list
                // does not allow the narrowing from int.
                const sim::Float4 plane{1, random.Between(-2, 2) / 2.0f, 0, random.Between(0, 8) / 1.0f};
                if (once(6, index)) items.push_back([=](Commands& c) { c.ClipPlane(index, plane); });
                break;
            }
            case 9:
            case 10: {
                // What DirectX 8 adds: shader constants, the shader (as a vertex format, which needs no
                // shader record), and the bindings, to buffers that need not exist.
                const int what = random.Between(0, 3);
                // Two registers are set from here on, so the first may be at most the last but
                // one.
                const DWORD first = random.Between(0, kShaderConstants - 2);
                // The shader, the stream and the indices use keys 1 to 3, and constants use 4 plus
                // their first register, so register 1 has key 5 and does not collide with the
                // shader's 1.
                if (!once(8, what == 0 ? 4 + first : what)) break;
                if (what == 0) {
                    const std::vector<sim::Float4> values{{random.Between(-4, 4) / 2.0f, 1, 2, 3},
                                                          {4, 5, random.Between(0, 8) / 8.0f, 7}};
                    items.push_back([=](Commands& c) { c.ShaderConstants(first, values); });
                } else if (what == 1) {
                    const DWORD fvf = random.OneOf<DWORD>(
                        {D3DFVF_XYZ, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1});
                    items.push_back([=](Commands& c) { c.Shader(fvf); });
                } else if (what == 2) {
                    // Strides are whole DWORDs from 12 to 36 bytes.
                    const DWORD handle = random.Between(40, 44), stride = 4 * random.Between(3, 9);
                    items.push_back([=](Commands& c) { c.Stream(handle, stride); });
                } else {
                    // A stride of 2 or 4 bytes stands for 16-bit or 32-bit indices.
                    const DWORD handle = random.Between(40, 44), stride = random.OneOf<DWORD>({2, 4});
                    items.push_back([=](Commands& c) { c.Indices(handle, stride); });
                }
                break;
            }
            default: {
                const DWORD index = random.Between(0, kLights - 1);
                const D3DLIGHT7 light = RandomLight(random);
                const bool enable = random.OneIn(2);
                // A light's data and its enable flag form one item, so they always go out together
                // and in this order.
                if (once(7, index)) {
                    items.push_back(
                        [=](Commands& c) { c.LightData(index, light).EnableLight(index, enable); });
                }
            }
        }
    }
    Commands commands;
    // The order of the items is the order of the picks. The caller sends one and the same buffer
    // to both machines, so the order is equal on both.
    for (const auto& item : items) item(commands);
    return commands;
}

// A machine whose context has had lights made and then some states. It has the chip taken from it before
// it draws, so that it sends everything again.
struct Outcome {
    ContextImages images;
    // The chip's register writes for the last draw alone, with fence values set to zero.
    std::vector<sim::RegisterWrite> registers;
    sim::Bitmap pixels;
};

// Sends the states either directly or through a recorded and executed block, and returns what the
// context, the chip and the target then hold. Everything returned is a copy, because the rig is
// gone when the function returns.
Outcome RunStates(const Commands& states, Pipeline pipeline, bool bThroughBlock) {
    D3DRig rig{{.pipeline = pipeline}};
    // A second context on the same target and depth buffer, used below to take the chip away from
    // the first. It is declared after the rig and so is destroyed before it.
    sim::D3DDevice other{rig.Direct3D(), rig.Target(), rig.Depth()};
    Commands setup;
    for (DWORD index = 0; index < kLights; ++index) setup.CreateLight(index);
    // The lights are made outside the block, in both ways of running, so the two contexts start
    // out the same.
    rig.Send(setup);

    if (bThroughBlock) {
        // While a block records, states must go into the block alone. Comparing the whole image
        // catches a setter that writes to the context as well.
        const ContextImages before = ImagesOf(rig.Context());
        rig.Send(Recorded(states));
        EXPECT_EQ(ImagesOf(rig.Context()), before) << "recording applied a state";
        rig.Send(Executed());
    } else {
        rig.Send(states);
    }
    // The other context's draw leaves its own state on the chip. Without it, the next draw could
    // leave out registers that the chip already holds, and the trace would show less than the full
    // state.
    EXPECT_EQ(other.Send(Commands{}.Draw(D3DPT_TRIANGLESTRIP, 2), ScreenQuad{{0, 0, 8, 8}}), sim::kDrawn);
    rig.chip.RunUntilIdle();

    // The reference stays valid while the trace fills up, so it is read only after the draw below
    // has run to its end. The wait just above keeps the other context's work out of it.
    const sim::ChipTrace& trace = rig.chip.StartTrace();
    rig.Send(Commands{}.Draw(D3DPT_TRIANGLESTRIP, 2), ScreenQuad{{2, 3, 20, 25}, 0xFF8040C0, 0.5f});
    rig.chip.RunUntilIdle();
    Outcome outcome{ImagesOf(rig.Context()), {}, rig.Pixels()};
    // Each write is copied, so blanking a fence does not alter the trace. The run through a block
    // makes one more call to the driver than the direct run, so fence values may differ although
    // the drawing is the same.
    for (sim::RegisterWrite write : trace.drawing) {
        if (write.reg == Reg::Fence) write.value = 0;
        outcome.registers.push_back(write);
    }
    return outcome;
}

// Two machines cannot live at once, so the second comes after.
TEST(StateBlocks, ExecutingARecordedBlockEqualsSettingItsStatesDirectly) {
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(testing::Message{} << "seed " << seed);
        Random random{seed};
        const Commands states = RandomStates(random);
        // Odd seeds run in software and even ones on the vertex engine, four of each.
        const Pipeline pipeline = seed % 2 ? Pipeline::Software : Pipeline::VertexEngine;
        const Outcome direct = RunStates(states, pipeline, false);
        const Outcome replayed = RunStates(states, pipeline, true);
        // The next line covers this field too; checked on its own, it shows whether a difference
        // lies in the vertex engine's state.
        EXPECT_TRUE(replayed.images.vertexEngine == direct.images.vertexEngine);
        EXPECT_TRUE(replayed.images == direct.images);
        EXPECT_TRUE(replayed.registers == direct.registers);
        EXPECT_TRUE(replayed.pixels == direct.pixels);
    }
}

class StateBlockTest : public testing::Test {
protected:
    // Null when no block has the handle. The pointer must be looked up again after a block is
    // deleted or the device renewed.
    StateBlock* Block(DWORD handle = kBlock) { return StateBlockLookup(ctx.stateBlocks, handle); }

    D3DRig rig;
    // Bound once, to the first device's context. Tests that call RenewDevice take the context from
    // the rig again and leave this reference alone.
    D3DContext& ctx = rig.Context();
};

TEST_F(StateBlockTest, ReplaysOnlyTheStatesOfItsKind) {
    struct Case {
        DWORD type;
        Commands states;
        bool replayed;
    };
    const D3DLIGHT7 light = LightOfType(D3DLIGHT_DIRECTIONAL);
    // Every row that should be replayed must set something the context does not already hold,
    // since the check below sees a replay only as a change of the context.
    const Case cases[] = {
        {D3DSBT_VERTEXSTATE, Commands{}.State(D3DRENDERSTATE_ZENABLE, FALSE), false},
        {D3DSBT_VERTEXSTATE, Commands{}.Viewport({1, 1, 9, 9}), false},
        {D3DSBT_VERTEXSTATE, Commands{}.Transform(D3DTRANSFORMSTATE_VIEW, {{{2}, {0, 2}, {0, 0, 2}, {}}}),
         false},
        {D3DSBT_VERTEXSTATE, Commands{}.State(D3DRENDERSTATE_FOGCOLOR, 0x123456), true},
        {D3DSBT_VERTEXSTATE, Commands{}.StageState(1, D3DTSS_TEXCOORDINDEX, 0), true},
        {D3DSBT_VERTEXSTATE, Commands{}.LightData(0, light).EnableLight(0), true},
        {D3DSBT_PIXELSTATE, Commands{}.State(D3DRENDERSTATE_ZENABLE, FALSE), true},
        {D3DSBT_PIXELSTATE, Commands{}.State(D3DRENDERSTATE_LIGHTING, FALSE), false},
        {D3DSBT_PIXELSTATE, Commands{}.StageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, 2), true},
        {D3DSBT_VERTEXSTATE, Commands{}.StageState(0, D3DTSS_COLOROP, D3DTOP_ADD), false},
        {D3DSBT_PIXELSTATE, Commands{}.LightData(0, light).EnableLight(0), false},
        {D3DSBT_PIXELSTATE, Commands{}.ZRange(0.5f, 1), false},
        {D3DSBT_ALL, Commands{}.ZRange(0.5f, 1), true},
        {D3DSBT_ALL, Commands{}.ClipPlane(2, {1, 2, 3, 4}), true},
        {D3DSBT_ALL, Commands{}.State(D3DRENDERSTATE_TEXTUREHANDLE, 1), false},
        {D3DSBT_ALL, Commands{}.StageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message{} << "type " << test.type << ", command " << +test.states.Bytes()[0]);
        // A new device for each row, so that the block and the states of the row before cannot
        // affect this one.
        rig.RenewDevice();
        D3DContext& fresh = rig.Context();
        // Depth testing is turned on first, so that a replayed FALSE is a visible change. Light 0
        // must exist before a block can set it.
        rig.Send(Commands{}
                     .CreateLight(0)
                     .State(D3DRENDERSTATE_ZENABLE, TRUE)
                     .AppendAll(Recorded(test.states, test.type).Bytes()));
        // Taken after the recording, so the comparison below measures only what the execution
        // does.
        const ContextImages before = ImagesOf(fresh);
        rig.Send(Executed());
        EXPECT_EQ(ImagesOf(fresh) != before, test.replayed);
    }
}

TEST_F(StateBlockTest, CaptureTakesTheCurrentValuesOfWhatWasRecorded) {
    const auto scaled = [](float scale) {
        return D3DMATRIX{{{scale}, {0, scale}, {0, 0, scale}, {0, 0, 0, 1}}};
    };
    const auto reddened = [](float red) {
        D3DMATERIAL7 material{};
        material.diffuse = {red, 1, 0.5f, 1};
        return material;
    };
    // Three sets of values follow one another: those recorded, those captured and those set last.
    // For the fog color they are 0x111111, 0x222222 and 0x444444, and execution must bring back
    // 0x222222.
    rig.Send(Recorded(Commands{}
                          .State(D3DRENDERSTATE_FOGCOLOR, 0x111111)
                          .StageState(1, D3DTSS_COLOROP, D3DTOP_ADD)
                          .Viewport({0, 0, 10, 10})
                          .Material(reddened(0.25f))
                          .ZRange(0.25f, 1)
                          .Transform(D3DTRANSFORMSTATE_VIEW, scaled(2))
                          .ClipPlane(3, {1, 0, 0, 1})));
    // The alpha reference is changed only here, so it is in the captured image without being in
    // the block. The last set must not touch it, or the comparison of whole images would fail.
    rig.Send(Commands{}
                 .State(D3DRENDERSTATE_FOGCOLOR, 0x222222)
                 .State(D3DRENDERSTATE_ALPHAREF, 0x33)
                 .StageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE)
                 .Viewport({2, 4, 20, 24})
                 .Material(reddened(0.5f))
                 .ZRange(0.5f, 0.75f)
                 .Transform(D3DTRANSFORMSTATE_VIEW, scaled(3))
                 .ClipPlane(3, {0, 1, 0, 2})
                 .StateSet(D3DHAL_STATESETCAPTURE, kBlock));
    const ContextImages captured = ImagesOf(ctx);

    rig.Send(Commands{}
                 .State(D3DRENDERSTATE_FOGCOLOR, 0x444444)
                 .StageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1)
                 .Viewport({1, 1, 9, 9})
                 .Material(reddened(1))
                 .ZRange(0, 1)
                 .Transform(D3DTRANSFORMSTATE_VIEW, scaled(4))
                 .ClipPlane(3, {0, 0, 1, 3}));
    rig.Send(Executed());
    EXPECT_EQ(ImagesOf(ctx), captured) << "the alpha reference was not recorded, and stays";
    EXPECT_EQ(Block()->adwRenderState[D3DRENDERSTATE_FOGCOLOR], 0x222222u);
}

TEST_F(StateBlockTest, CapturesWhetherEachRecordedLightIsOnAndItsData) {
    const D3DLIGHT7 first = LightOfType(D3DLIGHT_DIRECTIONAL);
    const D3DLIGHT7 second = LightOfType(D3DLIGHT_DIRECTIONAL, {1, 0.5f, 0, 1});
    // Light 1 is created before the recording begins. The block then gets two records for it,
    // first the data and then the enable.
    rig.Send(Commands{}.CreateLight(1).AppendAll(
        Recorded(Commands{}.LightData(1, first).EnableLight(1, true), D3DSBT_VERTEXSTATE).Bytes()));
    rig.Send(Commands{}.LightData(1, second).EnableLight(1, false).StateSet(D3DHAL_STATESETCAPTURE, kBlock));

    // Capture rewrites the records in place: the first now has the second light's data, and the
    // enable record has become a disable. The list stays two records long.
    const RecordedLight* const pData = Block()->pFirstLight;
    ASSERT_TRUE(pData && pData->pNext);
    EXPECT_TRUE(HaveSameBits(pData->light, second));
    EXPECT_EQ(pData->pNext->dwDataType, D3DHAL_SETLIGHT_DISABLE);
    EXPECT_EQ(pData->pNext->pNext, nullptr);

    // The context gets the opposite of what was captured, so both the flag and the data must come
    // from the block.
    rig.Send(Commands{}.LightData(1, first).EnableLight(1, true).AppendAll(Executed().Bytes()));
    EXPECT_FALSE(ctx.lights.pLights[1].bEnabled);
    EXPECT_TRUE(HaveSameBits(ctx.lights.pLights[1].Light, second));
}

// The bindings as their setters leave them in the context.
TEST_F(StateBlockTest, CapturesTheShaderTheBindingsAndTheConstants) {
    // The recorded values only mark what the block holds. Each differs from the one put into the
    // context below, so a capture that left the old value in place would show.
    rig.Send(Recorded(Commands{}.Shader(3).Stream(4, 32).Indices(5, 2).ShaderConstants(7, {{1, 2, 3, 4}}),
                      D3DSBT_VERTEXSTATE));
    Dx8ShaderState& shaders = ctx.shaders;
    shaders.dwCurrentHandle = 13;
    shaders.stream.dwHandle = 14;
    shaders.stream.dwStride = 24;
    shaders.indices.dwHandle = 15;
    shaders.indices.dwStride = 4;
    shaders.afConstants[7] = {5, 6, 7, 8};
    // A neighbor of the recorded register, which the capture must pass over.
    shaders.afConstants[8] = {9, 9, 9, 9};
    rig.Send(Commands{}.StateSet(D3DHAL_STATESETCAPTURE, kBlock));

    const StateBlock& block = *Block();
    EXPECT_EQ(block.dwVertexShader, 13u);
    EXPECT_EQ(std::tie(block.dwStreamHandle, block.dwStreamStride), std::tuple(14u, 24u));
    EXPECT_EQ(std::tie(block.dwIndexHandle, block.dwIndexStride), std::tuple(15u, 4u));
    EXPECT_EQ(block.afShaderConst[7], (Vector4{5, 6, 7, 8}));
    EXPECT_EQ(block.afShaderConst[8], (Vector4{})) << "not recorded";
    // One bit stands for one register, 32 to a word, so register 7 is bit 7 of word 0.
    EXPECT_EQ(block.adwConstPresent[0], 1u << 7);
}

// A shader that only declares its vertex leaves its format as the context's handle; the block keeps the
// shader.
TEST_F(StateBlockTest, CapturesTheHandleOfTheCurrentShaderRecord) {
    // Only a position in stream 0 and no code, so the shader is a declaration alone.
    const std::vector<DWORD> declaration = {D3DVSD_STREAM(0), D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3),
                                            D3DVSD_END()};
    rig.Send(Commands{}.CreateShader(3, declaration));
    // The block is recorded with a vertex format, so the 3 found in it later can only come from
    // the capture.
    rig.Send(Recorded(Commands{}.Shader(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3DSBT_VERTEXSTATE));
    rig.Send(Commands{}.Shader(3).StateSet(D3DHAL_STATESETCAPTURE, kBlock));
    ASSERT_NE(ctx.shaders.pCurrentShader, nullptr);
    EXPECT_EQ(Block()->dwVertexShader, 3u);

    // Switching to the format first makes sure that it is the block which brings shader 3 back.
    rig.Send(Commands{}.Shader(D3DFVF_XYZ | D3DFVF_DIFFUSE).AppendAll(Executed().Bytes()));
    ASSERT_NE(ctx.shaders.pCurrentShader, nullptr);
    EXPECT_EQ(ctx.shaders.pCurrentShader->dwHandle, 3u);
}

// A block sets its shader before its constants, so that what it recorded for a register wins over what the
// shader's declaration loads there, in whichever order the two were recorded.
TEST_F(StateBlockTest, ReplaysTheConstantsAfterTheShaderThatDeclaresSome) {
    // Setting this shader loads 1, 1, 1, 1 into register 7.
    const sim::VsAssembly declaration =
        sim::AssembleVertexDeclaration("stream 0\n v0 float3\n def c7, 1, 1, 1, 1\n");
    ASSERT_TRUE(declaration) << declaration.error;
    constexpr DWORD kShader = 3;
    rig.Send(Commands{}.CreateShader(kShader, declaration.tokens));
    // The constants are recorded before the shader. A replay in the order of recording would set
    // the shader last and leave 1, 1, 1, 1 in the register.
    rig.Send(Recorded(Commands{}.ShaderConstants(7, {{5, 6, 7, 8}}).Shader(kShader)));
    ASSERT_EQ(ctx.shaders.pCurrentShader, nullptr) << "recorded, not set";

    rig.Send(Executed());
    ASSERT_NE(ctx.shaders.pCurrentShader, nullptr);
    EXPECT_EQ(ctx.shaders.afConstants[7], (Vector4{5, 6, 7, 8}));
}

// Out of range, each of these would land outside its array in the block or in the context.
TEST_F(StateBlockTest, IgnoresRecordsBeyondWhatABlockHolds) {
    const std::vector<sim::Float4> two = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    // Two constants from the last register run one past the end. From ~0u, the first register plus
    // the count wraps around to 1, so a check on that sum alone would let it pass. Only the third
    // range fits, and it must be kept although the two before it were refused.
    rig.Send(Recorded(Commands{}
                          .Transform(kRecordedTransforms, sim::kIdentity)
                          .Transform(~0u, sim::kIdentity)
                          .ClipPlane(kUserClipPlanes, {1, 1, 1, 1})
                          .ClipPlane(~0u, {1, 1, 1, 1})
                          .ShaderConstants(kShaderConstants - 1, two)
                          .ShaderConstants(~0u, two)
                          .ShaderConstants(kShaderConstants - 2, two)
                          .LightData(1000, LightOfType(D3DLIGHT_POINT))
                          .EnableLight(~0u)));
    const StateBlock& block = *Block();
    EXPECT_EQ(std::ranges::count(block.adwTransformPresent, 0u), std::ssize(block.adwTransformPresent));
    EXPECT_EQ(block.dwClipPlanePresent, 0u);
    // The range that fits is registers 94 and 95, which are bits 30 and 31 of word 2, since 94 = 2
    // * 32 + 30.
    EXPECT_EQ(block.adwConstPresent[2], 0xC0000000u) << "only the range that fits";
    EXPECT_EQ(block.adwConstPresent[0] | block.adwConstPresent[1], 0u);

    // Capture meets lights 1000 and ~0u, for which the context has no record to read, so both
    // entries in the list must stay as they were.
    rig.Send(Commands{}.StateSet(D3DHAL_STATESETCAPTURE, kBlock));
    const RecordedLight* const pLight = block.pFirstLight;
    ASSERT_TRUE(pLight && pLight->pNext);
    EXPECT_EQ(pLight->light.dltType, D3DLIGHT_POINT) << "lights that the context does not have stay as sent";
    EXPECT_EQ(pLight->pNext->dwDataType, D3DHAL_SETLIGHT_ENABLE);

    const ContextImages before = ImagesOf(ctx);
    rig.Send(Executed());
    // The refused matrices must not reach the context's transforms when the block is executed
    // either.
    EXPECT_EQ(ImagesOf(ctx).transforms, before.transforms);
}

TEST_F(StateBlockTest, RecordsOnlyTheBindingOfStreamZero) {
    // The third argument is the stream's number. A binding of stream 1 must not pass for one of
    // stream 0.
    rig.Send(Recorded(Commands{}.Stream(7, 32, 1)));
    EXPECT_FALSE(Block()->bStreamPresent);
    // This begins the same block again. With both streams sent, the block must hold the values of
    // stream 0, here handle 8 and stride 24.
    rig.Send(Recorded(Commands{}.Stream(7, 32, 1).Stream(8, 24, 0)));
    EXPECT_TRUE(Block()->bStreamPresent);
    EXPECT_EQ(Block()->dwStreamHandle, 8u);
    EXPECT_EQ(Block()->dwStreamStride, 24u);
}

// After each script a state that is sent must be applied unless a block is still being recorded.
TEST_F(StateBlockTest, CountsExactlyTheBlocksThatRecord) {
    using sim::Commands;
    const auto begin = [](DWORD block) { return Commands{}.StateSet(D3DHAL_STATESETBEGIN, block); };
    const auto end = [](DWORD block) { return Commands{}.StateSet(D3DHAL_STATESETEND, block); };
    const auto erase = [](DWORD block) { return Commands{}.StateSet(D3DHAL_STATESETDELETE, block); };
    struct Case {
        const char* name;
        std::vector<Commands> script;
        // How many blocks should still be recording when the script is over.
        DWORD recording;
    };
    // Each script would upset a counter that simply went up at a begin and down at an end. In the
    // stray end it would go 1, 0, then wrap below zero, and come back to 0 at the last begin,
    // although one block records.
    const Case cases[] = {
        {"delete while recording", {begin(kBlock), erase(kBlock)}, 0},
        {"begin twice", {begin(kBlock), begin(kBlock), end(kBlock)}, 0},
        {"stray end", {begin(kBlock), end(kBlock), end(kBlock), begin(kOtherBlock)}, 1},
        {"end of none", {end(kOtherBlock), begin(kBlock), end(kBlock)}, 0},
        {"two at once", {begin(kBlock), begin(kOtherBlock), end(kOtherBlock)}, 1},
        {"delete the other", {begin(kBlock), begin(kOtherBlock), erase(kBlock), end(kOtherBlock)}, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        rig.RenewDevice();
        for (const Commands& step : test.script) rig.Send(step);
        const D3DContext& now = rig.Context();
        EXPECT_EQ(now.stateBlocks.dwRecordingCount, test.recording);
        DWORD count = 0;
        // Counts the flags in the blocks themselves, as a check on the table's counter that does
        // not depend on it.
        for (const StateBlock* pBlock = now.stateBlocks.pFirstBlock; pBlock; pBlock = pBlock->pNext) {
            count += pBlock->bRecording;
        }
        EXPECT_EQ(now.stateBlocks.dwRecordingCount, count);

        // Tries out the effect of the count: the color reaches the context only when no block
        // records.
        rig.Send(Commands{}.State(D3DRENDERSTATE_FOGCOLOR, 0xABCDEF));
        EXPECT_EQ(now.rs[D3DRENDERSTATE_FOGCOLOR] == 0xABCDEF, test.recording == 0);
    }
}

TEST_F(StateBlockTest, ADeletedBlockRecordsAndReplaysNothing) {
    // All in one buffer: the first color goes into the block and is lost with it, and the second
    // must be applied, because deleting the block also ended the recording.
    rig.Send(Commands{}
                 .StateSet(D3DHAL_STATESETBEGIN, kBlock)
                 .State(D3DRENDERSTATE_FOGCOLOR, 0x010203)
                 .StateSet(D3DHAL_STATESETDELETE, kBlock)
                 .State(D3DRENDERSTATE_FOGCOLOR, 0x040506));
    EXPECT_EQ(ctx.rs[D3DRENDERSTATE_FOGCOLOR], 0x040506u);
    EXPECT_EQ(Block(), nullptr);
    EXPECT_EQ(ctx.stateBlocks.pRecording, nullptr);
    EXPECT_EQ(ctx.stateBlocks.dwBlockCount, 0u);
    // Executing, capturing and deleting a handle without a block must each do nothing.
    rig.Send(Executed().StateSet(D3DHAL_STATESETCAPTURE, kBlock).StateSet(D3DHAL_STATESETDELETE, kBlock));
    EXPECT_EQ(ctx.rs[D3DRENDERSTATE_FOGCOLOR], 0x040506u);
}

// A hostile buffer may name any handle; the last that the runtime could give is still taken, and one beyond
// is refused at once, without growing the table or recording anything.
TEST_F(StateBlockTest, RefusesAHandleBeyondAnyThatTheRuntimeGives) {
    const int blocks = rig.engine.LivePoolBlocks();
    // The first handle past the limit, the largest positive signed value and the largest unsigned
    // one, which is -1 when read as signed.
    for (const DWORD handle : {kStateBlockHandleLimit, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        // The begin is refused, so no block records and the color is applied to the context
        // directly. The end then finds no block.
        rig.Send(Commands{}
                     .StateSet(D3DHAL_STATESETBEGIN, handle)
                     .State(D3DRENDERSTATE_FOGCOLOR, 0x010203)
                     .StateSet(D3DHAL_STATESETEND, handle));
        EXPECT_EQ(Block(handle), nullptr) << handle;
        EXPECT_EQ(ctx.stateBlocks.dwBlockCount, 0u);
        EXPECT_EQ(ctx.stateBlocks.dwCapacity, kStateBlockChunkSlots);
        EXPECT_EQ(rig.engine.LivePoolBlocks(), blocks);
    }
    EXPECT_EQ(ctx.rs[D3DRENDERSTATE_FOGCOLOR], 0x010203u);

    const DWORD last = kStateBlockHandleLimit - 1;
    rig.Send(Commands{}.StateSet(D3DHAL_STATESETBEGIN, last).StateSet(D3DHAL_STATESETEND, last));
    ASSERT_NE(Block(last), nullptr);
    // The highest handle that is taken makes the table grow to exactly the limit, so the limit is
    // a whole number of chunks.
    EXPECT_EQ(ctx.stateBlocks.dwCapacity, kStateBlockHandleLimit);
    rig.Send(Commands{}.StateSet(D3DHAL_STATESETDELETE, last));
}

TEST_F(StateBlockTest, BeginningAgainForgetsWhatWasRecorded) {
    rig.Send(Recorded(
        Commands{}.State(D3DRENDERSTATE_FOGCOLOR, 0x010203).LightData(0, LightOfType(D3DLIGHT_POINT))));
    // The second begin uses the same handle with another kind. The block must drop the fog color
    // and the light, take over the new kind, and still count as one block.
    rig.Send(Recorded(Commands{}.State(D3DRENDERSTATE_ALPHAREF, 0x20), D3DSBT_PIXELSTATE));
    // Fog is set to a third color before the execution, so a fog value left over in the block
    // would overwrite it.
    rig.Send(Commands{}.State(D3DRENDERSTATE_FOGCOLOR, 0x070809).AppendAll(Executed().Bytes()));
    EXPECT_EQ(ctx.rs[D3DRENDERSTATE_FOGCOLOR], 0x070809u);
    EXPECT_EQ(ctx.rs[D3DRENDERSTATE_ALPHAREF], 0x20u);
    EXPECT_EQ(Block()->pFirstLight, nullptr);
    EXPECT_EQ(Block()->dwTypeBits, state_group::kPixel);
    EXPECT_EQ(ctx.stateBlocks.dwBlockCount, 1u);
}

TEST_F(StateBlockTest, GrowsByChunksForLargeHandles) {
    // A chunk has 512 slots. Handle 600 needs a second one, for a capacity of 1024, and handle
    // 1100 a third, for 1536.
    rig.Send(Recorded(Commands{}.State(D3DRENDERSTATE_FOGCOLOR, 0x600), D3DSBT_ALL, 600));
    EXPECT_EQ(ctx.stateBlocks.dwCapacity, 1024u);
    rig.Send(Recorded(Commands{}.State(D3DRENDERSTATE_FOGCOLOR, 0x1100), D3DSBT_ALL, 1100));
    EXPECT_EQ(ctx.stateBlocks.dwCapacity, 1536u);
    EXPECT_EQ(ctx.stateBlocks.dwBlockCount, 2u);
    rig.Send(Executed(600));
    EXPECT_EQ(ctx.rs[D3DRENDERSTATE_FOGCOLOR], 0x600u);
    rig.Send(Executed(1100));
    EXPECT_EQ(ctx.rs[D3DRENDERSTATE_FOGCOLOR], 0x1100u);
    // Handle 2000 lies beyond the capacity of 1536, so the lookup must return null and not run off
    // the chain of chunks.
    EXPECT_EQ(StateBlockLookup(ctx.stateBlocks, 2000), nullptr);
}

// The block and both chunks are taken before anything is linked, so any of them can fail.
TEST(StateBlockTable, ThatCannotGrowChangesNothing) {
    // Runs with a different step failing each time, and returns whether that step was reached. A
    // run in which nothing failed must show the complete result instead.
    ForEachFailingStep([](int step) {
        D3DRig rig;
        D3DContext& ctx = rig.Context();
        // Counted before the failure is armed, so that building the rig is not part of what may
        // fail.
        const int blocks = rig.engine.LivePoolBlocks();
        rig.failures.FailStep(step);
        rig.Send(Commands{}
                     .StateSet(D3DHAL_STATESETBEGIN, 1100)
                     .State(D3DRENDERSTATE_FOGCOLOR, 0x123456)
                     .StateSet(D3DHAL_STATESETEND, 1100));
        const bool fired = rig.failures.Fired();
        const StateBlockTable& table = ctx.stateBlocks;
        // Handle 1100 needs two more chunks at once, from 512 to 1536 slots. If the second cannot
        // be had, the first must not stay linked either.
        EXPECT_EQ(table.dwCapacity, fired ? 512u : 1536u);
        EXPECT_EQ(table.dwBlockCount, fired ? 0u : 1u);
        EXPECT_EQ(table.pNextChunk == nullptr, fired);
        EXPECT_EQ(table.dwRecordingCount, 0u);
        EXPECT_EQ(ctx.rs[D3DRENDERSTATE_FOGCOLOR] == 0x123456, fired) << "applied only when not recorded";
        // Success leaves three pool blocks: the state block and two chunks. A failure must give
        // back whatever had been taken.
        EXPECT_EQ(rig.engine.LivePoolBlocks(), blocks + (fired ? 0 : 3));
        return fired;
    });
}

TEST(StateBlockTable, GoesWithItsContext) {
    D3DRig rig;
    rig.DestroyDevice();
    // Counted without a device, so the context's own blocks are not in the number.
    const int blocks = rig.engine.LivePoolBlocks();
    rig.RenewDevice();
    // Leaves behind what a context may own here: a block with two light records, a second chunk
    // for handle 700, and block 3, whose recording has not ended.
    rig.Send(Recorded(Commands{}.LightData(0, LightOfType(D3DLIGHT_POINT)).EnableLight(0), D3DSBT_ALL, 700)
                 .StateSet(D3DHAL_STATESETBEGIN, 3));
    rig.DestroyDevice();
    EXPECT_EQ(rig.engine.LivePoolBlocks(), blocks);
}

// A replay's walks end before a state-block command, which runs once, on the state that the first walk left.
TEST_F(StateBlockTest, CapturesAndDeletesOnceWithinAThreeStageReplay) {
    rig.Send(Recorded(Commands{}.State(D3DRENDERSTATE_FOGCOLOR, 1)));
    rig.Send(Recorded(Commands{}.State(D3DRENDERSTATE_ALPHAREF, 1), D3DSBT_ALL, kOtherBlock));
    ctx.hw.dwModeWord |= mode_word::kThreeStageReplay;
    const ScreenQuad quad{{0, 0, 4, 4}};
    // The capture must find the first fog color and not the later one. Deleting the other block a
    // second time falls on an empty slot and must do nothing, even with draws walked on both sides
    // of it.
    rig.Send(Commands{}
                 .State(D3DRENDERSTATE_FOGCOLOR, 0x2468AC)
                 .DrawInlineFan(quad.corners)
                 .StateSet(D3DHAL_STATESETCAPTURE, kBlock)
                 .StateSet(D3DHAL_STATESETDELETE, kOtherBlock)
                 .State(D3DRENDERSTATE_FOGCOLOR, 0x13579B)
                 .DrawInlineFan(quad.corners)
                 .StateSet(D3DHAL_STATESETDELETE, kOtherBlock)
                 .DrawInlineFan(quad.corners));
    EXPECT_EQ(ctx.replayWalk, ReplayWalk::None);
    EXPECT_EQ(Block()->adwRenderState[D3DRENDERSTATE_FOGCOLOR], 0x2468ACu);
    EXPECT_EQ(Block(kOtherBlock), nullptr);
    EXPECT_EQ(ctx.stateBlocks.dwBlockCount, 1u);
    EXPECT_EQ(ctx.rs[D3DRENDERSTATE_FOGCOLOR], 0x13579Bu);

    // The mode is set again so that this buffer is a replay as well. The context has fog 0x13579B
    // at this point, and the block brings back the captured 0x2468AC between the two draws.
    ctx.hw.dwModeWord |= mode_word::kThreeStageReplay;
    rig.Send(
        Commands{}.DrawInlineFan(quad.corners).AppendAll(Executed().Bytes()).DrawInlineFan(quad.corners));
    EXPECT_EQ(ctx.rs[D3DRENDERSTATE_FOGCOLOR], 0x2468ACu) << "executed once, and kept";
}

}  // namespace
