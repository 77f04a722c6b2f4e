#include "core/mode_layout.h"

#include "core/pdev.h"
#include "display_config/display_config.h"
#include "display_config/mp_wrappers.h"

namespace {

constexpr ULONG kBankBytes = 2 * 1024 * 1024;
constexpr ULONG kBankAlignmentBytes = 64;

struct EnginePreset {
    Reg reg;
    ULONG ulValue;
};

constexpr EnginePreset kEnginePresets[] = {
    {Reg::ModeSetPreset0, 0x581B2221},
    {Reg::ModeSetPreset1, 0x62210900},
    {Reg::ModeSetPreset2, 0x64571724},
};

void StoreSignalTiming(PDEV& pdev, const HeadLayout& layout, ULONG ulRefresh) {
    const HeadModeRequest request{pdev.pConfig->current.record, layout, ulRefresh};
    Validated<ModeTiming> reply{};
    MpComputeModeTiming(pdev.hDriver, request, reply);
    pdev.mode.ulPixelClock = reply.value.ulPixelClock;
    pdev.mode.bInterlaced = reply.value.flScan & scan::kInterlaced;
}

void PlacePrimary(DisplayMode& mode, const HeadTiming& timing, BYTE* pFrameBuffer) {
    mode.cPrimaryOffsetPixels = timing.ulPrimaryPixelOffset;
    mode.cjPrimaryOffset = timing.ulPrimaryPixelOffset * mode.cjPixel;
    mode.pPrimary = pFrameBuffer + mode.cjPrimaryOffset;
    mode.cjFrameBase = timing.ulBase;
    mode.sizlVisible.cx = timing.ulVisibleWidth;
    mode.sizlVisible.cy = timing.ulVisibleHeight;
    mode.cFrameLines = timing.ulFrameHeight;
}

void StoreAddressing(DisplayMode& mode, const HeadTiming& timing, const AdapterInfo& info) {
    mode.bLinearDestinations = timing.flAddressing & addressing::kLinearDestinations;
    mode.bLinearSources = timing.flAddressing & addressing::kLinearSources;
    mode.bWideAlignment = timing.flAddressing & addressing::kWideAlignment;
    mode.bPacked24 = mode.iBitmapFormat == BMF_24BPP;
    mode.ulClipRightLimit = info.ulMaxWidth - 1;
    mode.ulClipBottomLimit = (mode.cjVideoMemory - 1) / mode.cjPixel - 1;
}

void StoreCursorPlacement(DisplayMode& mode, const HeadMode& shown, const AdapterInfo& info) {
    if (shown.layout.fl & (layout::kFramed | layout::kFramedForTv)) mode.bHeadMaskHigh = true;
    mode.ptlFrameOffset = info.ptlFrameOffset;
    mode.ptlPanOrigin = shown.timing.ptlPanOrigin;
    mode.ptlCursorScale = {shown.timing.flScan & scan::kDoubledPixels ? 2 : 1,
                           shown.timing.flScan & scan::kDoubled ? 2 : 1};
}

// Only memories of two to eight whole banks are known.
ULONG CountBankBoundaries(ULONG cjVideoMemory) {
    const ULONG cBanks = cjVideoMemory / kBankBytes;
    const bool bKnownSize = cjVideoMemory % kBankBytes == 0 && cBanks > 0 && cBanks <= BankTable::kBoundaries;
    return bKnownSize ? cBanks - 1 : 0;
}

void ComputeBankTable(DisplayMode& mode) {
    BankTable& banks = mode.banks;
    banks.ulPixelAlignMask = kBankAlignmentBytes / (mode.bPacked24 ? 1 : mode.cjPixel) - 1;
    for (ULONG i = 0; i < BankTable::kBoundaries; i++) {
        banks.ayBoundary[i] = ((i + 1) * kBankBytes - mode.cjFrameBase) / mode.lStride;
    }
    banks.cBoundaries = CountBankBoundaries(mode.cjVideoMemory);
}

constexpr bool HasBanks(ChipType chip) {
    return chip == ChipType::Type10 || chip == ChipType::Type12;
}

}  // namespace

void ComputeModeLayout(PDEV& pdev, const HeadMode& shown, ULONG ulRefresh) {
    const AdapterInfo& info = *pdev.pInfo;
    StoreSignalTiming(pdev, shown.layout, ulRefresh);
    PlacePrimary(pdev.mode, shown.timing, pdev.pFrameBuffer);
    StoreAddressing(pdev.mode, shown.timing, info);
    StoreCursorPlacement(pdev.mode, shown, info);
    pdev.mode.bSelectionRequested = info.bHardwareCursor;
    if (HasBanks(pdev.identity.ulChipType)) ComputeBankTable(pdev.mode);

    for (const EnginePreset& preset : kEnginePresets) WriteReg(pdev.pRegisters, preset.reg, preset.ulValue);
}
