// The register packets of a context's state: which groups go, in what words, at what cost, and who must
// send them again after the engine or the stream has served someone else.
#include "d3d/state_emission.h"

#include <algorithm>
#include <functional>
#include <iterator>

#include "chip/packet.h"
#include "d3d/context.h"
#include "sim/engine/drawing.h"
#include "tests/support/d3d_rig.h"

namespace {

using sim::Commands;

// Each header names one register per byte, and the low byte is written first. This one writes 8F,
// 8A, 8B and 8F again, so the mode word is both its first and its last value. A place holding 15
// is padding that carries no register, as in the combiner format header, whose only register is
// 8C.
constexpr DWORD kModeWordHeader = 0x8F8B8A8F;
constexpr DWORD kLeaveHeaders[] = {0x002B2A24, 0x15931557, 0x578F578F};
constexpr DWORD kEnterHeaders[] = {0x002B2A24, 0x15578F93};
constexpr DWORD kTargetHeaders[] = {0x2303AE07, 0x00570016, 0x20272657};
constexpr DWORD kCombinerFormatHeader = 0x1515158C;
constexpr DWORD kPixelHeaders[] = {0x1501003D, 0x7871B3B2, 0xBFBE1509};
// Six packets for the first texture unit and five for the second. At a header and four values, or
// 5 dwords, per packet, that gives the 30 and 55 dwords the cost tests expect. The fifth header
// equals the last one in kLeaveHeaders, which matters when a packet is looked up by its registers.
constexpr DWORD kFirstUnitHeaders[] = {0x159FBCBD, 0x8B8A9689, 0x168E8D8C,
                                       0xACABAAA9, 0x578F578F, 0xFEF6F9F1};
constexpr DWORD kSecondUnitHeaders[] = {0x8A8D8C8F, 0x969F898B, 0xACABAAA9, 0x15158F8E, 0xFCF4FDF5};
constexpr DWORD kLineCombinerWord = 0x00600000;

const ScreenQuad kQuad{{2, 2, 10, 10}, 0xFF20A040};

using Writes = std::vector<sim::RegisterWrite>;

// What reached the drawing registers during `draw`.
Writes WritesOf(D3DRig& rig, const std::function<void()>& draw) {
    // Work queued earlier must finish before the counters are cleared and the trace starts, or its
    // writes would count as the draw's. The second wait lets the chip take in what the draw
    // queued. The counters then still hold the cost of the draw alone, so a caller may read them
    // afterwards and drop the returned writes.
    rig.chip.RunUntilIdle();
    rig.counters = {};
    const sim::ChipTrace& trace = rig.chip.StartTrace();
    draw();
    rig.chip.RunUntilIdle();
    return trace.drawing;
}

// The registers that packets with these headers write, in order.
std::vector<Reg> RegistersOf(std::initializer_list<std::span<const DWORD>> headers) {
    std::vector<Reg> registers;
    for (std::span<const DWORD> part : headers) {
        for (DWORD header : part) {
            for (ULONG place = 0; place < kPacketPlaces; ++place) {
                // The shift brings the byte for this place to the bottom: 0x15158F00 yields 00,
                // then 8F, then two paddings that are dropped. Expected lists therefore hold the
                // same registers a trace shows, with no gaps for padding.
                const Reg reg = RegisterOfIndex(header >> 8 * place);
                if (!IsPadding(reg)) registers.push_back(reg);
            }
        }
    }
    return registers;
}

std::vector<Reg> RegistersIn(const Writes& writes) {
    std::vector<Reg> registers;
    for (const sim::RegisterWrite& write : writes) registers.push_back(write.reg);
    return registers;
}

// The values of the packet with this header, wherever it was written.
std::vector<DWORD> PacketWith(const Writes& writes, DWORD header) {
    // A trace holds register writes and no headers, so the packet is found as a run of its
    // registers. The first run wins: where two packets write the same registers, the result is the
    // earlier one. An empty result means that no such run was written, and callers that index into
    // it rely on a match.
    const std::vector<Reg> wanted = RegistersOf({{&header, 1}});
    const std::vector<Reg> all = RegistersIn(writes);
    const auto found = std::search(all.begin(), all.end(), wanted.begin(), wanted.end());
    std::vector<DWORD> values;
    if (found == all.end()) return values;
    for (auto at = found; at != found + wanted.size(); ++at) values.push_back(writes[at - all.begin()].value);
    return values;
}

class EmissionTest : public testing::Test {
protected:
    EmissionTest() {
        // The fill comes before the draw because a fill through DirectDraw changes the engine's
        // mode. The draw then leaves the engine and the stream with this context and its state
        // sent, which is the starting point the cost tests need: an emission with nothing dirty
        // must cost 0.
        texture->Fill(0xFF808080);
        rig.Send(Commands{}.Draw(D3DPT_TRIANGLESTRIP, 2), kQuad);
    }

    // What the chip takes in for one emission, without the call of the list that carries it.
    int EmittedDwords(DWORD flDirty) {
        rig.chip.RunUntilIdle();
        // The flags are overwritten rather than added to, so groups made dirty by earlier calls
        // such as BindTextures don't enter the count.
        ctx.hw.dwHwDirty = flDirty;
        rig.counters = {};
        EmitContextState(ctx);
        rig.chip.RunUntilIdle();
        // Any dirty group costs exactly one submission and a clean state costs none. The call of
        // the list is taken off once per submission below, so the result holds for the packets
        // alone.
        EXPECT_EQ(rig.counters.kicks, flDirty ? 1 : 0);
        EXPECT_EQ(rig.counters.allocations + rig.counters.ioControls, 0);
        return rig.counters.dwords - rig.counters.paddingDwords - rig.counters.kicks * int{kListCallDwords};
    }

    // Stages from 0 up to the count get the same texture and a modulate operation, all in a single
    // call. Stages above the count keep what they had.
    void BindTextures(int stages) {
        Commands commands;
        for (int stage = 0; stage < stages; ++stage) {
            commands.Texture(stage, *texture).ColorOp(stage, D3DTOP_MODULATE);
        }
        rig.Send(commands);
    }

    // Members are built in this order, and both the context and the texture come from the rig, so
    // the rig has to stay first.
    D3DRig rig;
    D3DContext& ctx = rig.Context();
    sim::SurfaceChain texture = rig.Direct3D().CreateTexture({4, 4});
};

// The mode word goes first every time; the combiner's target packet makes the texture group dirty.
TEST_F(EmissionTest, CostsOnlyItsDirtyGroupsInOneSubmission) {
    // The leading 5 in each sum is the mode word packet. Target, pixel and mode groups are three
    // packets each, or 15 dwords, and the texture group for one unit is six, or 30. Everything
    // together makes 5 + 15 + 15 + 30 + 15 = 80.
    EXPECT_EQ(EmittedDwords(0), 0);
    EXPECT_EQ(EmittedDwords(HWDIRTY_TARGET), 5 + 15);
    EXPECT_EQ(EmittedDwords(HWDIRTY_PIXEL), 5 + 15);
    EXPECT_EQ(EmittedDwords(HWDIRTY_TEXTURE), 5 + 30);
    EXPECT_EQ(EmittedDwords(HWDIRTY_MODE), 5 + 15);
    EXPECT_EQ(EmittedDwords(HWDIRTY_ALL), 5 + 15 + 15 + 30 + 15);

    // DirectDraw leaves the engine in a mode that must be left first.
    texture->Fill(0xFF404040);
    // The total matches that of all groups, but its parts differ: after the mode word come 15
    // dwords to leave the old mode, then the pixel and texture groups that a mode change forces
    // out, then the mode group that was asked for.
    EXPECT_EQ(EmittedDwords(HWDIRTY_MODE), 5 + 15 + 15 + 30 + 15);

    BindTextures(1);
    // With a texture bound the target group gains the combiner format packet, so it grows from 15
    // to 20 dwords, and the 30 of the texture group follow although only the target was marked.
    EXPECT_EQ(EmittedDwords(HWDIRTY_TARGET), 5 + 20 + 30);
    BindTextures(2);
    ASSERT_EQ(ctx.stages.dwTextureCount, 2u);
    // Two units take 6 + 5 = 11 packets, or 55 dwords.
    EXPECT_EQ(EmittedDwords(HWDIRTY_TEXTURE), 5 + 55);
    EXPECT_EQ(EmittedDwords(HWDIRTY_ALL), 5 + 20 + 15 + 55 + 15);
}

TEST_F(EmissionTest, WritesItsGroupsInOrderWithTheirImages) {
    BindTextures(2);
    constexpr ULONG kBothModes = texture_stage::kSecondCombiner | texture_stage::kBumpMapping;
    // The shared word records the mode the engine is in. Claiming both modes here, while the
    // context doesn't want bump mapping, forces the emission to start with the packets that leave
    // a mode.
    ctx.pPDev->pAdapterShared->ulTextureStage = kBothModes;
    ctx.hw.dwHwDirty = HWDIRTY_TARGET | HWDIRTY_PIXEL | HWDIRTY_TEXTURE;
    const Writes writes = WritesOf(rig, [&] { EmitContextState(ctx); });
    EXPECT_EQ(RegistersIn(writes), RegistersOf({{&kModeWordHeader, 1},
                                                kLeaveHeaders,
                                                {&kCombinerFormatHeader, 1},
                                                kTargetHeaders,
                                                kPixelHeaders,
                                                kFirstUnitHeaders,
                                                kSecondUnitHeaders}));
    EXPECT_EQ(ctx.hw.dwHwDirty, 0u);

    using Values = std::vector<DWORD>;
    const RegisterImages& hw = ctx.hw;
    // The mode word repeats the mode still loaded, not the one the context wants; the change
    // itself comes in the packets after it.
    EXPECT_EQ(PacketWith(writes, kModeWordHeader), (Values{kBothModes, 0, 0, kBothModes}));
    EXPECT_EQ(PacketWith(writes, kLeaveHeaders[0]), (Values{0, 0, 1, 0x00F03076}));
    // The first unit's fifth packet writes the same registers, 8F and 57 twice over. The lookup
    // returns the leaving packet because that one goes out earlier.
    EXPECT_EQ(PacketWith(writes, kLeaveHeaders[2]), (Values{0, 0, 0x280, 0}));
    EXPECT_EQ(PacketWith(writes, kCombinerFormatHeader),
              (Values{((hw.adwTexCtlImage[0] | 0x2000000) & ~0xCu) | 0x3}));
    EXPECT_EQ(PacketWith(writes, 0x2303AE07), (Values{hw.dwPlaneMaskImage, hw.adwTargetImage[0],
                                                      hw.adwTargetImage[1], hw.adwTargetImage[2]}));
    EXPECT_EQ(PacketWith(writes, 0x00570016), (Values{0, hw.dwTriDrawCtl, 0x80000000, hw.dwTriDrawCtl}));
    EXPECT_EQ(PacketWith(writes, 0x20272657),
              (Values{0x80000000, hw.dwClipTopImage, hw.dwClipBottomImage, hw.dwClipXImage}));
    EXPECT_EQ(PacketWith(writes, 0x1501003D),
              (Values{hw.dwFogColorImage, hw.dwTriDrawCtl, hw.dwAccessImage}));
    EXPECT_EQ(PacketWith(writes, 0x7871B3B2), (Values{hw.dwStencilRefImage, hw.dwStencilOpImage,
                                                      hw.dwTexCoordCtlImage, hw.dwTexCoordCtlImage}));
    // Three values for four places, since the second place of this header is padding.
    EXPECT_EQ(PacketWith(writes, 0xBFBE1509),
              (Values{hw.dwTexFactorImage, hw.adwTexImageBE[0], hw.adwTexImageBE[1]}));
    EXPECT_EQ(PacketWith(writes, 0x168E8D8C),
              (Values{hw.adwTexCtlImage[0] | hw.dwTexCtlGlobal, hw.adwColorKeyLowImage[0],
                      hw.adwColorKeyHighImage[0], 0}));
    EXPECT_EQ(PacketWith(writes, 0xFEF6F9F1),
              (Values{0, 0, hw.adwTexImage8A[0] | 0x40, hw.adwTexImage8B[0] | 0x40}));
    // Registers 8C and 8D have already taken the first unit's values and are written again here
    // for the second, after the word at 8F that carries the top bit.
    EXPECT_EQ(PacketWith(writes, 0x8A8D8C8F), (Values{hw.adwTexStageImage[0] | hw.dwStageGlobal | 0x80000000,
                                                      hw.adwTexCtlImage[1] | hw.dwTexCtlGlobal,
                                                      hw.adwColorKeyLowImage[1], hw.adwTexImage8A[1]}));
    EXPECT_EQ(PacketWith(writes, 0xFCF4FDF5),
              (Values{0, 0, hw.adwTexImage8A[1] | 0x40, hw.adwTexImage8B[1] | 0x40}));
}

// The engine changes its texturing mode behind a flushing fill; after a change every texture register
// is sent again.
TEST_F(EmissionTest, ChangesTheTexturingModeBeforeTheGroups) {
    constexpr DWORD kSecond = texture_stage::kSecondCombiner;
    constexpr DWORD kBump = texture_stage::kBumpMapping;
    // Entering is needed when bump mapping is wanted but not loaded, and leaving when either
    // loaded bit is dropped. Going from the second combiner to bump mapping does both. Gaining the
    // second combiner alone needs neither, as the last row shows.
    const struct {
        DWORD loaded, wanted;
        bool enter, leave;
    } cases[] = {
        {0, kBump, true, false},
        {kBump, 0, false, true},
        {kSecond, 0, false, true},
        {kSecond, kBump, true, true},
        {kSecond | kBump, kSecond | kBump, false, false},
        {0, kSecond, false, false},
    };
    AdapterShared& shared = rig.Shared();
    // The other bits of the stage word are kept equal on both sides, so that the two mode bits are
    // the only difference the emission can react to.
    const DWORD dwOthers = ctx.hw.dwStageGlobal & ~(kSecond | kBump);
    for (const auto& [loaded, wanted, enter, leave] : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << loaded << " to " << wanted);
        shared.ulTextureStage = dwOthers | loaded;
        ctx.hw.dwStageGlobal = dwOthers | wanted;
        // Only the target is marked, so pixel and texture registers in the trace can come from
        // nothing but the mode change.
        ctx.hw.dwHwDirty = HWDIRTY_TARGET;
        const ULONG ulFence = shared.ulFenceCounter;
        const Writes writes = WritesOf(rig, [&] { EmitContextState(ctx); });

        std::vector<Reg> expected = RegistersOf({{&kModeWordHeader, 1}});
        const auto append = [&](std::initializer_list<std::span<const DWORD>> headers) {
            std::ranges::copy(RegistersOf(headers), std::back_inserter(expected));
        };
        // When both are due, the packets that enter go before those that leave, and both go before
        // the groups.
        if (enter) append({kEnterHeaders});
        if (leave) append({kLeaveHeaders});
        append({kTargetHeaders});
        if (enter || leave) append({kPixelHeaders, kFirstUnitHeaders});
        EXPECT_EQ(RegistersIn(writes), expected);
        EXPECT_EQ(PacketWith(writes, kModeWordHeader),
                  (std::vector<DWORD>{dwOthers | loaded, 0, 0, dwOthers | loaded}));
        if (enter) {
            EXPECT_EQ(PacketWith(writes, kEnterHeaders[1]), (std::vector<DWORD>{ulFence, 0x280, 0}));
        }
        // Once the packets are out, the shared word holds the wanted mode, so the next emission
        // compares against what is really loaded. The fence written on entering carries the
        // current count, and the emission doesn't advance it.
        EXPECT_EQ(shared.ulTextureStage, dwOthers | wanted);
        EXPECT_EQ(shared.ulFenceCounter, ulFence);
    }
}

// Lines are drawn without the combiner, which the next emission of the pixel group undoes.
TEST_F(EmissionTest, PutsTheCombinerBackAfterLines) {
    BindTextures(1);
    // An ADD of texture and diffuse gives the unit a combiner word different from the one lines
    // use, so a restored register can be told from a leftover one.
    rig.Send(Commands{}.ColorOp(0, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE));
    const ScreenQuad line{{1, 1, 12, 12}};
    const Writes lines = WritesOf(rig, [&] { rig.Send(Commands{}.Draw(D3DPT_LINELIST, 1), line); });
    EXPECT_EQ(PacketWith(lines, 0x15158F00),
              (std::vector<DWORD>{ctx.hw.dwLineDrawCtl, ctx.hw.dwStageGlobal}));
    // The line's drawer has overwritten pixel registers behind the images, so the whole group must
    // be dirty again; otherwise the triangles below would be drawn with the line's combiner.
    EXPECT_EQ(ctx.hw.dwHwDirty & HWDIRTY_PIXEL, HWDIRTY_PIXEL);

    const Writes triangles = WritesOf(rig, [&] { rig.Send(Commands{}.Draw(D3DPT_TRIANGLESTRIP, 2), kQuad); });
    const std::vector<DWORD> combiner = PacketWith(triangles, 0xBFBE1509);
    ASSERT_EQ(combiner.size(), 3u);
    EXPECT_NE(combiner[1], kLineCombinerWord);
    EXPECT_EQ(combiner[1], ctx.hw.adwTexImageBE[0]);
}

// A line leaves the pixel and texture groups to the next emission, and its drawer sets the combiner.
TEST_F(EmissionTest, OfAPrimitiveCommandCostsAPacketAndOfACallAFence) {
    // A call costs 5 dwords and each triangle command another 5, plus 42 per triangle: 5 + 5 + 84
    // = 94, and 183 for two commands. The line first pays for the mode word, pixel and texture
    // groups (5 + 15 + 30) that the line before it left dirty. The vertex figures agree at 14
    // dwords each: 42 for three, 28 for two.
    const struct {
        const char* name;
        Commands commands;
        int dwords;
    } cases[] = {
        {"nothing", Commands{}, 5},
        {"triangles", Commands{}.Draw(D3DPT_TRIANGLESTRIP, 2), 5 + 5 + 2 * 42},
        {"the same twice", Commands{}.Draw(D3DPT_TRIANGLESTRIP, 2).Draw(D3DPT_TRIANGLESTRIP, 2),
         5 + 2 * (5 + 2 * 42)},
        {"a line after a line", Commands{}.Draw(D3DPT_LINELIST, 1), 5 + (5 + 15 + 30) + 10 + 28},
    };
    for (const auto& [name, commands, dwords] : cases) {
        SCOPED_TRACE(name);
        // The first call brings the state to what the same commands leave behind, so the second,
        // measured one shows the steady cost. The trace is dropped because only the counters are
        // needed.
        rig.Send(commands, kQuad);
        WritesOf(rig, [&, &commands = commands] { rig.Send(commands, kQuad); });
        EXPECT_EQ(
            rig.counters.dwords - rig.counters.paddingDwords - rig.counters.kicks * int{kListCallDwords},
            dwords);
        EXPECT_EQ(rig.counters.allocations + rig.counters.registerReads, 0);
    }
}

TEST(StateEmission, AfterAnotherContextSendsEverything) {
    D3DRig rig;
    sim::D3DDevice other{rig.Direct3D(), rig.Target(), rig.Depth()};
    D3DContext& ctx = rig.Context();
    const D3DContext& otherCtx = *FindContext(other.Handle());
    ASSERT_EQ(other.Send(Commands{}.BeginScene().Draw(D3DPT_TRIANGLESTRIP, 2), kQuad), sim::kDrawn);
    // Both contexts write into one stream, so it is the owner recorded there that tells whose
    // state the chip holds.
    EXPECT_EQ(ctx.pCmdStream, otherCtx.pCmdStream);

    // Cleared so that the full mask seen after the emission must have been set by the change of
    // owner.
    ctx.ve.dwVeDirty = 0;
    const Writes writes = WritesOf(rig, [&] { EmitContextState(ctx); });
    EXPECT_EQ(ctx.pCmdStream->pvOwnerContext, &ctx);
    EXPECT_EQ(ctx.ve.dwVeDirty, 0x7FFFu);
    const std::vector<Reg> all = RegistersIn(writes);
    const std::vector<Reg> groups = RegistersOf({kTargetHeaders, kPixelHeaders, kFirstUnitHeaders});
    EXPECT_NE(std::search(all.begin(), all.end(), groups.begin(), groups.end()), all.end());
    // The other context isn't marked dirty when it loses the registers. It finds out from the
    // stream's owner at its own next emission, just as this one did.
    EXPECT_EQ(otherCtx.hw.dwHwDirty, 0u);
}

// The shortcuts of the filters change the words of one emission, not the images.
TEST_F(EmissionTest, TakesTheFiltersShortcutsForOneEmission) {
    BindTextures(1);
    rig.Send(Commands{}
                 .StageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR)
                 .StageState(0, D3DTSS_MIPFILTER, D3DTFP_LINEAR));
    DriverOptions& options = rig.Pdev().options;
    // Both options are on throughout, so the second combiner's bit alone decides which shortcut is
    // taken.
    options.bFastTrilinear = options.bTrilinearDither = true;
    const DWORD dwStageGlobal = ctx.hw.dwStageGlobal;
    ASSERT_EQ(dwStageGlobal & texture_stage::kSecondCombiner, 0u);

    ctx.hw.dwHwDirty = HWDIRTY_TEXTURE;
    const Writes fast = WritesOf(rig, [&] { EmitContextState(ctx); });
    // The extra 0x400 appears only in the word sent. The context's stage word and the shared one
    // stay without it, or the next emission would see a difference in mode that isn't there.
    EXPECT_EQ(PacketWith(fast, 0x578F578F)[0], ctx.hw.adwTexStageImage[0] | dwStageGlobal | 0x400);
    EXPECT_EQ(ctx.hw.dwStageGlobal, dwStageGlobal);
    EXPECT_EQ(rig.Shared().ulTextureStage, dwStageGlobal);

    // With the second combiner the levels are dithered in place, and that stays.
    ctx.hw.dwStageGlobal |= texture_stage::kSecondCombiner;
    ctx.hw.dwHwDirty = HWDIRTY_TEXTURE;
    const Writes dithered = WritesOf(rig, [&] { EmitContextState(ctx); });
    // Gaining the second combiner sends no packets that leave a mode, so the first match here is
    // the unit's own packet.
    const std::vector<DWORD> stage = PacketWith(dithered, 0x578F578F);
    ASSERT_FALSE(stage.empty());
    // Of bits 10 to 12 only bit 12 may be set, so the 0x400 of the other shortcut must be gone.
    // Unlike that one, this shortcut also changes the filter image, whose low four bits become A
    // and are sent as the second value of the unit's first packet.
    EXPECT_EQ(stage[0] & 0x1C00, 0x1000u);
    EXPECT_EQ(ctx.hw.adwTexFilterImage[0] & 0xF, 0xAu);
    EXPECT_EQ(PacketWith(dithered, 0x8B8A9689)[1] & 0xF, 0xAu);
}

// The second walk blends the third stage into what the first drew, through the frame buffer's blender.
TEST(StateEmission, SetsUpTheThirdStageAsABlendOfTheTarget) {
    // The second number is the low byte of the blend image expected for the operation of stage 2.
    const struct {
        DWORD operation;
        DWORD factors;
    } cases[] = {
        {D3DTOP_MODULATE, 0x02},
        {D3DTOP_MODULATE2X, 0x22},
        {D3DTOP_ADD, 0x11},
        {D3DTOP_BLENDTEXTUREALPHA, 0x54},
        {D3DTOP_MODULATEALPHA_ADDCOLOR, 0x41},
        {D3DTOP_MODULATEINVALPHA_ADDCOLOR, 0x51},
        {D3DTOP_SUBTRACT, 0x00},
    };
    for (const auto& [operation, factors] : cases) {
        SCOPED_TRACE(operation);
        // A fresh rig for each row, because the pass rewrites the context's units, blend and depth
        // control.
        D3DRig rig;
        D3DContext& ctx = rig.Context();
        rig.Send(Commands{}
                     .State(D3DRENDERSTATE_ZENABLE, TRUE)
                     .ColorOp(2, operation, D3DTA_TEXTURE, D3DTA_CURRENT));
        // The combiner bit is set and the owner cleared beforehand, so that the checks below prove
        // the pass itself drops the one and claims the other.
        ctx.hw.dwStageGlobal |= texture_stage::kSecondCombiner;
        ctx.pCmdStream->pvOwnerContext = nullptr;
        SetupThirdStagePass(ctx);
        EXPECT_EQ(ctx.hw.dwBlendImage & 0xFF, factors);
        EXPECT_EQ(ctx.hw.dwTriDrawCtl & 0x7F0, 0x270u);  // an equal depth, not written
        // Stage 2 moves to the first unit, with its coordinates, and is the only texture of this
        // pass. That is why the second combiner goes off.
        EXPECT_EQ(ctx.stages.dwUnitStage[0], 2u);
        EXPECT_EQ(ctx.stages.dwUnitCoordStage[0], 2u);
        EXPECT_EQ(ctx.stages.dwTextureCount, 1u);
        EXPECT_EQ(ctx.hw.dwStageGlobal & texture_stage::kSecondCombiner, 0u);
        EXPECT_EQ(ctx.pCmdStream->pvOwnerContext, &ctx);
        // The pass sends what it changed, so nothing is left dirty for the draw that follows.
        EXPECT_EQ(ctx.hw.dwHwDirty, 0u);
    }
}

// A bump map keeps its filter only under the one luminance scale and offset that the chip filters.
TEST(StateEmission, FiltersABumpMapOnlyAtItsPlainScaleAndOffset) {
    D3DRig rig;
    D3DContext& ctx = rig.Context();
    const sim::SurfaceChain bumps = rig.Direct3D().CreateTexture({4, 4}, sim::format::kBumpDuDv);
    rig.Send(Commands{}
                 .Texture(0, *bumps)
                 .ColorOp(0, D3DTOP_BUMPENVMAP)
                 .StageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR)
                 .StageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR));
    const DWORD dwFilter = ctx.hw.adwTexFilterImage[0];
    // If the low byte were already 0, a kept filter and a dropped one would give the same word and
    // the cases would prove nothing.
    ASSERT_NE(dwFilter & 0xFF, 0u);
    const struct {
        float scale;
        float offset;
        // Scale 0.5 with offset 0.25 keeps the filter word whole. Changing either one alone clears
        // its low byte and leaves the upper bits as they were.
        DWORD word;
    } cases[] = {{0.5f, 0.25f, dwFilter}, {1, 0.25f, dwFilter & ~0xFFu}, {0.5f, 0, dwFilter & ~0xFFu}};
    for (const auto& [scale, offset, word] : cases) {
        rig.Send(Commands{}
                     .FloatStageState(0, D3DTSS_BUMPENVLSCALE, scale)
                     .FloatStageState(0, D3DTSS_BUMPENVLOFFSET, offset));
        EXPECT_EQ(TextureControlWord(ctx, 0), word) << scale << ' ' << offset;
    }
}

// The client's work is fenced in the DirectDraw stream before Direct3D takes the engine over.
TEST(StateEmission, TakesTheEngineBehindAFenceForTheClient) {
    D3DRig rig;
    D3DContext& ctx = rig.Context();
    AdapterShared& shared = rig.Shared();
    // An empty call is enough to make Direct3D the owner, so taking the engine again right after
    // it must leave the cleared flags at 0.
    rig.Send(Commands{});
    ctx.hw.dwHwDirty = 0;
    TakeEngineFor3D(ctx);
    EXPECT_EQ(ctx.hw.dwHwDirty, 0u);

    shared.engineOwner = EngineOwner::OpenGL;
    const ULONG ulFence = shared.ulFenceCounter;
    const Writes writes = WritesOf(rig, [&] { TakeEngineFor3D(ctx); });
    // The fence is the only write, and it carries the current count without advancing it. The
    // state is merely marked dirty here; the registers follow with the next emission.
    EXPECT_EQ(writes, (Writes{{Reg::Fence, ulFence}}));
    EXPECT_EQ(shared.ulFenceCounter, ulFence);
    EXPECT_EQ(shared.engineOwner, EngineOwner::Direct3D);
    EXPECT_EQ(ctx.hw.dwHwDirty, HWDIRTY_ALL);
    EXPECT_NE(rig.Pdev().flState & state::kEngineNot2D, 0u);
}

// A context that takes the engine without drawing leaves the registers to nobody, so the one that drew last
// sends its state again.
TEST(StateEmission, FollowsAnEngineTakenByAContextThatDidNotDraw) {
    D3DRig rig;
    const RECTL area{4, 4, 12, 12};
    // The whole target is cleared to black and a blue quad drawn, which makes this context the
    // last one to have drawn.
    rig.Send(Commands{}.Clear({.color = 0xFF000000}, {rig.Bounds()}).Draw(D3DPT_TRIANGLESTRIP, 2),
             ScreenQuad{area, 0xFF0000FF});
    sim::FillRect(rig.Head(0).Screen(), {0, 0, 40, 40}, 0x00FF00);
    // Without defaults the second device sends no commands, so it takes the engine but never
    // draws. It sits in an optional so that it can be destroyed before the first context draws
    // again.
    std::optional<sim::D3DDevice> idle{std::in_place, rig.Direct3D(), rig.Target(), rig.Depth(),
                                       sim::DeviceOptions{.sendDefaults = false}};
    ASSERT_TRUE(*idle);
    idle.reset();

    const Writes writes = WritesOf(rig, [&] {
        rig.Send(Commands{}.Draw(D3DPT_TRIANGLESTRIP, 2), ScreenQuad{area, 0xFFFF0000});
    });
    // Four values mean that the target packet was found, so the state did go out again.
    EXPECT_EQ(PacketWith(writes, kTargetHeaders[0]).size(), 4u);
    // The point (8, 8) lies inside the quad from 4 to 12 and must be the new red, while (1, 1)
    // lies outside and must still be black from the clear. Together they show that the quad
    // reached the right target and stayed within its bounds.
    EXPECT_EQ(rig.Pixels().Get(8, 8) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(rig.Pixels().Get(1, 1) & 0xFFFFFF, 0u);
}

}  // namespace
