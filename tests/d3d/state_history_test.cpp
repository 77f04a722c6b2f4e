// History does not matter: a context that has been through random state changes, 2-D drawing and the
// drawing of another context draws as a fresh one that is given only the final state.
#include <map>
#include <optional>
#include <sstream>

#include "chip/packet.h"
#include "d3d/context.h"
#include "sim/engine/drawing.h"
#include "tests/support/d3d_rig.h"
#include "tests/support/random.h"

namespace {

using sim::Commands;

// Each state with the values that may be drawn. Table fog and point fill are left out: they keep oddities
// of their own.
struct StateChoice {
    DWORD state;
    std::vector<DWORD> values;
};

const std::vector<StateChoice> kStates = {
    {D3DRENDERSTATE_ZENABLE, {FALSE, TRUE}},
    {D3DRENDERSTATE_ZWRITEENABLE, {FALSE, TRUE}},
    {D3DRENDERSTATE_ZFUNC,
     {D3DCMP_NEVER, D3DCMP_LESS, D3DCMP_EQUAL, D3DCMP_LESSEQUAL, D3DCMP_GREATER, D3DCMP_NOTEQUAL,
      D3DCMP_GREATEREQUAL, D3DCMP_ALWAYS}},
    {D3DRENDERSTATE_ALPHABLENDENABLE, {FALSE, TRUE}},
    {D3DRENDERSTATE_SRCBLEND,
     {D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLEND_SRCCOLOR, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
      D3DBLEND_DESTCOLOR, D3DBLEND_BOTHSRCALPHA}},
    {D3DRENDERSTATE_DESTBLEND,
     {D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
      D3DBLEND_INVDESTCOLOR}},
    {D3DRENDERSTATE_ALPHATESTENABLE, {FALSE, TRUE}},
    {D3DRENDERSTATE_ALPHAREF, {0, 0x40, 0x80, 0xC0, 0x8000}},
    {D3DRENDERSTATE_ALPHAFUNC, {D3DCMP_LESS, D3DCMP_GREATER, D3DCMP_NOTEQUAL, D3DCMP_ALWAYS}},
    {D3DRENDERSTATE_SHADEMODE, {D3DSHADE_FLAT, D3DSHADE_GOURAUD}},
    {D3DRENDERSTATE_CULLMODE, {D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW}},
    {D3DRENDERSTATE_DITHERENABLE, {FALSE, TRUE}},
    {D3DRENDERSTATE_SPECULARENABLE, {FALSE, TRUE}},
    {D3DRENDERSTATE_FOGENABLE, {FALSE, TRUE}},
    {D3DRENDERSTATE_FOGCOLOR, {0x000000, 0x3060C0, 0xFFFFFF}},
    {D3DRENDERSTATE_TEXTUREFACTOR, {0xFFFFFFFF, 0x80402010, 0x00FF00FF}},
    {D3DRENDERSTATE_PLANEMASK, {0xFFFFFFFF, 0x00FF00FF}},
    {D3DRENDERSTATE_ROP2, {R2_COPYPEN, R2_NOT, R2_XORPEN, R2_WHITE, 0, 40}},
    {D3DRENDERSTATE_FILLMODE, {D3DFILL_WIREFRAME, D3DFILL_SOLID}},
    {D3DRENDERSTATE_LASTPIXEL, {FALSE, TRUE}},
    {D3DRENDERSTATE_COLORKEYENABLE, {FALSE, TRUE}},
    {D3DRENDERSTATE_WRAP0, {0, D3DWRAP_U, D3DWRAP_U | D3DWRAP_V}},
    {D3DRENDERSTATE_STENCILENABLE, {FALSE, TRUE}},
    {D3DRENDERSTATE_STENCILFUNC, {D3DCMP_EQUAL, D3DCMP_NOTEQUAL, D3DCMP_ALWAYS}},
    {D3DRENDERSTATE_STENCILREF, {0, 1, 0x81}},
    {D3DRENDERSTATE_STENCILMASK, {0xFF, 0x0F}},
    {D3DRENDERSTATE_STENCILPASS, {D3DSTENCILOP_KEEP, D3DSTENCILOP_REPLACE, D3DSTENCILOP_INCR}},
    {D3DRENDERSTATE_STENCILFAIL, {D3DSTENCILOP_KEEP, D3DSTENCILOP_ZERO}},
};

const std::vector<StateChoice> kStageStates = {
    {D3DTSS_COLOROP, {D3DTOP_SELECTARG1, D3DTOP_SELECTARG2, D3DTOP_MODULATE, D3DTOP_ADD}},
    {D3DTSS_COLORARG1, {D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TFACTOR}},
    {D3DTSS_COLORARG2, {D3DTA_CURRENT, D3DTA_DIFFUSE, D3DTA_TFACTOR}},
    {D3DTSS_ALPHAOP, {D3DTOP_SELECTARG1, D3DTOP_SELECTARG2, D3DTOP_MODULATE}},
    {D3DTSS_ALPHAARG1, {D3DTA_TEXTURE, D3DTA_DIFFUSE}},
    {D3DTSS_ALPHAARG2, {D3DTA_CURRENT, D3DTA_DIFFUSE}},
    {D3DTSS_ADDRESS, {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP}},
};

constexpr DWORD kTextureState = 0;  // in FinalState::stages, beside the stage states

// The values that were sent last, which are all that a fresh context gets.
struct FinalState {
    std::map<DWORD, DWORD> states;
    std::map<DWORD, DWORD> stages;

    Commands AsCommands(DWORD textureHandle) const {
        Commands commands;
        for (const auto& [state, value] : states) commands.State(state, value);
        for (const auto& [state, value] : stages) {
            if (state == kTextureState) {
                commands.Texture(0, value ? textureHandle : 0);
            } else {
                commands.StageState(0, state, value);
            }
        }
        return commands;
    }
};

// A context that the runtime makes and destroys again without sending it anything.
constexpr sim::DeviceOptions kIdle{.sendDefaults = false};

// One machine with a context to test, another context, and a texture, made in the same order every time.
struct Scene {
    static constexpr D3DCOLOR kTexel = 0x80FF8040;

    Scene() { texture->Fill(kTexel); }

    D3DRig rig{{.depth = sim::format::kZ24Stencil8}};
    sim::D3DDevice other{rig.Direct3D(), rig.Target(), rig.Depth()};
    sim::SurfaceChain texture = rig.Direct3D().CreateTexture({4, 4});
};

std::vector<ScreenVertex> RandomVertices(Random& random) {
    std::vector<ScreenVertex> vertices;
    const LONG left = random.Between(0, 12);
    const LONG top = random.Between(0, 12);
    const ScreenQuad quad{{left, top, left + random.Between(6, 20), top + random.Between(6, 20)}};
    for (ScreenVertex corner : quad.corners) {
        corner.z = random.Between(0, 4) / 4.0f;
        corner.diffuse = random.Next();
        corner.specular = random.Next();
        vertices.push_back(corner);
    }
    vertices.push_back({.x = 1.5f, .y = random.Between(1, 30) + 0.5f, .diffuse = random.Next()});
    vertices.push_back({.x = 30.5f, .y = random.Between(1, 30) + 0.5f, .diffuse = random.Next()});
    return vertices;
}

Commands Drawing(Commands commands = {}) {
    return commands.Draw(D3DPT_TRIANGLESTRIP, 2).Draw(D3DPT_LINELIST, 1, 4);
}

// The final draw of a context that has just taken the chip from the other one.
struct Outcome {
    std::vector<sim::RegisterWrite> registers;
    std::vector<std::vector<DWORD>> vertices;
    sim::Bitmap pixels;
};

// What the first unit reads of its texture.
const std::vector<Reg> kUnitRegisters = [] {
    std::vector<Reg> registers;
    for (BYTE index : {0x89, 0x8A, 0x8B, 0x8C, 0x96, 0xA9, 0xAA, 0xAB, 0xAC, 0xF6, 0xFE}) {
        registers.push_back(RegisterOfIndex(index));
    }
    return registers;
}();

// The setup program follows the last primitive drawn, so both contexts end on the same one before the other
// context takes the chip.
Outcome FinalDraw(Scene& scene, const std::vector<ScreenVertex>& vertices) {
    D3DRig& rig = scene.rig;
    rig.Send(Drawing(), {D3DFVF_TLVERTEX, vertices});
    const std::vector<ScreenVertex> others = {
        {.x = 0, .y = 0}, {.x = 8, .y = 0}, {.x = 0, .y = 8}, {.x = 8, .y = 8}};
    EXPECT_EQ(scene.other.Send(Commands{}.Draw(D3DPT_TRIANGLESTRIP, 2), {D3DFVF_TLVERTEX, others}),
              sim::kDrawn);
    rig.chip.RunUntilIdle();

    const sim::ChipTrace& trace = rig.chip.StartTrace();
    const sim::ClearValues clear{.flags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                                 .color = 0x204060};
    rig.Send(Drawing(Commands{}.Clear(clear, {rig.Bounds()})), {D3DFVF_TLVERTEX, vertices});
    rig.chip.RunUntilIdle();

    // A fence counts the calls before it, and a unit without a texture may hold anything.
    const bool bTextured = rig.Context().stages.apStageTexRecord[0];
    Outcome outcome{{}, {}, rig.Pixels()};
    for (sim::RegisterWrite write : trace.drawing) {
        if (write.reg == Reg::Fence || (!bTextured && std::ranges::count(kUnitRegisters, write.reg)))
            write.value = 0;
        outcome.registers.push_back(write);
    }
    // Only the words that every primitive has written.
    for (const auto& primitive : trace.primitives) {
        for (const HwVertex& vertex : primitive) {
            const auto* const words = reinterpret_cast<const DWORD*>(&vertex);
            outcome.vertices.emplace_back(words, words + (bTextured ? 8 : 6));
        }
    }
    return outcome;
}

// Where two runs of register writes part, in words that can be read.
std::string FirstDifference(const std::vector<sim::RegisterWrite>& a,
                            const std::vector<sim::RegisterWrite>& b) {
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    std::ostringstream out;
    out << std::hex << "at write " << std::dec << at << " of " << a.size() << " and " << b.size() << std::hex;
    for (const auto* writes : {&a, &b}) {
        out << "\n ";
        for (std::size_t i = at; i < std::min(writes->size(), at + 6); ++i) {
            out << ' ' << static_cast<ULONG>((*writes)[i].reg) << '=' << (*writes)[i].value;
        }
    }
    return out.str();
}

void ChangeState(Random& random, Scene& scene, FinalState& final) {
    if (random.OneIn(5)) {
        const DWORD stage = random.OneIn(3) ? kTextureState : random.Pick(kStageStates).state;
        if (stage == kTextureState) {
            final.stages[stage] = random.OneIn(2);
            scene.rig.Send(Commands{}.Texture(0, final.stages[stage] ? scene.texture->Handle() : 0));
            return;
        }
        const StateChoice& choice = *std::ranges::find(kStageStates, stage, &StateChoice::state);
        final.stages[stage] = random.Pick(choice.values);
        scene.rig.Send(Commands{}.StageState(0, stage, final.stages[stage]));
        return;
    }
    Commands commands;
    for (int count = random.Between(1, 4); count > 0; --count) {
        const StateChoice& choice = random.Pick(kStates);
        final.states[choice.state] = random.Pick(choice.values);
        commands.State(choice.state, final.states[choice.state]);
    }
    scene.rig.Send(commands);
}

// Two machines cannot live at once, so the fresh one comes after.
TEST(StateHistory, DoesNotChangeWhatADrawSendsOrDraws) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        Random random{seed};
        FinalState final;
        std::vector<ScreenVertex> vertices;
        std::optional<Outcome> afterHistory;
        {
            Scene used;
            for (int step = 0; step < 40; ++step) {
                switch (random.Between(0, 7)) {
                    case 0: sim::FillRect(used.rig.Head(0).Screen(), {0, 0, 16, 16}, random.Next()); break;
                    case 3: used.texture->Fill(Scene::kTexel); break;  // DirectDraw takes the engine
                    case 4:
                        sim::D3DDevice{used.rig.Direct3D(), used.rig.Target(), used.rig.Depth(), kIdle};
                        break;
                    case 1: used.rig.Send(Drawing(), {D3DFVF_TLVERTEX, RandomVertices(random)}); break;
                    case 2: FinalDraw(used, RandomVertices(random)); break;
                    default: ChangeState(random, used, final);
                }
            }
            vertices = RandomVertices(random);
            afterHistory.emplace(FinalDraw(used, vertices));
        }
        Scene fresh;
        fresh.rig.Send(final.AsCommands(fresh.texture->Handle()));
        const Outcome fromScratch = FinalDraw(fresh, vertices);
        EXPECT_TRUE(afterHistory->registers == fromScratch.registers)
            << FirstDifference(afterHistory->registers, fromScratch.registers);
        EXPECT_EQ(afterHistory->vertices, fromScratch.vertices);
        EXPECT_TRUE(afterHistory->pixels == fromScratch.pixels);
    }
}

}  // namespace
