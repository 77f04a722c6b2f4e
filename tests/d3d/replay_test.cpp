// The order of the three-stage replay's walks, watched through commands that the driver hands to the runtime.
#include "d3d/context.h"
#include "tests/support/d3d_rig.h"

namespace {

using sim::Commands;

const ScreenQuad kQuad{{0, 0, 4, 4}};
// A probe's letter travels in the count field of its command header, and no data follows the
// header.
constexpr DWORD kProbe = 200;

// A probe logs its name, the walk, and the edge flags, which stand for any state that commands change.
class ReplayTest : public testing::Test {
protected:
    ReplayTest() {
        // Parse is a static callback without a user pointer, so it reaches the fixture through
        // this. It must be set before a command buffer with probes is sent.
        current = this;
        rig.DirectDraw().GetDriverInfo(GUID_D3DParseUnknownCommandCallback, reinterpret_cast<void*>(Parse),
                                       0);
        ctx.hw.dwModeWord |= mode_word::kThreeStageReplay;
    }

    static HRESULT APIENTRY Parse(void* command, void** next) {
        auto* const bytes = static_cast<BYTE*>(command);
        // The count is a WORD whose low byte comes first on x86, so one byte is enough for an
        // ASCII letter.
        const char name = bytes[offsetof(D3DHAL_DP2COMMAND, wStateCount)];
        const D3DContext& context = current->ctx;
        // The walk indexes the string: None gives '-', First '1' and Second '2'. A probe b in the
        // second walk with edge flags 7 therefore logs "b2:7 ".
        current->log += {name, "-12"[static_cast<int>(context.replayWalk)], ':'};
        current->log += std::to_string(context.dwImmEdgeFlags) + ' ';
        if (name == 'n' || name == 'f')
            SetFlags(current->ctx.hw.dwModeWord, mode_word::kThreeStageReplay, name == 'n');
        *next = bytes + sizeof(D3DHAL_DP2COMMAND);
        // Only the probe x can fail, and only in the walk that the test chose. With failingWalk
        // left at None, an x outside a replay would fail too.
        return name == 'x' && context.replayWalk == current->failingWalk ? E_FAIL : DD_OK;
    }

    // Letters are probes, digits set the edge flags, and a bar is a command that must run only once.
    // The probes n and f turn the mode on and off as the combiner would, and a dot is a stage-state command.
    sim::DrawResult Run(std::string_view script) {
        Commands commands;
        for (char step : script) {
            if (std::isalpha(step)) commands.Header(kProbe, step);
            if (std::isdigit(step)) commands.DrawInlineFan(kQuad.corners, step - '0');
            if (step == '.') commands.StageStates({});
            if (step == '|') commands.AppendAll(between.Bytes());
        }
        return rig.Device().Send(commands);
    }

    static inline ReplayTest* current;
    D3DRig rig;
    D3DContext& ctx = rig.Context();
    // A count of zero means that no records follow, so the command itself can end the walks
    // without blitting.
    Commands between = Commands{}.Header(D3DDP2OP_TEXBLT, 0);
    std::string log;
    ReplayWalk failingWalk = ReplayWalk::None;
};

TEST_F(ReplayTest, WalksTwiceFromTheSameStateAndEndsAsTheFirstWalkDid) {
    const DWORD blend = ctx.hw.dwBlendImage;
    // The digit 7 takes effect after a, so a sees 0 in both walks only if the flags go back to
    // their starting value before the second.
    EXPECT_EQ(Run("a7b"), sim::kDrawn);
    EXPECT_EQ(log, "a1:0 b1:7 a2:0 b2:7 ");
    EXPECT_EQ(ctx.replayWalk, ReplayWalk::None);
    EXPECT_EQ(ctx.hw.dwBlendImage, blend);
    EXPECT_EQ(ctx.hw.dwHwDirty, HWDIRTY_ALL);
    EXPECT_EQ(ctx.ve.dwVeDirty, upload::kAll);
    EXPECT_EQ(ctx.ve.dwBlendUploadMask, kAllMatrices);
}

TEST_F(ReplayTest, FinishesBothWalksBeforeACommandThatActsOutsideTheContext) {
    const ULONG fence = rig.Shared().ulFenceCounter;
    // Neither the leading bar nor the double bar has a probe beside it to walk. Probe b logs 1 in
    // both its walks, because its replay starts from the state that a1 left, not from the start of
    // the buffer.
    EXPECT_EQ(Run("|a1||b2c|"), sim::kDrawn);
    EXPECT_EQ(log, "a1:0 a2:0 b1:1 c1:2 b2:1 c2:2 ");
    EXPECT_EQ(rig.Shared().ulFenceCounter, fence + 4 * (4 + 1))
        << "a fence for each blit command, and one for the call";
}

// Records that change nothing, so that only where the walks turn tells the commands apart.
TEST_F(ReplayTest, EndsAtEveryCommandThatActsOutsideTheContextAndAtNoOther) {
    const Commands outside[] = {
        Commands{}.Header(D3DDP2OP_SETPALETTE, 0),
        Commands{}.UpdatePalette(7, 0, {}),
        Commands{}.Header(D3DDP2OP_SETLIGHT, 0),
        Commands{}.Header(D3DDP2OP_CREATELIGHT, 0),
        Commands{}.Header(D3DDP2OP_TEXBLT, 0),
        Commands{}.Header(D3DDP2OP_BUFFERBLT, 0),
        Commands{}.Header(D3DDP2OP_STATESET, 0),
        Commands{}.Header(D3DDP2OP_SETRENDERTARGET, 0),
        Commands{}.Clear({}, {}),
        Commands{}.Header(D3DDP2OP_CREATEVERTEXSHADER, 0),
        Commands{}.Header(D3DDP2OP_DELETEVERTEXSHADER, 0),
    };
    const Commands inside[] = {
        Commands{}.States({}),
        Commands{}.ZRange(0, 1),
        Commands{}.Transform(D3DTRANSFORMSTATE_WORLD, sim::kIdentity),
        Commands{}.Header(D3DDP2OP_SETCLIPPLANE, 0),
        Commands{}.Header(D3DDP2OP_SETVERTEXSHADER, 0),
        Commands{}.Draw(D3DPT_TRIANGLELIST, 0),
    };
    // Places each command between two probes. A command that ends the replay gives a a b b, and
    // one that is walked like a draw gives a b a b.
    const auto expectWalks = [&](std::span<const Commands> commands, std::string_view walks) {
        for (const Commands& command : commands) {
            // The first byte is the command's number; the plus promotes it to int, so that the
            // trace prints a number and not a character.
            SCOPED_TRACE(+command.Bytes()[0]);
            between = command;
            log.clear();
            ctx.hw.dwModeWord |= mode_word::kThreeStageReplay;
            EXPECT_EQ(Run("a|b"), sim::kDrawn);
            EXPECT_EQ(log, walks);
        }
    };
    expectWalks(outside, "a1:0 a2:0 b1:0 b2:0 ");
    expectWalks(inside, "a1:0 b1:0 a2:0 b2:0 ");
}

TEST_F(ReplayTest, BeginsAndEndsAtStageStates) {
    // The mode is looked at only at a dot. The first f turns it off but is still walked a second
    // time, and n turns it on but a and n are logged outside a replay. The next dots start walks
    // again, and after the last f and its dot, c runs once.
    EXPECT_EQ(Run("1f.an.2.bf.c"), sim::kDrawn);
    EXPECT_EQ(log, "f1:1 f2:1 a-:1 n-:1 b1:2 f1:2 b2:2 f2:2 c-:2 ");
}

TEST_F(ReplayTest, GoesBackToTheEndOfTheFirstWalkWhenTheSecondFails) {
    failingWalk = ReplayWalk::Second;
    // The second walk stops at x, before the fan sets the flags to 3, so a final value of 3 can
    // only come from the end of the first walk. The error offset is 0 because x is the first
    // command.
    EXPECT_EQ(Run("x3"), (sim::DrawResult{E_FAIL, 0}));
    EXPECT_EQ(log, "x1:0 x2:0 ");
    EXPECT_EQ(ctx.dwImmEdgeFlags, 3u);
    EXPECT_EQ(ctx.replayWalk, ReplayWalk::None);
}

TEST_F(ReplayTest, HasNoSecondWalkWhenTheFirstFails) {
    failingWalk = ReplayWalk::First;
    EXPECT_EQ(Run("3x4").code, E_FAIL);
    EXPECT_EQ(log, "x1:3 ");
    EXPECT_EQ(ctx.replayWalk, ReplayWalk::None);
}

}  // namespace
