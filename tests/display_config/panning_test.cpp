// Panning: the window that follows the pointer over the desktop, with the CRTC's zoom and with a zoomed view.
#include "display_config/panning.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <random>

#include "display_config/zoom.h"
#include "sim/engine/event.h"
#include "sim/runtime/config_tool.h"
#include "tests/display_config/config_rig.h"
#include "tests/support/pictures.h"

namespace {

using enum UsageType;

// The window moves by multiples of 8 on both axes. The bounds are twice the starting window each
// way, so the largest origin is 1024, 768, itself a whole number of steps.
constexpr SIZEL kSteps{8, 8};
constexpr RECTL kBounds{0, 0, 2048, 1536};
constexpr RECTL kHalf{0, 0, 1024, 768};

// One operation on a fresh controller. bDone is the expected return value, which is not the same
// as a move: a row can expect true and still leave the window at kHalf.
struct ControllerCase {
    const char* name;
    ULONG ulType;
    std::function<bool(PanController&)> operation;
    bool bDone;
    RECTL rclVisible;
};

TEST(PanController, MovesTheWindowInWholeStepsInsideTheBounds) {
    const auto follow = [](POINTL ptl) {
        return [ptl](PanController& pan) { return pan.FollowPointer(ptl); };
    };
    // An origin that would push the window over the bounds is refused, not clamped: 1025 + 1024 is
    // one more than 2048.
    const auto origin = [](POINTL ptl) {
        return [ptl](PanController& pan) { return pan.SetVisibleOrigin(ptl); };
    };
    // Centring clamps instead of refusing. For {1000, 700} the corner would be 488, 316, and 316
    // is rounded down to 312, which is 39 steps. The row with INT32_MIN and INT32_MAX needs
    // arithmetic that does not overflow when half the window is subtracted.
    const auto center = [](POINTL ptl) { return [ptl](PanController& pan) { return pan.CenterOn(ptl); }; };
    const auto resize = [](SIZEL sizl) {
        return [sizl](PanController& pan) { return pan.SetVisibleSize(sizl); };
    };
    using namespace pan_type;
    // Following rounds the distance up to whole steps: a pointer at 1030 is 6 past the right edge
    // and moves the window by 8, one at 1100 is 76 past it and moves it by 80. The edge itself
    // counts as inside, so {1024, 768} does nothing, and the far bound 2048 is still a valid
    // pointer position while 2049 is not.
    const ControllerCase kCases[] = {
        {"one step right", kAtEdge, follow({1030, 10}), true, {8, 0, 1032, 768}},
        {"ten steps right", kAtEdge, follow({1100, 10}), true, {80, 0, 1104, 768}},
        {"down", kAtEdge, follow({10, 800}), true, {0, 32, 1024, 800}},
        {"inside", kAtEdge, follow({1024, 768}), false, kHalf},
        {"off the bounds", kAtEdge, follow({2049, 10}), false, kHalf},
        {"left of the bounds", kAtEdge, follow({-1, 800}), false, kHalf},
        {"to the far edge", kAtEdge, follow({2048, 10}), true, {1024, 0, 2048, 768}},
        {"from the centre", kFromCenter, follow({600, 384}), true, {88, 0, 1112, 768}},
        {"only reported", kReportOnly, follow({1030, 10}), true, kHalf},
        {"never", kNever, follow({1030, 10}), false, kHalf},
        {"locked", kLocked, follow({1030, 10}), false, kHalf},
        {"origin at the edge", kAtEdge, origin({1024, 768}), true, {1024, 768, 2048, 1536}},
        {"origin past the edge", kAtEdge, origin({1025, 0}), false, kHalf},
        {"origin below zero", kAtEdge, origin({0, -1}), false, kHalf},
        {"centred", kAtEdge, center({1000, 700}), true, {488, 312, 1512, 1080}},
        {"centred at a corner", kAtEdge, center({10, 10}), true, kHalf},
        {"centred at the far corner", kAtEdge, center({2047, 1535}), true, {1024, 768, 2048, 1536}},
        {"centred far off the bounds", kAtEdge, center({INT32_MIN, INT32_MAX}), true, {0, 768, 1024, 1536}},
        {"centred without a hot rectangle", kNever, center({1000, 700}), false, kHalf},
        {"grown", kAtEdge, resize({2048, 1000}), true, {0, 0, 2048, 1000}},
        {"too wide", kAtEdge, resize({2049, 10}), false, kHalf},
    };
    for (const ControllerCase& test : kCases) {
        SCOPED_TRACE(test.name);
        // The controller writes its window through this address, so the rectangle is declared
        // first and outlives it.
        RECTL rclKept{};
        RectanglePanController pan{kSteps, kHalf, kBounds, {&rclKept}};
        pan.SetPanType(test.ulType);
        EXPECT_EQ(test.operation(pan), test.bDone);
        EXPECT_EQ(pan.Visible(), test.rclVisible);
        // A successful operation must leave the kept copy equal to the window even when the window
        // did not move, as in the row that is only reported.
        if (test.bDone) {
            EXPECT_EQ(rclKept, test.rclVisible);
        }
    }
}

TEST(PanController, KeepsToTheEdgesOfBoundsThatAreNoWholeSteps) {
    // The bounds leave room for an origin of 2044 - 1024 = 1020, which is 127.5 steps. The last
    // usable origin is therefore 1016, where this window already stands.
    OriginPanController pan{kSteps, {1016, 0, 2040, 768}, {0, 0, 2044, 1536}, {}};
    pan.SetPanType(pan_type::kAtEdge);
    EXPECT_TRUE(pan.FollowPointer({2044, 10})) << "pushed, though half a step is left";
    EXPECT_EQ(pan.Visible(), (RECTL{1016, 0, 2040, 768})) << "and the window stays";

    // From the far left the same pointer asks for 1020 rounded up to 1024, and the result must
    // again come down to 1016, so the limit does not depend on where the window started.
    ASSERT_TRUE(pan.SetVisibleOrigin({0, 0}));
    EXPECT_TRUE(pan.FollowPointer({2044, 10}));
    EXPECT_EQ(pan.Visible(), (RECTL{1016, 0, 2040, 768}));
    EXPECT_EQ(pan.Kept().ptl, (POINTL{1016, 0}));

    // A shrunken window keeps its corner, a grown one is pushed back from the edge.
    ASSERT_TRUE(pan.SetVisibleSize({512, 384}));
    EXPECT_EQ(pan.Visible(), (RECTL{1016, 0, 1528, 384}));
    // At a width of 1536 the largest origin is 2044 - 1536 = 508, and rounding down to a multiple
    // of 8 gives 504.
    ASSERT_TRUE(pan.SetVisibleSize({1536, 384}));
    EXPECT_EQ(pan.Visible(), (RECTL{504, 0, 2040, 384})) << "and aligned again";
}

// What the monitor shows of a 320 x 240 desktop zoomed by two.
constexpr sim::Mode kDesktop{320, 240, 32};
constexpr LONG kZoom = 2;
// At zoom two the monitor shows 160 x 120 desktop pixels, so the origin ranges up to 160, 120.
constexpr SIZEL kWindow{320 / kZoom, 240 / kZoom};
// The simulated CRTC takes a horizontal origin in multiples of 8 and a vertical one in single
// lines, which is why the expected origins below are rounded in x alone.
constexpr SIZEL kSimSteps{8, 1};

// Every pixel of the desktop differs from every other. The result is what the monitor shows of it unzoomed.
sim::Picture PaintDesktop(ConfigRig& rig) {
    // The pixels go straight into video memory through the mode's offset and stride, four bytes
    // each, which fits the 32 bits of kDesktop. The picture returned is a true reference only
    // while no zoom is active.
    const DisplayMode& mode = rig.Pdev().mode;
    for (int y = 0; y < kDesktop.height; ++y) {
        for (int x = 0; x < kDesktop.width; ++x) {
            // The shift binds before the or. Since x stays below 4096, the two coordinates never
            // overlap in the value, and a window that is off by a single pixel gives a different
            // picture.
            const std::uint32_t pixel = x | y << 12;
            std::memcpy(&rig.chip.VideoMemory()[mode.cjPrimaryOffset + y * mode.lStride + x * 4], &pixel, 4);
        }
    }
    return rig.Monitor();
}

// Builds the expected monitor picture: the result keeps the desktop's size and each desktop pixel
// fills a block of lZoom by lZoom. The origin must leave the whole window on the desktop, or the
// lookup runs outside the source picture.
sim::Picture WindowOf(const sim::Picture& desktop, POINTL ptlOrigin, LONG lZoom) {
    sim::Picture window{desktop.width, desktop.height};
    for (int y = 0; y < window.height; ++y) {
        for (int x = 0; x < window.width; ++x) {
            window.At(x, y) = desktop.At(ptlOrigin.x + x / lZoom, ptlOrigin.y + y / lZoom);
        }
    }
    return window;
}

// The parameters have to be stored before the mode is switched on, because switching on reads
// them. If they are refused, the mode is not switched on at all.
bool StartPanning(ConfigRig& rig, const PanningParams& params) {
    return rig.Manager().SetUsageModeParam(rig.Config(), params) && rig.SwitchOn(PointerPanning);
}

// The members are initialized in the order of their declaration: the rig, then head 0's live
// configuration, then the painted desktop. The reference picture is thus taken before a test can
// zoom, and it stays valid for comparison throughout the test.
class Panning : public testing::Test {
protected:
    bool SetParams(const PanningParams& params) { return rig.Manager().SetUsageModeParam(config, params); }

    ConfigRig rig;
    DisplayConfig& config = *rig.Enable(0, kDesktop).pConfig;
    const sim::Picture desktop = PaintDesktop(rig);
};

// Each round arms one failing step, tries to switch on and then cleans up, so that the next round
// starts from the same state. The round returns whether its failure was reached.
TEST_F(Panning, FailingEachStepOfSwitchingOnLeavesTheDesktopWholeOrZoomed) {
    ForEachFailingStep([&](int step) {
        const int blocks = rig.MiniportBlocks();
        rig.failures.FailStep(step);
        const bool bAccepted = StartPanning(rig, {kZoom, pan_type::kAtEdge, FALSE});
        // Read before the failures are reset, and the reset comes before the checks so that
        // switching off below cannot be hit by the same failure.
        const bool bFired = rig.failures.Fired();
        rig.failures.FailStep(0);

        // A refusal without an injected failure would be an error of its own.
        EXPECT_TRUE(bAccepted || bFired);
        // The CRTC decides which picture to expect, not the return value, since panning can be
        // accepted although the zoom was not taken. The two permitted ends are the full zoom with
        // the mode active, or no zoom with the whole desktop visible.
        const int iZoom = rig.chip.Controller(0).Zoom();
        if (iZoom == kZoom) {
            EXPECT_TRUE(rig.IsActive(PointerPanning));
            EXPECT_TRUE(
                SamePicture(WindowOf(desktop, config.current.timing.ptlPanOrigin, kZoom), rig.Monitor()));
        } else {
            EXPECT_EQ(iZoom, 1);
            EXPECT_TRUE(SamePicture(desktop, rig.Monitor()));
        }
        // Switching off must succeed even after a failed attempt, and the count of miniport blocks
        // must be back where the round began, or a failed step has leaked one.
        EXPECT_TRUE(rig.SwitchOff(PointerPanning));
        EXPECT_EQ(rig.chip.Controller(0).Zoom(), 1);
        EXPECT_EQ(rig.MiniportBlocks(), blocks);
        return bFired;
    });
}

// An edge-panning window moves the least whole steps that bring the pointer back into it.
LONG FollowOnAxis(LONG lOrigin, LONG lPointer, LONG lWindow, LONG lStep, LONG lDesktop) {
    if (lPointer < lOrigin) lOrigin -= (lOrigin - lPointer + lStep - 1) / lStep * lStep;
    if (lPointer > lOrigin + lWindow) lOrigin += (lPointer - lOrigin - lWindow + lStep - 1) / lStep * lStep;
    return std::clamp<LONG>(lOrigin, 0, lDesktop - lWindow);
}

TEST_F(Panning, TheMonitorShowsTheWindowAtThePanOriginWherePointerGoes) {
    ASSERT_TRUE(StartPanning(rig, {kZoom, pan_type::kAtEdge, FALSE}));
    EXPECT_EQ(rig.chip.Controller(0).Zoom(), kZoom);
    EXPECT_EQ(rig.Pdev().mode.ulZoomDivisor, ULONG{kZoom});
    ASSERT_TRUE(SamePicture(WindowOf(desktop, {0, 0}, kZoom), rig.Monitor()));

    // The constant seed repeats the same walk on each run with a given standard library.
    std::mt19937 random{7};
    POINTL ptlExpected{0, 0};
    for (int step = 0; step < 24; ++step) {
        SCOPED_TRACE(testing::Message{} << "step " << step);
        // A negative y only tells where a pointer is that the graphics engine draws, and an x of -1 removes
        // it.
        POINTL ptl{std::uniform_int_distribution<LONG>{-20, 340}(random),
                   std::uniform_int_distribution<LONG>{0, 260}(random)};
        if (ptl.x == -1) ptl.x = -2;
        // Both far edges are included: 320 and 240 still pan, while 321 leaves the window alone.
        const bool bOnDesktop =
            ptl.x >= 0 && ptl.x <= kDesktop.width && ptl.y >= 0 && ptl.y <= kDesktop.height;
        const POINTL ptlBefore = ptlExpected;
        if (bOnDesktop) {
            ptlExpected = {FollowOnAxis(ptlExpected.x, ptl.x, kWindow.cx, kSimSteps.cx, kDesktop.width),
                           FollowOnAxis(ptlExpected.y, ptl.y, kWindow.cy, kSimSteps.cy, kDesktop.height)};
        }
        const bool bMoves = ptlExpected.x != ptlBefore.x || ptlExpected.y != ptlBefore.y;

        // Counters and log are cleared right before the move so that they describe this one step.
        // Following the pointer must not allocate, and it costs exactly one call to the miniport
        // when the origin changes and none when it does not.
        rig.counters = {};
        rig.miniport.Log().clear();
        rig.Head(0).MovePointer(ptl);
        EXPECT_EQ(rig.counters.allocations, 0);
        EXPECT_EQ(rig.counters.ioControls, bMoves ? 1 : 0);
        EXPECT_EQ(rig.miniport.CountOf(ioctl::SetPanOrigin::kCode), bMoves ? 1 : 0);

        // The origin is held both in the configuration and in the device's mode, and the two must
        // agree with the model and with the picture after each step.
        EXPECT_EQ(config.current.timing.ptlPanOrigin, ptlExpected);
        EXPECT_EQ(rig.Pdev().mode.ptlPanOrigin, ptlExpected);
        ASSERT_TRUE(SamePicture(WindowOf(desktop, ptlExpected, kZoom), rig.Monitor()));
    }

    ASSERT_TRUE(rig.SwitchOff(PointerPanning));
    EXPECT_FALSE(rig.Has(PointerPanning));
    EXPECT_EQ(config.panning.ulZoomDivisor, 1u) << "switching off zooms out";
    EXPECT_EQ(rig.chip.Controller(0).Zoom(), 1);
    EXPECT_TRUE(SamePicture(desktop, rig.Monitor()));
}

TEST_F(Panning, ANewDivisorOrCentringCentresTheWindowOnThePointer) {
    ASSERT_TRUE(StartPanning(rig, {kZoom, pan_type::kAtEdge, FALSE}));
    // The window of 160 x 120 is pushed by 200 - 160 = 40 and 150 - 120 = 30.
    rig.Head(0).MovePointer({200, 150});
    ASSERT_EQ(config.current.timing.ptlPanOrigin, (POINTL{40, 30})) << "pushed by the pointer";

    // 160 x 120 around the pointer.
    ASSERT_TRUE(SetParams({kZoom, pan_type::kFromCenter, FALSE}));
    EXPECT_EQ(config.current.timing.ptlPanOrigin, (POINTL{120, 90}));
    EXPECT_TRUE(SamePicture(WindowOf(desktop, {120, 90}, kZoom), rig.Monitor()));

    // A new divisor needs the mode to be applied again, without switching it off first. The
    // pointer is still at 200, 150, so the origin becomes 200 - 40 and 150 - 30.
    ASSERT_TRUE(SetParams({4, pan_type::kAtEdge, FALSE}));
    ASSERT_TRUE(rig.SwitchOn(PointerPanning)) << "the tools apply the mode again for the CRTC's zoom";

    // 80 x 60 around the pointer, at whole steps.
    EXPECT_EQ(config.current.timing.ptlPanOrigin, (POINTL{160, 120}));
    EXPECT_EQ(rig.chip.Controller(0).Zoom(), 4);
    EXPECT_TRUE(SamePicture(WindowOf(desktop, {160, 120}, 4), rig.Monitor()));
}

// A third of the desktop's width is no whole number of steps, so the window stops short of the edge.
TEST_F(Panning, AWindowHeldByTheEdgeLeavesTheCrtcAlone) {
    ASSERT_TRUE(StartPanning(rig, {3, pan_type::kAtEdge, FALSE}));
    // With 320 / 3 = 106, the origin can be at most 214, and the last multiple of 8 below that is
    // 208. The pointer asks for more and gets the limit.
    rig.Head(0).MovePointer({319, 0});
    ASSERT_EQ(config.current.timing.ptlPanOrigin, (POINTL{208, 0}));

    // This pointer lies one pixel further out and asks for the same limit again. The origin is
    // compared after clamping and rounding, so no call is made.
    rig.counters = {};
    rig.Head(0).MovePointer({320, 0});
    EXPECT_EQ(rig.counters.ioControls, 0);
    EXPECT_EQ(config.current.timing.ptlPanOrigin, (POINTL{208, 0}));
    EXPECT_TRUE(SamePicture(WindowOf(desktop, {208, 0}, 3), rig.Monitor()));
}

TEST_F(Panning, ANotifyingWindowStaysAndTellsTheTools) {
    // The last parameter is bNotifyOnly. The pointer at 300, 200 would otherwise push the window
    // to 144, 80, so an origin still at zero shows that the switch took effect.
    ASSERT_TRUE(StartPanning(rig, {kZoom, pan_type::kAtEdge, TRUE}));
    rig.miniport.Log().clear();
    rig.Head(0).MovePointer({300, 200});
    EXPECT_EQ(rig.miniport.CountOf(ioctl::SetPanOrigin::kCode), 0);
    EXPECT_EQ(config.current.timing.ptlPanOrigin, (POINTL{0, 0}));
    EXPECT_TRUE(SamePicture(WindowOf(desktop, {0, 0}, kZoom), rig.Monitor()));
}

// A tool learns from one event that the window has moved, and from another that it must move the window
// itself; a move that leaves the window where it is tells neither.
TEST_F(Panning, TellsTheToolsWhetherTheWindowMovedOrMustBeMoved) {
    constexpr ULONG kRegisterMoved = 0x40000000;
    constexpr ULONG kRegisterMustMove = 0x40000001;
    // A request carries 32-bit words, so the event's handle is cut to a ULONG before it is sent.
    const auto handle = [](sim::Event& event) {
        return static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(event.UserHandle()));
    };
    sim::ConfigTool tool{rig.Head(0)};
    sim::Event moved;
    sim::Event mustMove;
    // The two registrations place their switch and handle differently: here they are the last two
    // of six words, for the other event the last two of five.
    ASSERT_EQ(tool.Request(kRegisterMoved, {0, 0, 0, 0, TRUE, handle(moved)}).words[0], 1u);
    ASSERT_TRUE(StartPanning(rig, {kZoom, pan_type::kAtEdge, FALSE}));

    rig.Head(0).MovePointer({100, 60});
    EXPECT_EQ(moved.TimesSignalled(), 0) << "inside the window";
    rig.Head(0).MovePointer({300, 200});
    EXPECT_EQ(moved.TimesSignalled(), 1);
    const POINTL ptlOrigin = config.current.timing.ptlPanOrigin;

    // Registering for this event also turns on bNotifyOnly in the head's panning, which the next
    // assertion relies on. The pointer at 0, 0 then lies outside the window, yet the origin must
    // stay and the first event must not be signalled again.
    ASSERT_EQ(tool.Request(kRegisterMustMove, {0, 0, 0, TRUE, handle(mustMove)}).words[0], 1u);
    ASSERT_TRUE(config.panning.bNotifyOnly);
    rig.Head(0).MovePointer({0, 0});
    EXPECT_EQ(mustMove.TimesSignalled(), 1);
    EXPECT_EQ(moved.TimesSignalled(), 1);
    EXPECT_EQ(config.current.timing.ptlPanOrigin, ptlOrigin) << "the tool moves it";

    // Both registrations are withdrawn while their events still exist, and before the last part,
    // which must see a report that comes from the panning type alone.
    EXPECT_EQ(tool.Request(kRegisterMustMove, {0, 0, 0, FALSE, handle(mustMove)}).words[0], 1u);
    EXPECT_EQ(tool.Request(kRegisterMoved, {0, 0, 0, 0, FALSE, handle(moved)}).words[0], 1u);

    // A window whose type only reports where it would go tells the tools so without the switch too.
    HeadObject& head = *rig.Pdev().pHeadObject;
    sim::Event reported;
    ASSERT_TRUE(
        head.RegisterNotifyEvent({}, reported.UserHandle(), notify::kWindowMustPan, rig.miniport.Handle(0)));
    ASSERT_TRUE(SetParams({kZoom, pan_type::kReportOnly, FALSE}));
    // Read after the parameters are set, since setting them can move the window without any
    // pointer move.
    const POINTL ptlStill = config.current.timing.ptlPanOrigin;
    rig.Head(0).MovePointer({300, 200});
    EXPECT_EQ(reported.TimesSignalled(), 1);
    EXPECT_EQ(config.current.timing.ptlPanOrigin, ptlStill);
    // The event is a local object, so it must be unregistered before the test returns.
    EXPECT_TRUE(head.UnregisterNotifyEvent(reported.UserHandle(), notify::kAll));
}

TEST_F(Panning, AZoomTheMiniportRefusesSwitchesItselfOff) {
    // From here each request to set the pan mode fails. A divisor of 1 needs no such request, so
    // panning still becomes active.
    rig.miniport.Refuse<ioctl::SetPanMode>();
    EXPECT_TRUE(StartPanning(rig, {1, pan_type::kAtEdge, FALSE}));
    EXPECT_TRUE(rig.IsActive(PointerPanning)) << "without a zoom there was nothing to switch";

    ASSERT_TRUE(rig.SwitchOff(PointerPanning));
    // The caller gets success although the zoom was refused. The failure shows in the stored
    // divisor, which falls back to 1, and in the CRTC's zoom.
    EXPECT_TRUE(StartPanning(rig, {kZoom, pan_type::kAtEdge, FALSE})) << "it has done its part";
    EXPECT_EQ(config.panning.ulZoomDivisor, 1u);
    EXPECT_EQ(rig.chip.Controller(0).Zoom(), 1);

    // A zoom that the CRTC cannot do is answered, not refused.
    rig.miniport.Behave();
    ASSERT_TRUE(rig.SwitchOff(PointerPanning));
    // The miniport accepts requests again, but a divisor of 8 is beyond this CRTC. The outcome is
    // the same as for a refusal: success, a divisor of 1 and an unzoomed desktop.
    EXPECT_TRUE(StartPanning(rig, {8, pan_type::kAtEdge, FALSE}));
    EXPECT_EQ(config.panning.ulZoomDivisor, 1u);
    EXPECT_TRUE(SamePicture(desktop, rig.Monitor()));
}

TEST_F(Panning, AZoomDivisorOfZeroIsRefusedBeforeAnythingIsStored) {
    ASSERT_TRUE(StartPanning(rig, {kZoom, pan_type::kAtEdge, FALSE}));
    const PanningParams before = config.panning;
    rig.miniport.Log().clear();
    // The type differs from the stored one as well, so a check made after part of the parameters
    // had been copied would be noticed.
    EXPECT_FALSE(SetParams({0, pan_type::kFromCenter, FALSE}));
    EXPECT_EQ(config.panning.ulZoomDivisor, before.ulZoomDivisor);
    EXPECT_EQ(config.panning.ulPanningType, before.ulPanningType);
    EXPECT_TRUE(rig.miniport.Log().empty());

    // Nor can a mode be made from such a configuration.
    ASSERT_TRUE(rig.SwitchOff(PointerPanning));
    // Writing the field directly goes around the check in SetUsageModeParam and shows that
    // switching on makes its own.
    config.panning.ulZoomDivisor = 0;
    EXPECT_FALSE(rig.SwitchOn(PointerPanning));
    EXPECT_FALSE(rig.Has(PointerPanning));
}

TEST_F(Panning, ATrialMovesNothingOnTheScreen) {
    ASSERT_TRUE(StartPanning(rig, {kZoom, pan_type::kAtEdge, FALSE}));
    rig.Head(0).MovePointer({300, 200});
    const POINTL ptlOrigin = config.current.timing.ptlPanOrigin;
    // Cleared after the pointer move, which itself sends an origin to the miniport.
    rig.miniport.Log().clear();

    // The trial works on a copy of the configuration. The copy can fail to be made, so it is
    // tested before it is dereferenced.
    DeferredConfig copy{config};
    ASSERT_TRUE(copy);
    // Both a new divisor and centring would move a live window, as neither may do here: no pan
    // request reaches the miniport, and the live configuration keeps its origin and divisor.
    ASSERT_TRUE(rig.Manager().SetUsageModeParam(*copy, PanningParams{4, pan_type::kFromCenter, FALSE}));
    EXPECT_TRUE(rig.Manager().ApplyUsageMode(*copy, TRUE, PointerPanning));
    EXPECT_EQ(rig.miniport.CountOf(ioctl::SetPanOrigin::kCode), 0);
    EXPECT_EQ(rig.miniport.CountOf(ioctl::SetPanMode::kCode), 0);
    EXPECT_EQ(config.current.timing.ptlPanOrigin, ptlOrigin);
    EXPECT_EQ(config.panning.ulZoomDivisor, ULONG{kZoom});
    EXPECT_TRUE(SamePicture(WindowOf(desktop, ptlOrigin, kZoom), rig.Monitor()));
}

TEST_F(Panning, SurvivesTheDesktopBeingProgrammedAgain) {
    ASSERT_TRUE(StartPanning(rig, {kZoom, pan_type::kAtEdge, FALSE}));
    rig.Head(0).MovePointer({300, 200});
    const POINTL ptlOrigin = config.current.timing.ptlPanOrigin;
    // At an origin of zero, a block programmed without the origin would look correct, so the test
    // insists on a window that has moved.
    ASSERT_NE(ptlOrigin, (POINTL{0, 0}));

    ASSERT_TRUE(rig.SwitchOn(Standard));
    EXPECT_EQ(rig.chip.Controller(0).Zoom(), kZoom);
    EXPECT_EQ(config.current.timing.ptlPanOrigin, ptlOrigin) << "the new timing block has the origin too";
    EXPECT_TRUE(SamePicture(WindowOf(desktop, ptlOrigin, kZoom), rig.Monitor()));
}

// What a head shows and keeps of its panning.
struct PanningOutcome {
    POINTL ptlOrigin;
    ULONG ulDivisor;
    int iCrtcZoom;
    sim::Picture monitor;
};

// With `bWalk`, random requests and moves come first, and the mode is switched off after them.
PanningOutcome RunPanning(unsigned seed, bool bWalk) {
    std::mt19937 random{seed};
    const auto pick = [&](LONG lLow, LONG lHigh) {
        return std::uniform_int_distribution<LONG>{lLow, lHigh}(random);
    };
    ConfigRig rig;
    rig.Enable(0, kDesktop);
    for (int step = 0; step < 20; ++step) {
        // The ranges include a divisor of 0, which is refused. Results in the walk are not
        // checked, since refusals are part of it.
        const PanningParams params{ULONG(pick(0, 4)), ULONG(pick(1, 5)), BOOL{pick(0, 3) == 0}};
        const int iAction = pick(0, 3);
        const POINTL ptl{pick(0, 330), pick(0, 250)};
        // Must stay behind the draws above. Skipping before them would shift the generator, and
        // the two runs would finish with different parameters.
        if (!bWalk) continue;
        switch (iAction) {
            case 0: rig.Manager().SetUsageModeParam(rig.Config(), params); break;
            case 1: rig.SwitchOn(PointerPanning); break;
            case 2: rig.SwitchOff(PointerPanning); break;
            default: rig.Head(0).MovePointer(ptl); break;
        }
    }
    // Without a walk the mode was never on, and switching it off still has to succeed.
    EXPECT_TRUE(rig.SwitchOff(PointerPanning));

    // A window that pans from the centre starts centred on wherever the pointer was last.
    const PanningParams final{ULONG(pick(2, 4)), pan_type::kAtEdge, FALSE};
    const POINTL ptlLast{pick(0, 320), pick(0, 240)};
    // Painted after switching off, so that both runs end over the same pixels.
    PaintDesktop(rig);
    EXPECT_TRUE(StartPanning(rig, final));
    rig.Head(0).MovePointer(ptlLast);
    EXPECT_EQ(rig.Config().panning.ulZoomDivisor, final.ulZoomDivisor);
    return {rig.Config().current.timing.ptlPanOrigin, rig.Config().panning.ulZoomDivisor,
            rig.chip.Controller(0).Zoom(), rig.Monitor()};
}

// For each seed, a head with a history must end exactly like one without: same origin, divisor,
// CRTC zoom and picture.
TEST(PanningHistory, DoesNotMatterOnceSwitchedOffAndOn) {
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(testing::Message{} << "seed " << seed);
        const PanningOutcome walked = RunPanning(seed, true);
        const PanningOutcome fresh = RunPanning(seed, false);
        EXPECT_EQ(walked.ptlOrigin, fresh.ptlOrigin);
        EXPECT_EQ(walked.ulDivisor, fresh.ulDivisor);
        EXPECT_EQ(walked.iCrtcZoom, fresh.iCrtcZoom);
        EXPECT_TRUE(SamePicture(fresh.monitor, walked.monitor));
    }
}

// On a desktop that both monitors share, the window pans over what one monitor shows of it.
TEST(PointerPanningArea, IsWhatOneMonitorShowsOfTheDesktop) {
    // In each row one monitor shows 640 x 480, whether that is the whole desktop or half of a
    // merged one, so the expected bounds and windows are the same for all rows.
    const struct {
        const char* name;
        std::optional<MergeParams> merge;
        sim::Mode desktop;
        DesktopSplit split;
    } cases[] = {
        {"its own", {}, {640, 480, 32}, DesktopSplit::None},
        {"side by side", MergeParams{TRUE, TRUE}, {1280, 480, 32}, DesktopSplit::LeftRight},
        {"one above the other", MergeParams{TRUE, FALSE}, {640, 960, 32}, DesktopSplit::TopBottom},
    };
    for (const auto& [name, merge, desktop, split] : cases) {
        SCOPED_TRACE(name);
        ConfigRig rig;
        rig.Enable(0, {640, 480, 32});
        // The heads must be merged before the desktop is enlarged to two monitors. The first row
        // has no merge parameters and keeps the mode it was enabled with.
        if (merge) {
            ASSERT_TRUE(rig.Manager().SetUsageModeParam(rig.Config(), *merge));
            ASSERT_TRUE(rig.SwitchOn(MergedDesktop));
            DisplayConfigSave(rig.Config());
            ASSERT_TRUE(rig.Head(0).ChangeMode(desktop));
        }
        ASSERT_EQ(rig.Config().current.layout.split, split);

        // Counted before the object is created and compared after the inner block has destroyed
        // it, so the check covers what it took and gave back.
        const int blocks = rig.MiniportBlocks();
        // Create takes the divisor from the configuration, hence the 320 x 240 window, so the
        // parameters are stored first.
        rig.Config().panning = {kZoom, pan_type::kAtEdge, FALSE};
        {
            // The leading colons are needed: the using enum above brings in an enumerator of the
            // same name, which hides the class here.
            const std::unique_ptr<::PointerPanning> pPanning = ::PointerPanning::Create(rig.Config());
            ASSERT_TRUE(pPanning);
            const OriginPanController& pan = pPanning->Controller();
            EXPECT_EQ(pan.Bounds(), (RECTL{0, 0, 640, 480}));
            EXPECT_EQ(pan.Visible(), (RECTL{0, 0, 320, 240}));

            // The far corner pushes the window by its own size, 320 and 240, up to the bounds of
            // one monitor and not on into the other half.
            pPanning->OnPointerMove(rig.Config(), {640, 480});
            EXPECT_EQ(pan.Visible(), (RECTL{320, 240, 640, 480}));
        }
        EXPECT_EQ(rig.MiniportBlocks(), blocks);
    }
}

// A rectangle of 320 x 240 that is away from all edges of the 640 x 480 desktop, so it has room to
// move in each direction.
constexpr RECTL kZoomed{100, 50, 420, 290};

class ZoomPanning : public testing::Test {
protected:
    // Runs after all members are initialized, including those declared below it, so config already
    // refers to the enabled head. The zoom is configured here but not switched on.
    ZoomPanning() {
        config.zoom.rclZoom = kZoomed;
        config.zoom.ulPanningType = pan_type::kAtEdge;
    }

    bool SetParams(const RECTL& rclZoom, ULONG ulFiltering = kZoomUnfiltered,
                   ULONG ulPanningType = pan_type::kAtEdge) {
        return rig.Manager().SetUsageModeParam(config, ZoomParams{rclZoom, ulFiltering, ulPanningType, {}});
    }

    ConfigRig rig;
    DisplayConfig& config = *rig.Enable(0, kFirstMode).pConfig;
    // A view of the head's live mirror record. Comparing its source rectangle with the configured
    // one shows whether a change has reached the copy.
    const MirrorRecord& mirror = *config.pMirror;
};

TEST_F(ZoomPanning, ThePointerMovesTheRectangleThatTheViewCopies) {
    ASSERT_TRUE(rig.SwitchOn(Zoom));
    ASSERT_EQ(mirror.source.rclCopied, kZoomed);

    rig.Head(0).MovePointer({200, 100});
    EXPECT_EQ(config.zoom.rclZoom, kZoomed) << "inside it";
    // The pointer is 80 past the right edge and 30 above the top, and the rectangle moves by just
    // that. Unlike the CRTC's origin, it is not rounded to steps of 8, as the move by 140 further
    // down confirms.
    rig.Head(0).MovePointer({500, 20});
    EXPECT_EQ(config.zoom.rclZoom, (RECTL{180, 20, 500, 260}));
    EXPECT_EQ(mirror.source.rclCopied, config.zoom.rclZoom);
    rig.Head(0).MovePointer({700, 479});
    EXPECT_EQ(config.zoom.rclZoom, (RECTL{180, 20, 500, 260})) << "off the desktop";
    rig.Head(0).MovePointer({640, 479});
    EXPECT_EQ(config.zoom.rclZoom, (RECTL{320, 239, 640, 479}));
    EXPECT_EQ(mirror.source.rclCopied, config.zoom.rclZoom);

    // A locked zoom stays where the tool put it.
    ASSERT_TRUE(SetParams({0, 0, 320, 240}, kZoomUnfiltered, pan_type::kReportOnly));
    rig.Head(0).MovePointer({600, 400});
    EXPECT_EQ(config.zoom.rclZoom, (RECTL{0, 0, 320, 240}));
    EXPECT_EQ(mirror.source.rclCopied, config.zoom.rclZoom);

    // Unlocked, it goes at once to where the pointer already is.
    ASSERT_TRUE(SetParams({0, 0, 320, 240}, kZoomUnfiltered, pan_type::kAtEdge));
    EXPECT_EQ(config.zoom.rclZoom, (RECTL{280, 160, 600, 400}));
    EXPECT_EQ(mirror.source.rclCopied, config.zoom.rclZoom);
}

TEST_F(ZoomPanning, ARunningZoomTakesARectangleOnTheDesktopAndIgnoresAnyOther) {
    ASSERT_TRUE(rig.SwitchOn(Zoom));
    const std::string crtcs = rig.Crtcs();
    rig.miniport.Log().clear();

    ASSERT_TRUE(SetParams({40, 30, 200, 150}));
    EXPECT_EQ(config.zoom.rclZoom, (RECTL{40, 30, 200, 150}));
    EXPECT_EQ(mirror.source.rclCopied, config.zoom.rclZoom);
    EXPECT_EQ(rig.miniport.CountOf(ioctl::SetHeadMode::kCode), 0) << "the view scales whatever it copies";
    EXPECT_EQ(rig.Crtcs(), crtcs);

    // The first is one pixel too wide for the desktop, the next two are inverted in x and in y.
    // For the last, right minus left wraps to 1 in 32 bits, so the edges must be compared rather
    // than a computed width.
    for (const RECTL outside : {RECTL{600, 0, 641, 100},
                                {300, 200, 100, 250},
                                {0, 300, 100, 200},
                                {INT32_MAX, 0, INT32_MIN, 100}}) {
        SCOPED_TRACE(testing::PrintToString(outside));
        EXPECT_TRUE(SetParams(outside)) << "ignored, yet taken";
        EXPECT_EQ(config.zoom.rclZoom, (RECTL{40, 30, 200, 150}));
        EXPECT_EQ(mirror.source.rclCopied, config.zoom.rclZoom);
    }
    // The rectangle is 160 wide here, and a pointer 50 past its right edge moves it from 40 to 90.
    // The y of 30 lies on the top edge, which counts as inside.
    rig.Head(0).MovePointer({250, 30});
    EXPECT_EQ(config.zoom.rclZoom, (RECTL{90, 30, 250, 150})) << "the pointer pans the new size";
    EXPECT_TRUE(SetParams({}));
    EXPECT_EQ(config.zoom.rclZoom, RECTL{}) << "the empty rectangle stays allowed";

    // A filtering value other than kZoomUnfiltered makes the copy synchronized, and going back
    // clears the flag without restarting the zoom.
    ASSERT_TRUE(SetParams({0, 0, 320, 240}, 2));
    EXPECT_TRUE(mirror.bSynchronizedCopy) << "filtered";
    ASSERT_TRUE(SetParams({0, 0, 320, 240}, kZoomUnfiltered));
    EXPECT_FALSE(mirror.bSynchronizedCopy);
    EXPECT_EQ(config.zoom.ulFiltering, kZoomUnfiltered);
}

TEST_F(ZoomPanning, ACoveredZoomLeavesTheViewOfTheModeAboveIt) {
    ASSERT_TRUE(rig.SwitchOn(Zoom));
    config.clone = {FALSE, 0};
    ASSERT_TRUE(rig.SwitchOn(Clone));
    ASSERT_TRUE(rig.Has(Zoom));
    const RECTL rclCloned = mirror.source.rclCopied;
    // The clone has to copy another rectangle than the zoom did, or the final comparison would
    // prove nothing.
    ASSERT_NE(rclCloned, kZoomed);

    // While covered, the zoom still stores its new rectangle for later, but the pointer does not
    // pan it, although 600, 400 is outside.
    ASSERT_TRUE(SetParams({0, 0, 320, 240}));
    rig.Head(0).MovePointer({600, 400});
    EXPECT_EQ(config.zoom.rclZoom, (RECTL{0, 0, 320, 240}));
    EXPECT_EQ(mirror.source.rclCopied, rclCloned);
}

TEST_F(ZoomPanning, AnInvertedRectangleCannotBeZoomedButAnEmptyOneCan) {
    // Set directly in the configuration, so it is switching on that must reject it. A running zoom
    // ignores such a rectangle and reports success, whereas here there is no earlier one to keep
    // and the request fails.
    config.zoom.rclZoom = {300, 200, 100, 250};
    EXPECT_FALSE(rig.SwitchOn(Zoom));
    config.zoom.rclZoom = {};
    EXPECT_TRUE(rig.SwitchOn(Zoom));
}

}  // namespace
