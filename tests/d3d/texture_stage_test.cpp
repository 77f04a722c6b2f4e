// The stage operations as the driver routes them to the combiner: each gives the pixels of its formula.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <span>
#include <vector>

#include "chip/combiner.h"
#include "d3d/context.h"
#include "tests/support/d3d_rig.h"
#include "tests/support/random.h"

namespace {

using sim::Commands;
using sim::SurfaceChain;
using sim::SurfaceHandle;

// Works out in plain integer arithmetic what Direct3D's stage formulas should give, and compares
// that with a pixel drawn by the driver on the simulated chip. Expected runs a list of stages
// through Argument and Operate, while StageRig sends the same list as commands, draws a quad of
// one diffuse colour and reads a pixel back. Where the chip model cannot draw an operation, the
// tests look at the register images instead, and others ask the device to validate the stages.
// States persist in a rig between draws, so StageRig::Draw writes all three stages each time,
// whereas DrawAsSet keeps what is there.
constexpr RECTL kArea{0, 0, 8, 8};
// The middle of the quad, well away from its edges, so the rules for covering edge pixels do not
// matter.
constexpr int kInsideX = 4, kInsideY = 4;

// Within each of these colours the four channels differ, and no two of the colours share an alpha,
// so a swapped channel or a wrong alpha source changes the result.
constexpr D3DCOLOR kDiffuse = 0x6040C0A0;
constexpr D3DCOLOR kFactor = 0x30F02070;
constexpr D3DCOLOR kTexel0 = 0xC0806030;
constexpr D3DCOLOR kTexel1 = 0x5020E0A0;
// Indexed by stage. Expected reads one entry for each stage it is given, so a list of three stages
// would need a longer array.
constexpr D3DCOLOR kTexels[] = {kTexel0, kTexel1};

using Channels = std::array<int, 4>;  // alpha, red, green, blue

// Signed integers let the formulas go below 0 or above 255 before they are clamped. kTexel0, for
// example, becomes {192, 128, 96, 48}.
Channels ChannelsOf(D3DCOLOR color) {
    return {int(color >> 24), int(color >> 16 & 0xFF), int(color >> 8 & 0xFF), int(color & 0xFF)};
}

// What Direct3D's formulas make of the inputs of a stage.
struct StageInputs {
    D3DCOLOR texture;
    // The result of the stages so far; for the first stage that is the diffuse colour.
    D3DCOLOR current;
};

int Clamp(int level) {
    return std::clamp(level, 0, 255);
}

// Resolves one argument of a stage: first the source, then the modifiers. A source that is not
// listed stays black.
Channels Argument(DWORD argument, const StageInputs& in) {
    D3DCOLOR color = 0;
    // The mask strips the modifier bits, which are looked at separately below.
    switch (argument & D3DTA_SELECTMASK) {
        case D3DTA_DIFFUSE: color = kDiffuse; break;
        case D3DTA_CURRENT: color = in.current; break;
        case D3DTA_TEXTURE: color = in.texture; break;
        case D3DTA_TFACTOR: color = kFactor; break;
    }
    Channels channels = ChannelsOf(color);
    // With both modifiers on the diffuse colour, for example, the alpha of 0x60 = 96 fills all
    // four channels and the complement makes each of them 159.
    if (argument & D3DTA_ALPHAREPLICATE) channels.fill(channels[0]);
    if (argument & D3DTA_COMPLEMENT)
        for (int& level : channels) level = 255 - level;
    return channels;
}

// Applies an operation to a single channel. firstAlpha is the alpha of the first argument, which
// the operations that weight or add by alpha need beside the channel itself.
int Operate(DWORD operation, int first, int second, int firstAlpha) {
    switch (operation) {
        case D3DTOP_SELECTARG1: return first;
        case D3DTOP_SELECTARG2: return second;
        // Levels stand for 0 to 1 in 255ths, so a product is divided by 255 once: 128 x 64 gives
        // 32. The division truncates, which is part of what Near allows for.
        case D3DTOP_MODULATE: return first * second / 255;
        // The factor is applied before the division, so the fraction is doubled along with the
        // rest and not lost first.
        case D3DTOP_MODULATE2X: return Clamp(2 * first * second / 255);
        case D3DTOP_MODULATE4X: return Clamp(4 * first * second / 255);
        case D3DTOP_ADD: return Clamp(first + second);
        // 128 stands for zero, so a sum of 96 and 32 comes out as 0.
        case D3DTOP_ADDSIGNED: return Clamp(first + second - 128);
        case D3DTOP_ADDSIGNED2X: return Clamp(2 * (first + second - 128));
        case D3DTOP_SUBTRACT: return Clamp(first - second);
        case D3DTOP_MODULATEALPHA_ADDCOLOR: return Clamp(first + firstAlpha * second / 255);
        case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return Clamp(first + (255 - firstAlpha) * second / 255);
        // This takes firstAlpha for the texel's alpha, so it holds only when the first argument is
        // the plain texture.
        case D3DTOP_BLENDTEXTUREALPHA: return (first * firstAlpha + second * (255 - firstAlpha)) / 255;
        case D3DTOP_MODULATECOLOR_ADDALPHA: return Clamp(first * second / 255 + firstAlpha);
        case D3DTOP_MODULATEINVCOLOR_ADDALPHA: return Clamp((255 - first) * second / 255 + firstAlpha);
        // D3DTOP_DISABLE does not get this far, because Expected leaves out a chain that has
        // ended.
        default: return second;
    }
}

// The defaults make {D3DTOP_MODULATE} the texel times the diffuse colour, so the tables below
// spell out arguments only where they differ.
struct Operation {
    DWORD op;
    DWORD first = D3DTA_TEXTURE;
    DWORD second = D3DTA_DIFFUSE;
};

struct Stage {
    Operation color;
    Operation alpha;
};

// A disabled colour operation ends both chains; a disabled alpha operation ends only its own.
D3DCOLOR Expected(std::span<const Stage> stages, std::span<const D3DCOLOR> texels) {
    // Before the first stage the current colour is the diffuse one, so that is also the result
    // when no stage runs.
    D3DCOLOR current = kDiffuse;
    bool colorRuns = true, alphaRuns = true;
    for (std::size_t i = 0; i < stages.size(); ++i) {
        const auto& [color, alpha] = stages[i];
        colorRuns = colorRuns && color.op != D3DTOP_DISABLE;
        // Both flags take in their own previous value, so a chain that has ended stays ended,
        // whatever the later stages ask for.
        alphaRuns = alphaRuns && colorRuns && alpha.op != D3DTOP_DISABLE;
        const StageInputs in{texels[i], current};
        const Channels c1 = Argument(color.first, in), c2 = Argument(color.second, in);
        const Channels a1 = Argument(alpha.first, in), a2 = Argument(alpha.second, in);
        // Starting from the current colour lets the channels of a chain that has ended pass
        // through unchanged.
        Channels result = ChannelsOf(current);
        // Channels 1 to 3 are the colour. Their weight, c1[0], is the alpha of the colour's own
        // first argument, not that of the alpha operation.
        for (int c = 1; c < 4 && colorRuns; ++c) result[c] = Operate(color.op, c1[c], c2[c], c1[0]);
        if (alphaRuns) result[0] = Operate(alpha.op, a1[0], a2[0], a1[0]);
        // The alpha is made unsigned before the shift, as a level of 128 or more would otherwise
        // reach the sign bit. Operate keeps the levels from 0 to 255, so no channel spills into
        // the next.
        current = D3DCOLOR(result[0]) << 24 | result[1] << 16 | result[2] << 8 | result[3];
    }
    return current;
}

bool Near(D3DCOLOR actual, D3DCOLOR expected) {
    const Channels a = ChannelsOf(actual), e = ChannelsOf(expected);
    for (int i = 0; i < 4; ++i) {
        // Two levels of slack in each channel cover the difference between truncating here and
        // rounding in the chip, which can add up over two stages.
        if (std::abs(a[i] - e[i]) > 2) return false;
    }
    return true;
}

void FillTexels(sim::DdSurface& texture, D3DCOLOR texel) {
    // Reading first gives a bitmap of the right size and format; all of its texels are then
    // replaced.
    sim::Bitmap texels = texture.Read();
    for (int y = 0; y < texture.Size().cy; ++y)
        for (int x = 0; x < texture.Size().cx; ++x) texels.Set(x, y, texel);
    texture.Write(texels);
}

// A rig without a depth buffer that holds the textures of the tests: the first two for units 0 and
// 1, and a third with the first one's colour in a format without alpha. It also keeps the texture
// factor set and culling off, so the winding of the quad does not matter.
class StageRig : public D3DRig {
public:
    StageRig() : D3DRig{{.depth = std::nullopt}} {
        MakeTexture(textures_[0], kTexel0, sim::format::kArgb8888);
        MakeTexture(textures_[1], kTexel1, sim::format::kArgb8888);
        MakeTexture(textures_[2], kTexel0, sim::format::kXrgb8888);
        Send(Commands{}
                 .State(D3DRENDERSTATE_TEXTUREFACTOR, kFactor)
                 .State(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE)
                 .Texture(0, **textures_[0])
                 .Texture(1, **textures_[1]));
    }

    // The pixel in the middle of a quad of the diffuse colour, drawn with the stages as the commands leave
    // them.
    D3DCOLOR Draw(std::span<const Stage> stages, bool opaqueFirst = false) {
        Commands commands;
        // The texture of unit 0 is bound on every draw, because an earlier draw may have left the
        // opaque one there.
        commands.Texture(0, **textures_[opaqueFirst ? 2 : 0]);
        // All three stages are written even for a shorter list, and the rest are disabled, so
        // nothing of an earlier draw's stages is left to run.
        for (int i = 0; i < 3; ++i) {
            const Stage stage =
                i < std::ssize(stages) ? stages[i] : Stage{{D3DTOP_DISABLE}, {D3DTOP_DISABLE}};
            commands.ColorOp(i, stage.color.op, stage.color.first, stage.color.second)
                .AlphaOp(i, stage.alpha.op, stage.alpha.first, stage.alpha.second);
        }
        // The target is cleared first, so a quad that failed to draw cannot pass on the strength
        // of an earlier pixel.
        Send(Commands{}.Clear({.flags = D3DCLEAR_TARGET}, {Bounds()}));
        Send(commands);
        Send(Commands{}.Draw(D3DPT_TRIANGLESTRIP, 2), ScreenQuad{kArea, kDiffuse});
        return Pixels().Get(kInsideX, kInsideY);
    }

    SurfaceHandle Texture(int i) const { return **textures_[i]; }

    // With the stages as they are.
    D3DCOLOR DrawAsSet() {
        Send(Commands{}.Clear({.flags = D3DCLEAR_TARGET}, {Bounds()}));
        Send(Commands{}.Draw(D3DPT_TRIANGLESTRIP, 2), ScreenQuad{kArea, kDiffuse});
        return Pixels().Get(kInsideX, kInsideY);
    }

private:
    // The texture is a single colour throughout, so neither filtering nor the texture coordinates
    // can change what a stage reads.
    void MakeTexture(std::optional<SurfaceChain>& texture, D3DCOLOR texel, const DDPIXELFORMAT& format) {
        texture.emplace(DirectDraw(),
                        sim::SurfaceRequest{.caps = DDSCAPS_TEXTURE, .size = {4, 4}, .format = format});
        FillTexels(**texture, texel);
    }

    // Optional, because the chains are made in the constructor's body. As members they are
    // destroyed before the D3DRig base, whose DirectDraw object they were created from.
    std::array<std::optional<SurfaceChain>, 3> textures_;
};

TEST(TextureStage, EachOperationOfOneStageGivesItsFormula) {
    StageRig rig;
    const Operation kPlain[] = {
        {D3DTOP_SELECTARG1},
        {D3DTOP_SELECTARG2},
        {D3DTOP_MODULATE},
        {D3DTOP_MODULATE2X},
        {D3DTOP_MODULATE4X, D3DTA_TEXTURE, D3DTA_TFACTOR},
        {D3DTOP_ADD},
        {D3DTOP_ADDSIGNED, D3DTA_TEXTURE, D3DTA_TFACTOR},
        {D3DTOP_ADDSIGNED2X},
        {D3DTOP_SUBTRACT},
        {D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_TFACTOR},
        {D3DTOP_MODULATEALPHA_ADDCOLOR},
        {D3DTOP_MODULATEINVALPHA_ADDCOLOR},
        // The texture may come second, and each argument may be complemented or its alpha replicated.
        {D3DTOP_SELECTARG2, D3DTA_DIFFUSE, D3DTA_TEXTURE},
        {D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE | D3DTA_COMPLEMENT},
        {D3DTOP_MODULATE, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, D3DTA_DIFFUSE},
        {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE | D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE},
        {D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_TEXTURE},
        {D3DTOP_SELECTARG1, D3DTA_DIFFUSE | D3DTA_COMPLEMENT},
    };
    // The alpha operations run beside the colour ones, so each draw tests one of both.
    const Operation kAlpha[] = {
        {D3DTOP_SELECTARG1}, {D3DTOP_SELECTARG2},
        {D3DTOP_MODULATE},   {D3DTOP_MODULATE2X},
        {D3DTOP_MODULATE4X}, {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_TFACTOR},
        {D3DTOP_ADDSIGNED},  {D3DTOP_ADDSIGNED2X},
        {D3DTOP_SUBTRACT},   {D3DTOP_MODULATE, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE},
    };
    for (const Operation& color : kPlain) {
        // The position in kPlain picks the alpha operation, starting over after the last: the
        // eleventh colour operation goes with the first alpha one again. The loop variable has to
        // be a reference for the subtraction to give that position.
        const Operation alpha = kAlpha[(&color - kPlain) % std::size(kAlpha)];
        SCOPED_TRACE(testing::Message{} << "colour " << color.op << " of " << color.first << ", "
                                        << color.second << "; alpha " << alpha.op << " of " << alpha.first
                                        << ", " << alpha.second);
        const Stage stages[] = {{color, alpha}};
        const D3DCOLOR expected = Expected(stages, kTexels);
        const D3DCOLOR actual = rig.Draw(stages);
        EXPECT_PRED2(Near, actual, expected) << std::hex << actual << " for " << expected;
    }
}

// The second stage takes the first one's result as D3DTA_CURRENT and its own unit's texel.
TEST(TextureStage, TwoStagesChainTheirFormulas) {
    StageRig rig;
    // Hands the first unit's texel on whole, so the second stage works on two texels and no
    // diffuse colour.
    const Stage kSelectTexture{{D3DTOP_SELECTARG1}, {D3DTOP_SELECTARG1}};
    // The fifth case disables the second stage's alpha alone: the colour is the second texel times
    // the diffuse one, while the alpha stays the first texel's 0xC0.
    const Stage kCases[][2] = {
        {kSelectTexture,
         {{D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT}, {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT}}},
        {{{D3DTOP_MODULATE}, {D3DTOP_SELECTARG2}},
         {{D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT}, {D3DTOP_SELECTARG1}}},
        {{{D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_TFACTOR}, {D3DTOP_SELECTARG2}},
         {{D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_CURRENT}, {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT}}},
        {{{D3DTOP_MODULATE}, {D3DTOP_MODULATE}},
         {{D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_CURRENT},
          {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT}}},
        {{{D3DTOP_ADD}, {D3DTOP_SELECTARG1}},
         {{D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE}, {D3DTOP_DISABLE}}},
        {{{D3DTOP_MODULATE, D3DTA_TEXTURE | D3DTA_COMPLEMENT}, {D3DTOP_SELECTARG1}},
         {{D3DTOP_ADDSIGNED, D3DTA_TEXTURE, D3DTA_CURRENT | D3DTA_ALPHAREPLICATE},
          {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR}}},
    };
    // Taken by reference, as the trace subtracts the start of the table to number the case.
    for (const auto& stages : kCases) {
        SCOPED_TRACE(testing::Message{} << "case " << &stages - kCases);
        const D3DCOLOR expected = Expected(stages, kTexels);
        const D3DCOLOR actual = rig.Draw(stages);
        EXPECT_PRED2(Near, actual, expected) << std::hex << actual << " for " << expected;
    }
}

// Values that no operation or argument has.
TEST(TextureStage, UnknownValuesDoNoHarm) {
    StageRig rig;
    // Neither value belongs to the operations or the argument sources that Direct3D defines.
    constexpr DWORD kNoOperation = 99, kNoArgument = 7;
    const struct {
        Stage stage;
        bool opaqueTexture;
        // The effect depends on which half is unknown. An unknown colour operation leaves the
        // whole diffuse colour, while an unknown alpha operation still lets the texel's colour
        // through: 0x60 from the diffuse alpha and 0x806030 from the texel.
        D3DCOLOR expected;
    } kCases[] = {
        // An unknown operation disables the stage, and with it the stage's alpha.
        {{{kNoOperation}, {D3DTOP_SELECTARG1}}, false, kDiffuse},
        {{{D3DTOP_SELECTARG1}, {kNoOperation}}, false, (kDiffuse & 0xFF000000) | (kTexel0 & 0xFFFFFF)},
        // An unknown argument adds nothing to the combiner's word, which leaves the diffuse colour.
        {{{D3DTOP_MODULATE, D3DTA_TEXTURE, kNoArgument}, {D3DTOP_SELECTARG1}},
         false,
         Expected(std::array{Stage{{D3DTOP_MODULATE}, {D3DTOP_SELECTARG1}}}, kTexels)},
        // The legacy alpha override takes the texture's alpha where it has one, else the diffuse alpha.
        {{{D3DTOP_SELECTARG1}, {D3DTOP_LEGACY_ALPHAOVR}}, false, kTexel0},
        {{{D3DTOP_SELECTARG1}, {D3DTOP_LEGACY_ALPHAOVR}},
         true,
         (kDiffuse & 0xFF000000) | (kTexel0 & 0xFFFFFF)},
    };
    for (const auto& [stage, opaqueTexture, expected] : kCases) {
        SCOPED_TRACE(testing::Message{} << "case " << &stage - &kCases[0].stage);
        const D3DCOLOR actual = rig.Draw(std::span{&stage, 1}, opaqueTexture);
        EXPECT_PRED2(Near, actual, expected) << std::hex << actual << " for " << expected;
    }
}

// A texture of a format without alpha is opaque, whatever the chip reads from the bits that the format leaves
// unused: each operation gives its formula for a texel alpha of one.
TEST(TextureStage, TakesATextureWithoutAlphaAsOpaque) {
    StageRig rig;
    // The first texel has its alpha set to 255 here, which is how the formulas have to see the
    // texture that stores none.
    constexpr D3DCOLOR kOpaqueTexels[] = {kTexel0 | 0xFF000000, kTexel1};
    // With an alpha of one the formulas become simple: the blend gives the texel itself, the sum
    // weighted by inverse alpha adds nothing to it, and the sums that add alpha saturate at white.
    // In the alpha operations, the complement of the texel's alpha is 0.
    const Stage kCases[] = {
        {{D3DTOP_BLENDTEXTUREALPHA}, {D3DTOP_SELECTARG1}},
        {{D3DTOP_MODULATEALPHA_ADDCOLOR}, {D3DTOP_MODULATE}},
        {{D3DTOP_MODULATEINVALPHA_ADDCOLOR}, {D3DTOP_MODULATE, D3DTA_TEXTURE | D3DTA_COMPLEMENT}},
        {{D3DTOP_MODULATECOLOR_ADDALPHA}, {D3DTOP_ADD}},
        {{D3DTOP_MODULATEINVCOLOR_ADDALPHA}, {D3DTOP_ADD, D3DTA_TEXTURE | D3DTA_COMPLEMENT}},
    };
    for (const Stage& stage : kCases) {
        SCOPED_TRACE(testing::Message{} << "colour " << stage.color.op << ", alpha " << stage.alpha.op);
        const D3DCOLOR expected = Expected(std::span{&stage, 1}, kOpaqueTexels);
        // The last argument puts the texture without alpha into unit 0.
        const D3DCOLOR actual = rig.Draw(std::span{&stage, 1}, true);
        EXPECT_PRED2(Near, actual, expected) << std::hex << actual << " for " << expected;
    }
}

// The runtime asks before it draws; the first rule that fails is the answer.
TEST(TextureStage, ValidationNamesTheFirstRuleThatFails) {
    StageRig rig;
    const Stage kModulate{{D3DTOP_MODULATE}, {D3DTOP_SELECTARG1}};
    const Stage kNext{{D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT},
                      {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT}};
    // Blending is set by the rows because it decides one of the answers: the same three stages are
    // accepted with blending off and refused with it on.
    const Commands kBlend = Commands{}
                                .State(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE)
                                .State(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA)
                                .State(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    const Commands kNoBlend = Commands{}.State(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    const struct {
        std::vector<Stage> stages;
        // A reference to one of the two command lists above, which outlive the table.
        const Commands& states;
        HRESULT code;
        // Checked for refused stages as well, so validation has to report a count even along with
        // an error.
        DWORD passes;
    } kCases[] = {
        {{kModulate}, kBlend, DD_OK, 1},
        {{kModulate, kNext}, kBlend, DD_OK, 1},
        {{kModulate, kNext, kNext}, kNoBlend, DD_OK, 2},
        {{kModulate, kNext, kNext}, kBlend, D3DERR_UNSUPPORTEDALPHAOPERATION, 2},
        {{{{D3DTOP_SUBTRACT, D3DTA_DIFFUSE, D3DTA_TEXTURE}, {D3DTOP_SELECTARG1}}},
         kNoBlend,
         D3DERR_UNSUPPORTEDCOLORARG,
         1},
        {{{{D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TEXTURE}, {D3DTOP_SELECTARG1}}},
         kNoBlend,
         D3DERR_UNSUPPORTEDCOLORARG,
         1},
        {{{{D3DTOP_PREMODULATE}, {D3DTOP_SELECTARG1}}}, kNoBlend, D3DERR_UNSUPPORTEDCOLOROPERATION, 1},
        {{{{D3DTOP_MODULATE}, {D3DTOP_ADDSMOOTH}}}, kNoBlend, D3DERR_UNSUPPORTEDALPHAOPERATION, 1},
        {{{{D3DTOP_MODULATE}, {D3DTOP_ADD, D3DTA_DIFFUSE, D3DTA_TFACTOR}}},
         kNoBlend,
         D3DERR_UNSUPPORTEDALPHAARG,
         1},
    };
    for (const auto& [stages, states, code, passes] : kCases) {
        SCOPED_TRACE(testing::Message{} << "case " << &stages - &kCases[0].stages);
        // The draw serves to set the stages and its pixel is ignored. The blend states follow it,
        // so that validation sees both.
        rig.Draw(stages);
        rig.Send(states);
        const sim::Validation validation = rig.Device().Validate();
        EXPECT_EQ(validation.code, code);
        EXPECT_EQ(validation.passes, passes);
    }

    // These stages are valid, as the first row shows, so the filter is the one thing left to
    // object to. It comes last because Draw does not reset filters, and the setting would spoil
    // the rows above.
    rig.Draw(std::array{kModulate});
    rig.Send(Commands{}.StageState(0, D3DTSS_MAGFILTER, D3DTFG_ANISOTROPIC));
    EXPECT_EQ(rig.Device().Validate().code, D3DERR_CONFLICTINGTEXTUREFILTER);
}

TEST(TextureStage, OneStageUsesOneCombinerStageAndAStateThatStaysCostsNothing) {
    StageRig rig;
    rig.Draw(std::array{Stage{{D3DTOP_MODULATE}, {D3DTOP_SELECTARG1}}});
    D3DContext& ctx = rig.Context();
    EXPECT_EQ(ctx.stages.dwTextureCount, 1u);
    EXPECT_FALSE(ctx.hw.dwStageGlobal & texture_stage::kSecondCombiner);
    // With the second combiner stage off, its word repeats the first one's.
    EXPECT_EQ(ctx.hw.adwTexImageBE[1], ctx.hw.adwTexImageBE[0]);
    EXPECT_FALSE(ctx.hw.dwModeWord & mode_word::kTwoTextures);

    // Cleared by hand, so that whatever is dirty afterwards comes from the one call that follows.
    ctx.hw.dwHwDirty = 0;
    // The draw above has set this very value already, so nothing may be marked for sending to the
    // chip.
    SetTextureStageState(ctx, 0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    EXPECT_EQ(ctx.hw.dwHwDirty, 0u);
    SetTextureStageState(ctx, 0, D3DTSS_COLOROP, D3DTOP_ADD);
    EXPECT_NE(ctx.hw.dwHwDirty, 0u);
}

// Three stages take two passes, unless the third can be left to the blender, which is exact only when it
// dithers into a target of more than 16 bits.
TEST(TextureStage, ThreeStagesChooseTheirPasses) {
    StageRig rig;
    const Stage kFirst{{D3DTOP_MODULATE}, {D3DTOP_SELECTARG1}};
    const Stage kLater{{D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT},
                       {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT}};
    const Stage kSubtract{{D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_CURRENT}, {D3DTOP_SELECTARG2}};
    // Both ways of handling a third stage are masked together, so a row also fails when the wrong
    // one of the two is set, or both.
    constexpr DWORD kPasses = mode_word::kTwoPass | mode_word::kThreeStageReplay;
    const struct {
        Stage third;
        BOOL dither;
        // 0 stands for a single pass, which is enough once the third stage is disabled.
        DWORD mode;
    } kCases[] = {
        {kLater, TRUE, mode_word::kThreeStageReplay},
        {kLater, FALSE, mode_word::kTwoPass},
        {kSubtract, TRUE, mode_word::kTwoPass},
        {{{D3DTOP_DISABLE}, {D3DTOP_DISABLE}}, TRUE, 0},
    };
    for (const auto& [third, dither, mode] : kCases) {
        SCOPED_TRACE(testing::Message{} << "third stage " << third.color.op << ", dither " << dither);
        // Sent before the draw, which then chooses the passes with the dither state already in
        // place.
        rig.Send(Commands{}.State(D3DRENDERSTATE_DITHERENABLE, dither));
        rig.Draw(std::array{kFirst, kLater, third});
        EXPECT_EQ(rig.Context().hw.dwModeWord & kPasses, mode);
    }

    // A change of state or of target alone chooses again.
    const SurfaceChain highColor = rig.DirectDraw().Create({.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE,
                                                            .size = {32, 32},
                                                            .format = sim::format::kRgb565});
    ASSERT_TRUE(highColor);
    // The starting point for the changes below: dithering is on from the last row above and the
    // target is the rig's own, so the third stage is left to the blender.
    rig.Draw(std::array{kFirst, kLater, kLater});
    // The rows build on one another. The third one, for example, goes to two passes with dithering
    // on, because its target has just 16 bits.
    const struct {
        Commands commands;
        DWORD mode;
    } kChanges[] = {
        {Commands{}.State(D3DRENDERSTATE_DITHERENABLE, FALSE), mode_word::kTwoPass},
        {Commands{}.State(D3DRENDERSTATE_DITHERENABLE, TRUE), mode_word::kThreeStageReplay},
        {Commands{}.RenderTarget(*highColor), mode_word::kTwoPass},
        {Commands{}.RenderTarget(rig.Target()), mode_word::kThreeStageReplay},
    };
    for (const auto& [commands, mode] : kChanges) {
        SCOPED_TRACE(testing::Message{} << "change " << &commands - &kChanges[0].commands);
        // No stage is set and nothing is drawn here, so the mode has to be right as soon as the
        // change itself has been handled.
        rig.Send(commands);
        EXPECT_EQ(rig.Context().hw.dwModeWord & kPasses, mode);
    }
}

// The chip model draws only the common operations; the others, and words merged into one combiner stage,
// are checked as the chip's words.
TEST(TextureStage, OtherOperationsAndMergedStagesMakeTheChipsWords) {
    StageRig rig;
    const Operation kTexelAlpha{D3DTOP_SELECTARG1};
    const Stage kDisabled{{D3DTOP_DISABLE}, {D3DTOP_DISABLE}};
    constexpr DWORD kDisabledAfter = 0x43200003;  // what a disabled second stage passes on
    const struct {
        Stage first;
        Stage second;
        // The words of the first and second combiner stage. Blends that differ in whose alpha
        // weights them differ in the last digit alone: 0 for the diffuse colour, 8 for the
        // texture, 4 for the factor. In a first stage the current colour is the diffuse one, so
        // BLENDCURRENTALPHA has the same word as BLENDDIFFUSEALPHA.
        std::array<DWORD, 2> words;
    } kCases[] = {
        {{{D3DTOP_ADDSMOOTH}, kTexelAlpha}, kDisabled, {0x00404003, 0x43420003}},
        {{{D3DTOP_BLENDDIFFUSEALPHA}, kTexelAlpha}, kDisabled, {0x00527200, kDisabledAfter}},
        {{{D3DTOP_BLENDTEXTUREALPHA}, kTexelAlpha}, kDisabled, {0x00527208, kDisabledAfter}},
        {{{D3DTOP_BLENDFACTORALPHA}, kTexelAlpha}, kDisabled, {0x00527204, kDisabledAfter}},
        {{{D3DTOP_BLENDTEXTUREALPHAPM}, kTexelAlpha}, kDisabled, {0x00424A08, kDisabledAfter}},
        {{{D3DTOP_BLENDCURRENTALPHA}, kTexelAlpha}, kDisabled, {0x00527200, kDisabledAfter}},
        // The texture has alpha, so the second stage takes its sum as it stands.
        {{{D3DTOP_MODULATECOLOR_ADDALPHA}, kTexelAlpha}, kDisabled, {0x00600040, 0x43220023}},
        {{{D3DTOP_MODULATEINVCOLOR_ADDALPHA}, kTexelAlpha}, kDisabled, {0x00600040, 0x43220023}},
        // A bump map with no stage after it only hands on the diffuse colour.
        {{{D3DTOP_BUMPENVMAP}, kTexelAlpha}, kDisabled, {0x42200000, kDisabledAfter}},
        {{{D3DTOP_BUMPENVMAPLUMINANCE}, kTexelAlpha}, kDisabled, {0x42200000, kDisabledAfter}},
        // A first stage that only selects the texel has the second stage fetch that texel's alpha itself.
        {{{D3DTOP_SELECTARG1}, kTexelAlpha},
         {{D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT}, {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT}},
         {0x80000000, 0x42600003}},
    };
    for (const auto& [first, second, words] : kCases) {
        SCOPED_TRACE(testing::Message{} << "first stage " << first.color.op);
        // The draw makes the driver route the stages; its pixel is ignored, as the model does not
        // draw most of these operations.
        rig.Draw(std::array{first, second});
        const DWORD* const image = rig.Context().hw.adwTexImageBE;
        EXPECT_EQ((std::array{image[0], image[1]}), words) << std::hex << image[0] << ", " << image[1];
        // The second combiner stage is on in all of these cases, even where the second texture
        // stage is disabled and it merely passes the colour on.
        EXPECT_TRUE(rig.Context().hw.dwStageGlobal & texture_stage::kSecondCombiner);
    }
}

// Laying the texel over the diffuse colour by the texel's own alpha is a mode of the chip's that leaves the
// combiner out. A texture whose alpha the chip makes up, a second stage, or an alpha other than the diffuse
// one needs the combiner.
TEST(TextureStage, LaysATexelOverTheDiffuseColourInTheChipsDecalMode) {
    StageRig rig;
    // Both halves matter for the decal mode: the colour blends by the texel's alpha and the alpha
    // is the diffuse one. kTexelAlpha below differs in the alpha alone and needs the combiner.
    const Stage kOverDiffuse{{D3DTOP_BLENDTEXTUREALPHA}, {D3DTOP_SELECTARG2}};
    const Stage kThenModulate{{D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT},
                              {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT}};
    const Stage kTexelAlpha{{D3DTOP_BLENDTEXTUREALPHA}, {D3DTOP_SELECTARG1}};
    const struct {
        const char* name;
        std::vector<Stage> stages;
        bool opaqueTexture;
        bool decal;
        // An opaque texel covers the diffuse colour completely, so the second case expects the
        // texel's colour with the diffuse alpha.
        D3DCOLOR expected;
    } kCases[] = {
        {"a texture with alpha", {kOverDiffuse}, false, true, Expected(std::array{kOverDiffuse}, kTexels)},
        {"a texture without alpha",
         {kOverDiffuse},
         true,
         false,
         (kDiffuse & 0xFF000000) | (kTexel0 & 0xFFFFFF)},
        {"a second stage",
         {kOverDiffuse, kThenModulate},
         false,
         false,
         Expected(std::array{kOverDiffuse, kThenModulate}, kTexels)},
        {"the texel's alpha", {kTexelAlpha}, false, false, Expected(std::array{kTexelAlpha}, kTexels)},
    };
    for (const auto& [name, stages, opaqueTexture, decal, expected] : kCases) {
        SCOPED_TRACE(name);
        const D3DCOLOR actual = rig.Draw(stages, opaqueTexture);
        // The pixel has to be right whichever way the driver chose, so the decal mode is held to
        // the same formula as the combiner.
        EXPECT_PRED2(Near, actual, expected) << std::hex << actual << " for " << expected;
        const RegisterImages& hw = rig.Context().hw;
        EXPECT_EQ((hw.dwStageGlobal & texture_stage::kDecal) != 0, decal);
        // What follows holds in decal mode alone: no combiner words, no second combiner stage, and
        // the blender taking its alpha from the interpolated colour, since no combiner supplies
        // one.
        if (!decal) continue;
        EXPECT_EQ((std::array{hw.adwTexImageBE[0], hw.adwTexImageBE[1]}), (std::array<DWORD, 2>{0, 0}));
        EXPECT_FALSE(hw.dwStageGlobal & texture_stage::kSecondCombiner);
        EXPECT_EQ(hw.dwBlendImage & blend::kAlphaSourceMask, blend::kInterpolatedAlpha);
    }
}

// The second combiner stage cannot multiply two alphas of which neither is its texel's, so the first stage
// takes over the diffuse alpha's product, and the states read back as rewritten. A product with the second
// texel's alpha stays where it is.
TEST(TextureStage, MovesAProductWithTheDiffuseAlphaIntoTheFirstStage) {
    StageRig rig;
    // The alpha only selects the texel, so its second argument has no effect on the pixel. It
    // names the factor so that a rewrite shows: the moved product replaces it with the diffuse
    // colour.
    const Stage kTexelAlpha{{D3DTOP_MODULATE}, {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_TFACTOR}};
    using AlphaStates = std::array<DWORD, 3>;
    const struct {
        Operation secondAlpha;
        // The alpha operation and its two arguments as each stage reads back afterwards. In the
        // first case the pixel's alpha is the same either way: 192 x 96 / 255 = 72, whether the
        // first stage multiplies or the second.
        std::array<AlphaStates, 2> states;
    } kCases[] = {
        {{D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_CURRENT},
         {AlphaStates{D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE},
          AlphaStates{D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT}}},
        {{D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT},
         {AlphaStates{D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_TFACTOR},
          AlphaStates{D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT}}},
    };
    for (const auto& [secondAlpha, states] : kCases) {
        SCOPED_TRACE(testing::Message{} << "second alpha of " << secondAlpha.first);
        const std::array stages{kTexelAlpha, Stage{{D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT}, secondAlpha}};
        const D3DCOLOR actual = rig.Draw(stages);
        // Worked out from the stages as they were asked for, so the rewriting must not change the
        // pixel.
        const D3DCOLOR expected = Expected(stages, kTexels);
        EXPECT_PRED2(Near, actual, expected) << std::hex << actual << " for " << expected;
        for (ULONG i = 0; i < 2; ++i) {
            const DWORD* const adwState = rig.Context().stages.adwTSS[i];
            EXPECT_EQ((AlphaStates{adwState[D3DTSS_ALPHAOP], adwState[D3DTSS_ALPHAARG1],
                                   adwState[D3DTSS_ALPHAARG2]}),
                      states[i])
                << "stage " << i;
        }
    }
}

// Three bytes a texel: the two offsets in the lower ones and the luminance in the top one.
constexpr DDPIXELFORMAT kBumpLuminance =
    sim::format::Masked(DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE, 24, 0xFF, 0xFF00, 0xFF0000);

// After a bump map with luminance the first combiner stage scales what the second one does by the map's
// luminance, or, for a map without any, by the constant of the first stage's luminance scale and offset in
// the texture factor's alpha. Only the colour halves are fixed; the alpha halves follow the stages.
TEST(TextureStage, ScalesTheStageAfterABumpMapByItsLuminance) {
    StageRig rig;
    const SurfaceChain withLuminance = rig.Direct3D().CreateTexture({4, 4}, kBumpLuminance);
    const SurfaceChain without = rig.Direct3D().CreateTexture({4, 4}, sim::format::kBumpDuDv);
    ASSERT_TRUE(withLuminance && without);
    // These states stay through all the cases below. The loops change only the texture of stage 0
    // and the colour operation of stage 1.
    rig.Send(Commands{}
                 .FloatStageState(0, D3DTSS_BUMPENVLSCALE, 0.5f)
                 .FloatStageState(0, D3DTSS_BUMPENVLOFFSET, 0.25f)
                 .ColorOp(0, D3DTOP_BUMPENVMAPLUMINANCE)
                 .AlphaOp(0, D3DTOP_SELECTARG1)
                 .AlphaOp(1, D3DTOP_SELECTARG2)
                 .ColorOp(2, D3DTOP_DISABLE));
    // Where the first combiner stage takes its weight from; one of these is added to the first
    // word of the table.
    constexpr DWORD kByLuminance = 0xC, kByFactor = 0x4;
    constexpr BYTE kConstant = 191;  // (0.5 + 0.25) x 255
    const struct {
        DWORD operation;
        DWORD first;  // and the weight, unless it only selects
        DWORD second;
    } kCases[] = {
        {D3DTOP_SELECTARG1, 0x600803, 0x200003}, {D3DTOP_SELECTARG2, 0x200000, 0x200003},
        {D3DTOP_MODULATE, 0x600800, 0x600003},   {D3DTOP_MODULATE2X, 0x608800, 0x600003},
        {D3DTOP_MODULATE4X, 0x610800, 0x600003},
    };
    for (const bool bConstant : {false, true}) {
        rig.Send(Commands{}.Texture(0, bConstant ? *without : *withLuminance));
        for (const auto& [operation, first, second] : kCases) {
            SCOPED_TRACE(testing::Message{} << "operation " << operation
                                            << (bConstant ? " by the constant" : ""));
            rig.Send(Commands{}.ColorOp(1, operation));
            const RegisterImages& hw = rig.Context().hw;
            // Selecting the current colour has no texel to scale, so it gets no weight from either
            // source.
            const DWORD dwWeight = operation == D3DTOP_SELECTARG2 ? 0 : bConstant ? kByFactor : kByLuminance;
            // The mask leaves out the alpha half, which follows the alpha operations and not this
            // table.
            EXPECT_EQ(hw.adwTexImageBE[0] & combine_color::kMask, first | dwWeight)
                << std::hex << hw.adwTexImageBE[0];
            EXPECT_EQ(hw.adwTexImageBE[1] & combine_color::kMask, second) << std::hex << hw.adwTexImageBE[1];
            // With the constant, 191 = 0xBF takes the place of the factor's alpha and the colour
            // stays, giving 0xBFF02070. A map with its own luminance leaves the factor as the
            // application set it.
            EXPECT_EQ(hw.dwTexFactorImage,
                      bConstant ? (kFactor & 0xFFFFFF) | DWORD{kConstant} << 24 : kFactor);
            EXPECT_TRUE(hw.dwModeWord & mode_word::kBumpPassOrder);
        }
    }
}

// A bump map needs a stage after it whose coordinates it moves, and one with luminance a textured stage whose
// colour it can scale. A smooth sum comes second only after a stage that selects its texel, and a sum
// weighted by the texel's alpha only after one that selects.
TEST(TextureStage, ValidationKnowsWhereBumpMapsAndSumsFit) {
    StageRig rig;
    const SurfaceChain bump = rig.Direct3D().CreateTexture({4, 4}, sim::format::kBumpDuDv);
    const SurfaceChain bumpLuminance = rig.Direct3D().CreateTexture({4, 4}, kBumpLuminance);
    ASSERT_TRUE(bump && bumpLuminance);
    struct Setting {
        SurfaceHandle texture;
        // A stage that a row leaves out has no texture and a disabled operation, so the rows list
        // just the stages they need.
        Operation color = {D3DTOP_DISABLE};
    };
    const SurfaceHandle color0 = rig.Texture(0), color1 = rig.Texture(1), none{};
    const Operation kOnCurrent{D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT};
    const Operation kSelect{D3DTOP_SELECTARG1};
    const struct {
        const char* name;
        // Order is the point of many rows: the same operation can be accepted after one stage and
        // refused after another, or in the first stage and not in the last.
        std::array<Setting, 3> stages;
        HRESULT code;
        DWORD passes;
    } kCases[] = {
        {"a bump map before a stage", {{{*bump, {D3DTOP_BUMPENVMAP}}, {color1, kOnCurrent}}}, DD_OK, 1},
        {"a bump map of colours",
         {{{color0, {D3DTOP_BUMPENVMAP}}, {color1, kOnCurrent}}},
         D3DERR_UNSUPPORTEDCOLORARG,
         1},
        {"a bump map before nothing", {{{*bump, {D3DTOP_BUMPENVMAP}}}}, D3DERR_UNSUPPORTEDCOLORARG, 1},
        {"a bump map in the last stage",
         {{{color0, {D3DTOP_MODULATE}}, {color1, kOnCurrent}, {*bump, {D3DTOP_BUMPENVMAP}}}},
         D3DERR_UNSUPPORTEDCOLOROPERATION,
         2},
        {"luminance before a product",
         {{{*bumpLuminance, {D3DTOP_BUMPENVMAPLUMINANCE}}, {color1, kOnCurrent}}},
         DD_OK,
         1},
        {"luminance before an untextured stage",
         {{{*bumpLuminance, {D3DTOP_BUMPENVMAPLUMINANCE}},
           {none, {D3DTOP_SELECTARG2, D3DTA_DIFFUSE, D3DTA_CURRENT}}}},
         D3DERR_UNSUPPORTEDCOLORARG,
         1},
        {"luminance before a sum",
         {{{*bumpLuminance, {D3DTOP_BUMPENVMAPLUMINANCE}},
           {color1, {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT}}}},
         D3DERR_UNSUPPORTEDCOLOROPERATION,
         1},
        {"luminance in the second stage before a sum",
         {{{color0, kSelect},
           {*bumpLuminance, {D3DTOP_BUMPENVMAPLUMINANCE}},
           {color1, {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT}}}},
         DD_OK,
         2},
        {"a smooth sum after a texel",
         {{{color0, kSelect}, {color1, {D3DTOP_ADDSMOOTH, D3DTA_TEXTURE, D3DTA_CURRENT}}}},
         DD_OK,
         1},
        {"a smooth sum first", {{{color0, {D3DTOP_ADDSMOOTH}}}}, D3DERR_UNSUPPORTEDCOLORARG, 1},
        {"a smooth sum after the diffuse colour",
         {{{color0, {D3DTOP_SELECTARG2}}, {color1, {D3DTOP_ADDSMOOTH, D3DTA_TEXTURE, D3DTA_CURRENT}}}},
         D3DERR_UNSUPPORTEDCOLORARG,
         1},
        {"a smooth sum with the diffuse colour",
         {{{color0, kSelect}, {color1, {D3DTOP_ADDSMOOTH, D3DTA_TEXTURE, D3DTA_DIFFUSE}}}},
         D3DERR_UNSUPPORTEDCOLORARG,
         1},
        {"a sum by the texel's alpha after a texel",
         {{{color0, kSelect}, {color1, {D3DTOP_MODULATEALPHA_ADDCOLOR, D3DTA_TEXTURE, D3DTA_CURRENT}}}},
         DD_OK,
         1},
        {"a sum by the texel's alpha after a product",
         {{{color0, {D3DTOP_MODULATE}},
           {color1, {D3DTOP_MODULATEALPHA_ADDCOLOR, D3DTA_TEXTURE, D3DTA_CURRENT}}}},
         D3DERR_UNSUPPORTEDCOLOROPERATION,
         1},
        {"a sum with the texel's alpha alone", {{{color0, {D3DTOP_MODULATECOLOR_ADDALPHA}}}}, DD_OK, 1},
        {"a sum with the texel's alpha before a stage",
         {{{color0, {D3DTOP_MODULATECOLOR_ADDALPHA}}, {color1, kOnCurrent}}},
         D3DERR_UNSUPPORTEDCOLOROPERATION,
         1},
    };
    for (const auto& [name, stages, code, passes] : kCases) {
        SCOPED_TRACE(name);
        Commands commands;
        // All three stages are sent for each case, including those the row leaves out, so that
        // nothing of the previous case remains to be validated.
        for (int i = 0; i < 3; ++i) {
            const auto& [texture, color] = stages[i];
            commands.Texture(i, texture)
                .ColorOp(i, color.op, color.first, color.second)
                .AlphaOp(i, D3DTOP_SELECTARG1);
        }
        rig.Send(commands);
        // Nothing is drawn; validation has to judge from the states alone.
        const sim::Validation validation = rig.Device().Validate();
        EXPECT_EQ(validation.code, code);
        EXPECT_EQ(validation.passes, passes);
    }
}

// The chip reads no texel of a texture in system memory, nor colours from a bump map, nor alpha from a
// texture that has none; an operation that only selects the other argument reads nothing.
TEST(TextureStage, ValidationRefusesTexelsThatTheChipCannotRead) {
    StageRig rig;
    // The format is an ordinary one with alpha, so the memory is the only thing wrong with this
    // texture.
    const SurfaceChain inSystemMemory =
        rig.Direct3D().CreateTexture({4, 4}, sim::format::kArgb8888, 1, DDSCAPS_SYSTEMMEMORY);
    const SurfaceChain bump = rig.Direct3D().CreateTexture({4, 4}, sim::format::kBumpDuDv);
    ASSERT_TRUE(inSystemMemory && bump);
    // Selects the second argument, the diffuse colour, so a stage half using it reads no texel.
    const Operation kOther{D3DTOP_SELECTARG2};
    const struct {
        const char* name;
        SurfaceHandle texture;
        Stage stage;
        // A bump map is refused as a colour argument even where only the alpha operation reads it,
        // whereas an alpha that the format lacks is refused as an alpha argument.
        HRESULT code;
    } kCases[] = {
        {"a texture in system memory",
         *inSystemMemory,
         {{D3DTOP_MODULATE}, kOther},
         D3DERR_UNSUPPORTEDCOLORARG},
        {"beside a texture in system memory", *inSystemMemory, {kOther, kOther}, DD_OK},
        {"a bump map's colours", *bump, {{D3DTOP_SELECTARG1}, kOther}, D3DERR_UNSUPPORTEDCOLORARG},
        {"beside a bump map", *bump, {kOther, kOther}, DD_OK},
        {"a bump map's alpha", *bump, {kOther, {D3DTOP_MODULATE}}, D3DERR_UNSUPPORTEDCOLORARG},
        {"an alpha made up", rig.Texture(2), {kOther, {D3DTOP_ADDSIGNED}}, D3DERR_UNSUPPORTEDALPHAARG},
        {"an alpha of its own", rig.Texture(0), {kOther, {D3DTOP_ADDSIGNED}}, DD_OK},
    };
    for (const auto& [name, texture, stage, code] : kCases) {
        SCOPED_TRACE(name);
        // Disabling the second stage keeps anything left there out of the answer, and the texture
        // is bound anew for each case.
        rig.Send(Commands{}
                     .Texture(0, texture)
                     .ColorOp(0, stage.color.op, stage.color.first, stage.color.second)
                     .AlphaOp(0, stage.alpha.op, stage.alpha.first, stage.alpha.second)
                     .ColorOp(1, D3DTOP_DISABLE));
        EXPECT_EQ(rig.Device().Validate().code, code);
    }
}

// What the stages leave in the register images, for comparing two contexts. A unit without a texture reads
// nothing of its control word, whose every-stage bit a new context starts without.
std::vector<DWORD> StageImagesOf(const D3DContext& ctx) {
    const RegisterImages& hw = ctx.hw;
    // The order is of no importance in itself, but both contexts must go through the same one,
    // since the lists are compared element by element.
    std::vector<DWORD> images{hw.dwModeWord,        hw.dwPixelFeatureFlags, hw.dwTexFactorImage,
                              hw.dwStageGlobal,     hw.dwBlendImage,        ctx.stages.dwTextureCount,
                              hw.dwTexCoordCtlImage};
    for (ULONG i = 0; i < kTextureStages; ++i) {
        images.insert(images.end(),
                      {hw.adwTexImageBE[i], hw.adwTexCtlImage[i] & ~texture_control::kEveryStage,
                       hw.adwTexFilterImage[i], hw.adwTexImage8A[i], hw.adwColorKeyLowImage[i],
                       hw.adwTexStageImage[i]});
    }
    images.insert(images.end(), std::begin(ctx.stages.dwUnitCoordStage),
                  std::end(ctx.stages.dwUnitCoordStage));
    return images;
}

// After random changes, the stages come out as in a new context given only the final values.
TEST(TextureStage, HistoryDoesNotMatter) {
    StageRig rig;
    // The empty handle is among the choices, so the random changes unbind textures as well as bind
    // them.
    const SurfaceHandle textures[] = {{}, rig.Texture(0), rig.Texture(1), rig.Texture(2)};
    constexpr DWORD kOperations[] = {
        D3DTOP_DISABLE,          D3DTOP_SELECTARG1, D3DTOP_SELECTARG2,
        D3DTOP_MODULATE,         D3DTOP_MODULATE2X, D3DTOP_ADD,
        D3DTOP_ADDSIGNED,        D3DTOP_SUBTRACT,   D3DTOP_MODULATEALPHA_ADDCOLOR,
        D3DTOP_BLENDTEXTUREALPHA};
    constexpr DWORD kArguments[] = {D3DTA_TEXTURE,
                                    D3DTA_DIFFUSE,
                                    D3DTA_CURRENT,
                                    D3DTA_TFACTOR,
                                    D3DTA_TEXTURE | D3DTA_COMPLEMENT,
                                    D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE};
    // The seeds are fixed, so a history that fails can be run again.
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        Random random{seed};
        // Each seed starts from a new context. The textures belong to the DirectDraw object and
        // not to the device, so their handles remain good.
        rig.RenewDevice();
        // The maps keep the last value for each state, which is exactly what the second context is
        // given.
        std::map<std::pair<int, DWORD>, DWORD> stages;
        std::map<DWORD, DWORD> states;
        // Every change is noted and then sent in a batch of its own, so the driver deals with each
        // one by itself.
        const auto setStage = [&](int stage, DWORD state, DWORD value) {
            stages[{stage, state}] = value;
            rig.Send(Commands{}.StageState(stage, state, value));
        };
        const auto setState = [&](DWORD state, DWORD value) {
            states[state] = value;
            rig.Send(Commands{}.State(state, value));
        };
        for (int step = 0; step < 40; ++step) {
            const int stage = random.Between(0, 2);
            switch (random.Between(0, 6)) {
                case 0: setStage(stage, D3DTSS_TEXTUREMAP, random.Pick(textures).value); break;
                case 1: setStage(stage, D3DTSS_COLOROP, random.Pick(kOperations)); break;
                case 2: setStage(stage, D3DTSS_ALPHAOP, random.Pick(kOperations)); break;
                case 3:
                    setStage(stage,
                             random.OneOf<DWORD>({D3DTSS_COLORARG1, D3DTSS_COLORARG2, D3DTSS_ALPHAARG2}),
                             random.Pick(kArguments));
                    break;
                // The values 1 to 3 are defined for the address state and for both filters, so one
                // range does for all three.
                case 4:
                    setStage(stage,
                             random.OneOf<DWORD>({D3DTSS_ADDRESSU, D3DTSS_MINFILTER, D3DTSS_MAGFILTER}),
                             random.Between(1, 3));
                    break;
                case 5:
                    setState(
                        random.OneOf<DWORD>({D3DRENDERSTATE_DITHERENABLE, D3DRENDERSTATE_ALPHABLENDENABLE,
                                             D3DRENDERSTATE_COLORKEYENABLE, D3DRENDERSTATE_ALPHATESTENABLE}),
                        random.OneIn(2));
                    break;
                default: setState(D3DRENDERSTATE_TEXTUREFACTOR, random.Next());
            }
            // An occasional draw makes the driver bring the chip up to date in the middle of the
            // history, with later changes then building on that.
            if (random.OneIn(5)) rig.DrawAsSet();
        }
        Commands final;
        // The maps are sorted, so the final values go out by stage and state number and not in the
        // order in which they were made.
        for (const auto& [key, value] : stages) final.StageState(key.first, key.second, value);
        for (const auto& [state, value] : states) final.State(state, value);
        // Taken before the draw here and in the new context alike, so both lists show the same
        // moment.
        const std::vector<DWORD> images = StageImagesOf(rig.Context());
        const D3DCOLOR pixel = rig.DrawAsSet();

        rig.RenewDevice();
        rig.Send(final);
        EXPECT_EQ(StageImagesOf(rig.Context()), images);
        // Compared exactly and not with Near: equal register images have to give the same pixel.
        EXPECT_EQ(rig.DrawAsSet(), pixel);
    }
}

// The chip draws only while the driver waits for it, so a texture that the processor overwrote too early
// would show its new texels.
TEST(TextureStage, AnUploadWaitsUntilTheChipHasDrawnWithTheOldTexels) {
    StageRig rig;
    const SurfaceChain fresh = rig.DirectDraw().Create(
        {.caps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, .size = {4, 4}, .format = sim::format::kArgb8888});
    ASSERT_TRUE(fresh);
    // The new texels differ from the old ones in every channel, so the pixel tells which of them
    // was read.
    FillTexels(*fresh, kTexel1);
    const Stage kTexelOnly{{D3DTOP_SELECTARG1}, {D3DTOP_SELECTARG1}};
    // Selecting the texel involves no arithmetic, so the pixel has to match exactly. This draw
    // also sets the stages that the ones below rely on.
    EXPECT_EQ(rig.Draw(std::array{kTexelOnly}), kTexel0);

    // From here to the upload nothing is read back, so the quad may still be waiting to be drawn
    // when the upload arrives.
    rig.Send(Commands{}.Clear({.flags = D3DCLEAR_TARGET}, {rig.Bounds()}));
    rig.Send(Commands{}.Draw(D3DPT_TRIANGLESTRIP, 2), ScreenQuad{kArea, kDiffuse});
    // The destination is the very texture that the quad before it uses.
    rig.Send(Commands{}.TexBlt(rig.Texture(0), *fresh, {0, 0, 4, 4}));
    EXPECT_EQ(rig.Pixels().Get(kInsideX, kInsideY), kTexel0);
    // The second draw shows that the upload was put off and not dropped.
    EXPECT_EQ(rig.DrawAsSet(), kTexel1);
}

}  // namespace
