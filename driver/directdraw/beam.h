// Where the beam of a head's own CRTC is.
#pragma once

#include "core/crtc.h"
#include "core/pdev.h"

inline ULONG ReadScanLine(const PDEV& pdev, Reg counter) {
    return ReadReg(pdev.pRegisters, counter) & scan_line::kLineMask;
}

inline ULONG ReadScanLine(const PDEV& pdev) {
    return ReadScanLine(pdev, pdev.identity.bFirstCrtc ? Reg::ScanLine : Reg::SecondScanLine);
}

// The lines of a picture as the line counter counts them.
constexpr ULONG ScannedLines(ULONG cLines, FLONG flScan) {
    if (flScan & scan::kDoubled) cLines *= 2;
    return flScan & scan::kInterlaced ? cLines / 2 : cLines;
}

inline bool IsBlankLine(const PDEV& pdev, ULONG ulLine) {
    const CrtcInfo& crtc = pdev.pInfo->aCrtc[pdev.identity.bFirstCrtc ? 0 : 1];
    return ulLine > ScannedLines(crtc.ulHeight, crtc.timing.flScan);
}

inline bool IsInVerticalBlank(const PDEV& pdev) {
    return IsBlankLine(pdev, ReadScanLine(pdev));
}

// Without it, a wait for the beam would never end.
inline bool HasVerticalSync(PDEV& pdev) {
    return !(ReadCrtcReg(pdev, crtc::kSyncControl) & crtc::kVerticalSyncOff);
}

// False in any of the power-saving states.
inline bool IsMonitorAwake(PDEV& pdev) {
    return !(ReadCrtcReg(pdev, crtc::kSyncControl) & (crtc::kHorizontalSyncOff | crtc::kVerticalSyncOff));
}
