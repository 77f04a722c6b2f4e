/*
 * Times one trip of the second CRTC's scan by polling its scan line register.
 */
#include "core/timing.h"

#include "core/pdev.h"

namespace {

constexpr ULONG kScanLineMask = 0x7FFF;

ULONG SecondScanLine(const PDEV& pdev) {
    return ReadReg(pdev.pRegisters, Reg::SecondScanLine) & kScanLineMask;
}

template <typename Condition>
bool SpinUntilDeadline(LONGLONG llDeadline, Condition done) {
    while (!done()) {
        if (GetTimeStamp() >= llDeadline) return false;
        SpinPause();
    }
    return true;
}

}  // namespace

LONGLONG MeasureScanoutPeriod(PDEV& pdev) {
    const LONGLONG llPatience = TicksPerSecond();
    const LONGLONG llStart = GetTimeStamp();
    const ULONG yStart = SecondScanLine(pdev);

    const LONGLONG llDeadline = llStart + llPatience;
    // The starting line must first be left, or the second wait would end at once. Both waits share
    // one deadline, so a stopped CRTC costs about one second in all.
    const bool bCameRound = SpinUntilDeadline(llDeadline, [&] { return SecondScanLine(pdev) != yStart; }) &&
                            SpinUntilDeadline(llDeadline, [&] { return SecondScanLine(pdev) == yStart; });
    return bCameRound ? GetTimeStamp() - llStart : 0;
}
