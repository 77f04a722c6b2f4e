/*
 * Works out where each CRTC begins to scan and delivers that start to the chip. SecondViewOf
 * chooses the picture for the second CRTC and describes it as a SecondCrtcStart, whose mask tells
 * which values count. WriteSecondCrtcStart puts those values into the registers at once, while
 * ShareSecondCrtcStart leaves them in the adapter's shared block. Both go through ForEachValue, so
 * one index means the same register in the mask, the values, kSecondStartRegs and the shared
 * array.
 */
#include "directdraw/scan_start.h"

#include "core/crtc.h"
#include "display_config/board.h"

namespace {

constexpr Reg kSecondStartRegs[kSecondStartRegisters] = {
    Reg::SecondStart,           Reg::SecondStartOtherField,
    Reg::SecondPlane2Start,     Reg::SecondPlane2OtherField,
    Reg::SecondPlane3Start,     Reg::SecondPlane3OtherField,
    Reg::SecondSubPictureStart, Reg::SecondSubPictureOtherField,
};

void ForEachValue(const SecondCrtcStart& start, auto visit) {
    for (ULONG i = 0; i < kSecondStartRegisters; ++i) {
        if (start.flRegisters & 1u << i) visit(i, start.aulValues[i]);
    }
}

bool IsClonedOnSecondCrtc(const PDEV& pdev) {
    return pdev.pConfig->current.layout.fl & layout::kSecondPipe &&
           ManagerOf(pdev).IsUsageModeActive(*pdev.pConfig, UsageType::Clone);
}

SecondCrtcStart StartOfPicture(const PDEV& pdev, ULONG cjStart, LONG lPitch) {
    if (!(pdev.pInfo->aCrtc[1].timing.flScan & scan::kInterlaced))
        return {second_start::kOneField, {cjStart}};
    // Interlaced, value 0 starts one line down and value 1 at the top: with cjStart 0x10000 and a
    // pitch of 0x1000 they are 0x11000 and 0x10000.
    return {second_start::kBothFields, {cjStart + lPitch, cjStart}};
}

}  // namespace

void WriteFirstCrtcStart(PDEV& pdev, ULONG ulStart) {
    using namespace crtc;
    const auto Bit = [=](ULONG iBit, BYTE jPlace) -> BYTE { return ulStart >> iBit & 1 ? jPlace : 0; };
    WriteCrtcReg(pdev, kStartLow, ulStart);
    WriteCrtcReg(pdev, kStartHigh, ulStart >> 8);
    // Bits 16 to 21 lie in registers that hold other settings too, so only their own places are
    // replaced. For 0x2A1234, bits 16 to 19 are 0xA, bit 20 is 0 and bit 21 is 1.
    ReplaceCrtcBits(pdev, kStartTop, kStartBit21, Bit(21, kStartBit21));
    ReplaceCrtcBits(pdev, kStartUpper, kStartBits16To19 | kStartBit20,
                    (ulStart >> 16 & kStartBits16To19) | Bit(20, kStartBit20));
}

void WriteSecondCrtcStart(PDEV& pdev, const SecondCrtcStart& start) {
    ForEachValue(start, [&](ULONG i, ULONG ul) { WriteReg(pdev.pRegisters, kSecondStartRegs[i], ul); });
}

// The mask comes last, so that an interrupt in between finds nothing to write.
void ShareSecondCrtcStart(PDEV& pdev, const SecondCrtcStart& start) {
    // Without volatile the compiler could drop the first store to the mask, since the last one
    // overwrites it.
    volatile FlipShared& flip = pdev.pAdapterShared->flip;
    flip.dwSecondUpdate = 0;
    ForEachValue(start, [&](ULONG i, ULONG ul) { flip.adwSecondStart[i] = ul; });
    flip.dwSecondUpdate = start.flRegisters;
}

bool SecondCrtcShowsHead(const PDEV& pdev) {
    return pdev.directDraw.merged.bActive || IsClonedOnSecondCrtc(pdev);
}

bool IsMirrorActive(const PDEV& pdev) {
    return pdev.pMirrorState && pdev.pMirrorState->bActive;
}

SecondView SecondViewOf(const PDEV& pdev, ULONG cjStart, LONG lPitch) {
    // A mirror goes before a clone, and its recorded pair of starts replaces cjStart and lPitch
    // altogether.
    if (IsMirrorActive(pdev)) {
        const MirrorRecord& mirror = *pdev.pMirrorState;
        const MirrorStartPair& pair = pdev.aMirrorStarts[mirror.iRing];
        return {SecondReason::Mirror, {second_start::kBothFields, {pair.ulFirst, pair.ulOther}}};
    }
    if (IsClonedOnSecondCrtc(pdev)) return {SecondReason::Clone, StartOfPicture(pdev, cjStart, lPitch)};
    return {SecondReason::OwnDesktop,
            StartOfPicture(pdev, cjStart + pdev.directDraw.merged.cjSecondHalf, lPitch)};
}
