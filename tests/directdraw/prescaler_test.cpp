// The overlay's prescaler: when it halves a source, into which buffer, and what the engine is given for it.
#include "directdraw/prescaler.h"

#include <cstdlib>
#include <tuple>

#include "chip/packet.h"
#include "core/channel.h"
#include "core/pdev.h"
#include "core/rect.h"
#include "directdraw/engine_access.h"
#include "directdraw/overlay.h"
#include "tests/support/directdraw_rig.h"

namespace {

using sim::RegisterWrite;

// Runs PrescaleDecision against a simulated chip and checks the factor it picks, the window it
// hands back, the buffer it fills and the register writes it causes. Decide wraps one decision: it
// builds a window, lets the chip finish and returns the factor, with 1 for no prescaling. Halving
// needs buffers allocated beforehand. The prescale state in the PDEV outlives a decision, so what
// a later one costs and where it draws depend on the one before.
constexpr SIZEL kSource{256, 8};
// The second value is the least stretch in thousandths: at 500 a source 256 wide fits a window of
// 128 or more without halving.
constexpr LimitTriple kHalfAtLeast{1024, 500, 0};

int StreamDwords(const sim::Counters& counters) {
    return counters.dwords - counters.paddingDwords - counters.kicks * int{kListCallDwords};
}

class Prescaler : public testing::Test {
protected:
    Prescaler() {
        pdev.directDraw.overlay.activeLimitOther = kHalfAtLeast;
        pdev.directDraw.overlay.activeLimitDeep = kHalfAtLeast;
        // What the engine's hand-over costs is not the prescaler's.
        DdAcquireEngine(pdev);
        rig.chip.RunUntilIdle();
    }
    // Runs before the members go, so pdev is still alive. It also runs after tests that have freed
    // the buffers themselves, so a repeated free has to be harmless.
    ~Prescaler() override { FreePrescaleBuffers(pdev); }

    void AllocBuffers(DWORD dwFourCC) { ASSERT_TRUE(AllocPrescaleScratch(pdev, kSource, dwFourCC)); }

    // The factor chosen for a window of that width, and what the window became.
    ULONG Decide(DdSurfaceRecord& record, LONG lDestWidth, ULONG ulFormat,
                 PrescaleWindow* pWindow = nullptr) {
        PrescaleWindow window{{0, 0, kSource.cx, kSource.cy},
                              {0, 0, kSource.cx, kSource.cy},
                              {10, 10, 10 + lDestWidth, 20},
                              ulFormat};
        PrescaledSource prescaled{};
        const bool bPrescaled = PrescaleDecision(pdev, record, window, prescaled);
        rig.chip.RunUntilIdle();
        if (pWindow) *pWindow = window;
        // The answer and the stored factor must agree: a decision against prescaling leaves a
        // factor of 1 behind, not that of an earlier decision.
        EXPECT_EQ(bPrescaled, pdev.directDraw.prescale.dwPrescaleFactor != 1);
        return bPrescaled ? pdev.directDraw.prescale.dwPrescaleFactor : 1;
    }

    // The members below are built from this one in order and destroyed before it.
    DirectDrawRig rig{{}, SmallMode(16), 0, WithOption(u"Prescaling")};
    PDEV& pdev = rig.Pdev();
    sim::SurfaceChain yuy2 = rig.Create({.size = kSource, .format = sim::format::FourCC(four_cc::kYuy2)});
    DdSurfaceRecord& source = *RecordOf(&*yuy2);
};

// The source is halved until the window reaches the limit's share of what is left. At 500, a
// window of 63 is 246 thousandths of 256 and 492 of 128, both too little, but 984 of 64, hence a
// factor of 4.
TEST_F(Prescaler, HalvesUntilTheScalerCanShrinkTheRest) {
    AllocBuffers(four_cc::kYuy2);
    // A third value of 200 puts the floor at 51.2 of the 256 pixels, between the two cases that
    // probe it.
    const struct {
        LimitTriple limit;
        LONG lDestWidth;
        ULONG ulFactor;
    } kCases[] = {
        {kHalfAtLeast, 128, 1},     // exactly the least stretch
        {kHalfAtLeast, 127, 2},     // just below it
        {kHalfAtLeast, 63, 4},      //
        {kHalfAtLeast, 33, 4},      //
        {{1024, 900, 0}, 40, 8},    //
        {kHalfAtLeast, 32, 1},      // never narrower than 32
        {{1024, 500, 200}, 51, 1},  // nor than the third value of the source's width
        {{1024, 500, 200}, 52, 4},  //
        {{1024, 0, 0}, 8, 1},       // a mode that shrinks anything
        {{1024, 1000, 0}, 255, 2},  // one that cannot shrink at all
    };
    for (const auto& [limit, lDestWidth, ulFactor] : kCases) {
        pdev.directDraw.overlay.activeLimitOther = limit;
        PrescaleWindow window;
        EXPECT_EQ(Decide(source, lDestWidth, 1, &window), ulFactor) << lDestWidth;
        EXPECT_EQ(window.rclSource.right, kSource.cx / LONG(ulFactor));
        EXPECT_EQ(window.rclBounds.right, kSource.cx / LONG(ulFactor));
        EXPECT_EQ(pdev.directDraw.prescale.dwPrescaleState, ulFactor == 1 ? 0u : prescale_state::kActive);
    }
}

// The other limit goes to 0, which allows any shrinking, while the deep one keeps the fixture's
// 500. A window of 100 is 390 thousandths of 256, so a factor of 2 shows that a format was judged
// by the deep limit.
TEST_F(Prescaler, TakesTheDeepLimitForYv12AndRgb32AndNeverPrescalesWithoutBuffers) {
    pdev.directDraw.overlay.activeLimitOther = {1024, 0, 0};
    EXPECT_EQ(Decide(source, 100, 1), 1u) << "without buffers";
    AllocBuffers(four_cc::kYuy2);
    EXPECT_EQ(Decide(source, 100, 1), 1u);
    EXPECT_EQ(Decide(source, 100, 6), 2u);
    EXPECT_EQ(Decide(source, 100, 3), 2u);
    pdev.d3d.pBlock->options.bPrescaling = false;
    PrescaleWindow window{{0, 0, kSource.cx, kSource.cy}, {0, 0, kSource.cx, kSource.cy}, {0, 0, 100, 10}, 6};
    PrescaledSource prescaled{};
    EXPECT_FALSE(PrescaleDecision(pdev, source, window, prescaled))
        << "nothing is decided without the option";
    EXPECT_EQ(window.rclSource.right, kSource.cx);
}

TEST_F(Prescaler, AChangedFactorTakesTheOtherBufferAndACleanSourceCostsNothing) {
    AllocBuffers(four_cc::kYuy2);
    const PrescaleState& prescale = pdev.directDraw.prescale;
    const auto Cost = [&](LONG lDestWidth) {
        // Cleared on entry, so that the result is the cost of one decision; Decide drains the chip
        // before the count is read.
        rig.counters = {};
        Decide(source, lDestWidth, 1);
        return StreamDwords(rig.counters);
    };
    EXPECT_EQ(Cost(100), 115);
    const ULONG iFirst = prescale.dwPrescaleBuffer;
    EXPECT_EQ(Cost(100), 0) << "the buffer holds the clean source";
    EXPECT_EQ(prescale.dwPrescaleBuffer, iFirst);

    MarkPrescaleDirty(pdev, source);
    EXPECT_EQ(Cost(100), 115);
    EXPECT_EQ(prescale.dwPrescaleBuffer, iFirst);

    // 60 is 234 thousandths of 256 and 468 of 128, so the factor goes from 2 to 4. The source is
    // clean, but the picture is drawn anew, at the same cost.
    EXPECT_EQ(Cost(60), 115) << "a factor of 4 is not in the buffer";
    EXPECT_EQ(prescale.dwPrescaleBuffer, iFirst ^ 1);
    EXPECT_EQ(source.ulFenceStamp, rig.Shared().ulFenceCounter);
    EXPECT_FALSE(source.bContentChanged);
}

// The split of the source into planes, word for word, and the halving copy behind a fence.
TEST_F(Prescaler, APackedSourceIsSplitAndHalvedBehindAFence) {
    for (const DWORD dwFourCC : {four_cc::kYuy2, four_cc::kUyvy}) {
        SCOPED_TRACE(dwFourCC);
        AllocBuffers(dwFourCC);
        const ULONG ulFormat = dwFourCC == four_cc::kUyvy ? 2 : 1;
        const PrescaleState& prescale = pdev.directDraw.prescale;
        const sim::ChipTrace& trace = rig.chip.StartTrace();
        Decide(source, 100, ulFormat);

        const ULONG S = prescale.scratch.ulChipAddr, A = source.ulChipAddrTagged;
        // The copies treat two packed pixels as one 32-bit word: 256 pixels make 128 words, and
        // the pitch halves with them.
        const ULONG W = kSource.cx / 2, H = kSource.cy, P = source.lPitchPixels / 2;
        const ULONG ulScratchPitch = prescale.scratch.lPitchPixels / 2 | 0x8000;
        // YUY2 has luma in the even bytes and UYVY in the odd ones, so both masks lie eight bits
        // higher for UYVY.
        const ULONG ulLuma = ulFormat == 1 ? 0xFF : 0xFF00;
        const ULONG ulChroma = ulFormat == 1 ? 0xFF0000 : 0xFF000000;
        std::vector<RegisterWrite> expected = {
            {Reg::PixelFormat, 2},
            {Reg::PlaneMask, 0xFFFFFFFF},
            {Reg::TargetOrigin, S},
            {Reg::SourceOrigin, A},
            {Reg::TargetPitch, ulScratchPitch},
            {Reg::SourceStart, 0},
            {Reg::SourceEnd, W - 1},
            {Reg::SourcePitch, P},
            {Reg::XBounds, (W - 1) << 16},
            {Reg::Length, H},
            {Reg::Y, 0},
            {Reg::Direction, 0},
            {Start(Reg::DrawControl), 0x840C4008},
        };
        // After the full copy come two copies under the luma mask and two under the chroma mask.
        // Origins, target pitch and pixel format are not written again, so the first copy's values
        // must still hold. That makes 13 + 2 * 19 + 1 = 52 writes.
        for (const auto& [ulMask, ulHalf, ulLow, ulHigh] :
             {std::tuple{ulLuma, 0x300000u, 0x844C0008u, 0x846C0008u},
              std::tuple{ulChroma, 0x100000u, 0x843C0008u, 0x845C0008u}}) {
            expected.push_back({Reg::PlaneMask, ulMask});
            for (const ULONG ulControl : {ulLow, ulHigh}) {
                const std::vector<RegisterWrite> copy = {
                    {Reg::SourceStart, 0},
                    {Reg::SourceEnd, W - 1},
                    {Reg::SourcePitch, P},
                    {Reg::XBounds, (W - 1) << 16},
                    {Reg::Length, H},
                    {Reg::PatternOffset, ulHalf},
                    {Reg::Y, 0},
                    {Reg::Direction, 0},
                    {Start(Reg::DrawControl), ulControl},
                };
                expected.insert(expected.end(), copy.begin(), copy.end());
            }
        }
        // With the chroma mask left in place, the halving copy would be confined to those planes.
        expected.push_back({Reg::PlaneMask, 0xFFFFFFFF});
        ASSERT_GE(trace.drawing.size(), expected.size());
        EXPECT_EQ(std::vector(trace.drawing.begin(), trace.drawing.begin() + expected.size()), expected);

        // The halving copy reads the scratch's words and writes the buffer, the source's fence last.
        const DdSurfaceRecord& buffer = prescale.aBuffers[prescale.dwPrescaleBuffer];
        // Searches from the back, because the split has already written some of the same
        // registers. All ones stands for a register that was never written.
        const auto Last = [&](Reg reg) {
            for (auto it = trace.drawing.rbegin(); it != trace.drawing.rend(); ++it)
                if (it->reg == reg) return it->value;
            return ~0u;
        };
        EXPECT_EQ(Last(Reg::TextureOrigin), prescale.scratch.ulChipAddrTagged);
        EXPECT_EQ(Last(Reg::TargetOrigin), buffer.ulChipAddr);
        EXPECT_EQ(Last(Reg::XBounds), (ULONG{64} << 16) | 0) << "half of the prescaled 128 pixels";
        EXPECT_EQ(trace.drawing.back(), (RegisterWrite{Reg::Fence, rig.Shared().ulFenceCounter}));
        EXPECT_EQ(source.ulFenceStamp, rig.Shared().ulFenceCounter);
        FreePrescaleBuffers(pdev);
    }
}

// Each pixel of the RGB source holds its own column, so the buffer tells which column it was taken from.
TEST_F(Prescaler, AnRgbSourceIsHalvedWithinATexelOfIdeal) {
    constexpr SIZEL kRgb{128, 8};
    // At 900, a window of 40 is 312 thousandths of 128, 625 of 64 and 1250 of 32, a factor of 4; a
    // window of 100 is 781 of 128 and needs one halving.
    pdev.directDraw.overlay.activeLimitOther = {1024, 900, 0};
    const sim::SurfaceChain rgb = rig.Create({.size = kRgb, .format = sim::format::kRgb565});
    for (int y = 0; y < kRgb.cy; ++y) {
        auto* pus = reinterpret_cast<USHORT*>(rgb->Memory() + y * rgb->Pitch());
        for (int x = 0; x < kRgb.cx; ++x) pus[x] = USHORT(x << 5 | y);
    }
    DdSurfaceRecord& record = *RecordOf(&*rgb);
    const ULONG cjPitch = kRgb.cx;  // half the width, at two bytes a pixel
    ASSERT_TRUE(AllocPrescaleBuffers(pdev, cjPitch, cjPitch * kRgb.cy, four_cc::kNone, 16));

    const PrescaleState& prescale = pdev.directDraw.prescale;
    for (const auto& [lDestWidth, ulFactor] : {std::pair{40L, 4u}, std::pair{100L, 2u}}) {
        PrescaleWindow window{RectAt({}, kRgb), RectAt({}, kRgb), {0, 0, lDestWidth, 8}, 5};
        PrescaledSource prescaled{};
        ASSERT_TRUE(PrescaleDecision(pdev, record, window, prescaled));
        ASSERT_EQ(prescale.dwPrescaleFactor, ulFactor);
        rig.chip.RunUntilIdle();
        const DdSurfaceRecord& buffer = prescale.aBuffers[prescale.dwPrescaleBuffer];
        EXPECT_EQ(prescaled.ulBase, buffer.ulChipAddrTagged);
        EXPECT_EQ(window.rclBounds.right, kRgb.cx / LONG(ulFactor));
        for (int y = 0; y < kRgb.cy; ++y) {
            const auto* pus = reinterpret_cast<const USHORT*>(buffer.pvCpu + y * buffer.lPitch);
            for (int x = 0; x < kRgb.cx / int(ulFactor); ++x) {
                // The middle of the columns that one pixel stands for: at a factor of 4, pixel 3
                // covers columns 12 to 15, so the ideal is 14, and 12 to 16 are accepted.
                const int iIdeal = x * int(ulFactor) + int(ulFactor) / 2;
                EXPECT_LE(std::abs((pus[x] >> 5) - iIdeal), int(ulFactor) / 2) << x << ", " << y;
                // The halving is horizontal, so the line number must come through unchanged.
                EXPECT_EQ(pus[x] & 0x1F, y);
            }
        }
    }
}

// Lets the allocation fail at one step after another. Whether it fails or succeeds and is freed,
// the pointers must end up null and the free memory must be what it was at the start.
TEST_F(Prescaler, AFailedBufferReleasesEverything) {
    const ULONG ulFree = rig.directDraw.Available()->free;
    ForEachFailingStep([&](int step) {
        rig.failures.FailStep(step);
        const bool bMade = AllocPrescaleScratch(pdev, kSource, four_cc::kYuy2);
        // Read before FailStep(0) disarms the failure, so that it speaks for this step.
        const bool bFired = rig.failures.Fired();
        rig.failures.FailStep(0);
        EXPECT_EQ(bMade, !bFired);
        if (bMade) FreePrescaleBuffers(pdev);
        EXPECT_EQ(pdev.directDraw.prescale.pPrescaleScratch, nullptr);
        EXPECT_EQ(pdev.directDraw.prescale.aBuffers[0].pAllocation, nullptr);
        EXPECT_EQ(rig.directDraw.Available()->free, ulFree);
        return bFired;
    });
}

}  // namespace
