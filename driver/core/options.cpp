/*
 * Fills the driver's and Direct3D's options from the registry by way of a table that pairs each
 * value name with a function that stores it. ReadRegistryOptions copies the miniport's switches,
 * runs the whole table and then corrects the options that depend on others or on the head.
 * Derive3DSettings is a separate, later step that combines the Direct3D options with what the
 * processor can do. The PDEV must already have its adapter information, its identity and its
 * Direct3D block, since the rows write straight into that block.
 */
#include "core/options.h"

#include "core/cpu.h"
#include "core/pdev.h"
#include "display_config/registry.h"

namespace {

// Each Store is a template instance made for one member, so a row needs no offset or type tag and
// the table can be constant.
struct OptionRow {
    const WCHAR* pwszName;
    void (*Store)(PDEV& pdev, ULONG ulValue);
};

// The member's type decides what is kept: a registry value of 2 becomes true in a bool, but stays
// 2 in a ULONG such as ulAgp.
template <auto pOption>
void Driver(PDEV& pdev, ULONG ulValue) {
    pdev.options.*pOption = ulValue;
}

template <auto pOption>
void Direct3D(PDEV& pdev, ULONG ulValue) {
    pdev.d3d.pBlock->options.*pOption = ulValue;
}

// "BusMastering" is the master switch over those of the single clients.
template <auto pOption>
void WithBusMastering(PDEV& pdev, ULONG ulValue) {
    // The master value is read from the registry here and not taken from a stored option, so the
    // result does not depend on the order of the rows. It is read only when the client's own
    // switch is on.
    pdev.options.*pOption = ulValue && RegReadDword(pdev, u"BusMastering");
}

// Each view has its own bit of the one value: 2 turns the pivot on for view 1 and off for view 0.
template <ULONG iView>
void Pivot(PDEV& pdev, ULONG ulValue) {
    pdev.options.abClockwisePivot[iView] = ulValue >> iView & 1;
}

// This only ever sets the flag. A later read that finds 0 leaves an earlier kDualView standing.
void DualView(PDEV& pdev, ULONG ulValue) {
    if (ulValue) pdev.flState |= state::kDualView;
}

// A name may stand in several rows, because the driver and Direct3D keep their own copies: "AGP"
// goes to ulAgp as a number and to bAgp as a yes or no. Each row costs a registry read of its own.
constexpr OptionRow kOptionRows[] = {
    {u"DeviceBitmapsCaching", Driver<&DriverOptions::bDeviceBitmapsCaching>},
    {u"CenterDialogs", Driver<&DriverOptions::bCenterDialogs>},
    {u"SynchronizeDac", Driver<&DriverOptions::bSynchronizeDac>},
    {u"SynchronizeEngine", Driver<&DriverOptions::bSynchronizeEngine>},
    {u"ComplexBlt", Driver<&DriverOptions::bComplexBlt>},
    {u"AlternateLines", Driver<&DriverOptions::bAlternateLines>},
    {u"Filtering", Driver<&DriverOptions::ulFiltering>},
    {u"AllIntegerLines", Driver<&DriverOptions::bAllIntegerLines>},
    {u"ClockWisePivot", Pivot<0>},
    {u"ClockWisePivot", Pivot<1>},
    {u"EnableDualView", DualView},
    {u"ZBuffer", Driver<&DriverOptions::bZBuffer>},
    {u"DoubleBuffer", Driver<&DriverOptions::bDoubleBuffer>},
    {u"Subpixel", Driver<&DriverOptions::bSubpixel>},
    {u"TextureMapping", Driver<&DriverOptions::bTextureMapping>},
    {u"ForceZ32", Driver<&DriverOptions::bForceZ32>},
    {u"UseZ32", Driver<&DriverOptions::bUseZ32>},
    {u"AntiAlias", Driver<&DriverOptions::ulAntiAlias>},
    {u"3DEnable", Driver<&DriverOptions::b3DEnable>},
    {u"SwapVsyncEnable", Driver<&DriverOptions::bSwapVsync>},
    {u"4QLiveWindow", Driver<&DriverOptions::bLiveWindow>},
    {u"OffscreenBuffer", Driver<&DriverOptions::bOffscreenBuffer>},
    {u"EnableD3DOnQX", Driver<&DriverOptions::bD3DOnDualView>},
    {u"EnableOGLOnQX", Driver<&DriverOptions::bOpenGLOnDualView>},
    {u"BusMasteringOGL", WithBusMastering<&DriverOptions::bBusMasteringOpenGL>},
    {u"BusMastering2D", WithBusMastering<&DriverOptions::bBusMastering2D>},
    {u"AGP", Driver<&DriverOptions::ulAgp>},
    {u"VPEEnable", Driver<&DriverOptions::bVideoPort>},
    {u"EnableDeriveSurface", Driver<&DriverOptions::bDeriveSurface>},
    {u"KinoraSupport", Driver<&DriverOptions::ulKinoraSupport>},
    {u"VideoTVHWSubPic", Driver<&DriverOptions::bTvSubPicture>},

    {u"AGP", Direct3D<&Options3D::bAgp>},
    {u"MMX", Direct3D<&Options3D::bMmx>},
    {u"Use3DNow", Direct3D<&Options3D::b3DNow>},
    {u"BusMastering", Direct3D<&Options3D::bBusMastering>},
    {u"UseTripleBuffering", Direct3D<&Options3D::bTripleBuffering>},
    {u"FlipOnVBlank", Direct3D<&Options3D::bFlipOnVBlank>},
    {u"FlipWaitVBlank", Direct3D<&Options3D::bFlipWaitVBlank>},
    {u"PentiumPro", Direct3D<&Options3D::bFamily6>},
    {u"WriteCombining", Direct3D<&Options3D::bWriteCombining>},
    {u"ForceAGP", Direct3D<&Options3D::bForceAgp>},
    {u"KinoraSupport", Direct3D<&Options3D::ulKinoraSupport>},
    {u"Prescaling", Direct3D<&Options3D::bPrescaling>},
    {u"KNI", Direct3D<&Options3D::bSse>},
    {u"Tarn", Direct3D<&Options3D::bVertexEngine>},
    {u"UseZ32", Direct3D<&Options3D::bUseZ32>},
    {u"AntiAlias", Direct3D<&Options3D::ulAntiAlias>},
    {u"TableFog", Direct3D<&Options3D::bTableFog>},
    {u"Subpixel", Direct3D<&Options3D::bSubpixel>},
    {u"Anisotropic", Direct3D<&Options3D::bAnisotropic>},
    {u"BumpMulti", Direct3D<&Options3D::bBumpMultiPass>},
    {u"PalettizedTextures", Direct3D<&Options3D::bPalettizedTextures>},
    {u"BumpFiltering", Direct3D<&Options3D::bBumpFiltering>},
    {u"GuardBand", Direct3D<&Options3D::bGuardBand>},
    {u"TexCacheMode", Direct3D<&Options3D::ulTexCacheMode>},

    {u"FastTrilin", Driver<&DriverOptions::bFastTrilinear>},
    {u"FastAniso", Driver<&DriverOptions::bFastAnisotropic>},
    {u"TrilinearDit", Driver<&DriverOptions::bTrilinearDither>},
    {u"OverlayTrack", Driver<&DriverOptions::ulOverlayTrack>},
    {u"Enable8bppIn32bpp", Driver<&DriverOptions::b8bppIn32bpp>},
    {u"Enable16bppIn32bpp", Driver<&DriverOptions::b16bppIn32bpp>},
    {u"Enable32bppIn16bpp", Driver<&DriverOptions::b32bppIn16bpp>},
    {u"ForceBESBWTableQ440", Driver<&DriverOptions::bForceOverlayBandwidthTable>},
    {u"FPStretch", Driver<&DriverOptions::bFlatPanelStretch>},
    {u"KinoraSyncMethod", Driver<&DriverOptions::ulKinoraSyncMethod>},
    {u"KinoraPreserveAspect", Driver<&DriverOptions::ulKinoraPreserveAspect>},
    {u"KinoraPreserveCrop", Driver<&DriverOptions::ulKinoraPreserveCrop>},
    {u"KinoraAspectRatio", Driver<&DriverOptions::ulKinoraAspectRatio>},
    {u"KinoraFieldScaling", Driver<&DriverOptions::ulKinoraFieldScaling>},
};

// Every "TexCacheMode" but this one sets the bit in the chip's texture state.
constexpr ULONG kPlainTexCacheMode = 1;
constexpr ULONG kTexCacheModeBit = 0x8000;

// This runs at every reread too, so a bBusMaster that was cleared at a surface enable gets the
// miniport's value back. It stays a BYTE on the way, as CanRunBusMaster compares it with exactly
// 1.
void CopyMiniportSwitches(DriverOptions& options, const AdapterInfo& info) {
    options.bPrimaryAdapter = info.bPrimaryAdapter;
    options.bWriteCombining = info.bWriteCombining;
    options.bBusMaster = info.bBusMaster;
    options.bBusMasterBroken = info.bBusMasterBroken;
    options.bVsyncIrq = info.bVsyncIrq;
}

}  // namespace

void ReadRegistryOptions(PDEV& pdev) {
    DriverOptions& options = pdev.options;
    CopyMiniportSwitches(options, *pdev.pInfo);
    for (const OptionRow& row : kOptionRows) row.Store(pdev, RegReadDword(pdev, row.pwszName));

    // "3DEnable" alone decides these three, whatever their own values say, so this must follow the
    // loop. Direct3D's own bSubpixel is not touched.
    options.bZBuffer = options.bDoubleBuffer = options.bSubpixel = options.b3DEnable;
    // Support turns the sub-picture on; without it the value of "VideoTVHWSubPic" stands.
    if (options.ulKinoraSupport) options.bTvSubPicture = true;
    if (!pdev.identity.bFirstCrtc) options.bVideoPort = false;
    pdev.d3d.bTnLCapsDefault = true;
}

// This also refreshes the options in the Direct3D block, but its settings change only when
// Derive3DSettings runs.
void RereadRegistryOptions(PDEV& pdev) {
    ReadRegistryOptions(pdev);
}

void Derive3DSettings(PDEV& pdev) {
    const Options3D& options = pdev.d3d.pBlock->options;

    // "MMX" is the master switch over every use of the processor's extensions but 3DNow!.
    const FLONG flCpu = options.bMmx ? pdev.identity.flCpu : 0;

    // The whole structure is replaced, so a bAgpTextures narrowed at a surface enable would be
    // widened again by a later call. With "MMX" at 0, flCpu is 0 and bMmx, bSse and
    // bWriteCombining all come out false; bFamily6 tests bMmx itself because it does not go
    // through flCpu. Either of the two processor flags is enough for write combining. A
    // "TexCacheMode" that is absent reads as 0 and therefore sets the chip's bit; only 1 leaves it
    // clear.
    pdev.d3d.pBlock->settings = {
        .bAgpTextures = options.bAgp,
        .bTripleBuffering = options.bTripleBuffering,
        .bFlipWait = options.bFlipWaitVBlank,
        .bZ32 = options.bUseZ32,
        .bAntiAlias = options.ulAntiAlias != 0,
        .ulAntiAlias = options.ulAntiAlias,
        .bPrescaling = options.bPrescaling,
        .bTableFog = options.bTableFog,
        .bVertexEngine = options.bVertexEngine,
        .bSubpixel = options.bSubpixel && options.bVertexEngine,
        .bAnisotropic = options.bAnisotropic,
        .bForceAgp = options.bForceAgp && options.bAgp,
        .ulTvOutput = options.ulKinoraSupport,
        .bBumpMultiPass = options.bBumpMultiPass,
        .bBumpFiltering = options.bBumpFiltering,
        .bPalettizedTextures = options.bPalettizedTextures,
        .bGuardBand = options.bGuardBand,
        .ulTexCacheMode = options.ulTexCacheMode,
        .dwTexCacheModeBits = options.ulTexCacheMode == kPlainTexCacheMode ? 0 : kTexCacheModeBit,
        .bMmx = (flCpu & cpu::kMmx) != 0,
        .bSse = options.bSse && (flCpu & cpu::kSse),
        .bFamily6 = options.bMmx && options.bFamily6 && IsFamily6Processor(),
        .bWriteCombining =
            options.bWriteCombining && (flCpu & (cpu::kModelRegisters | cpu::kMemoryTypeRanges)),
        .b3DNow = options.b3DNow && Has3DNow(),
        .bBusMasterChannel = options.bBusMastering,
    };
}
