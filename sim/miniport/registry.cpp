/*
 * Fills the maps that the registry controls read with the values of an installed driver, or leaves
 * them empty.
 */
#include "sim/miniport/registry.h"

namespace sim {
namespace {

constexpr const char16_t* kInstalledSwitches[] = {
    // The command channel and 2-D drawing
    u"BusMastering", u"BusMastering2D", u"BusMasteringOGL", u"AGP", u"DeviceBitmapsCaching",
    u"AccelAlphaCursor", u"EnableDualView",
    // DirectDraw and video
    u"EnableDeriveSurface", u"FlipOnVBlank", u"FlipWaitVBlank", u"Prescaling", u"VPEEnable",
    // 3-D
    u"3DEnable", u"TextureMapping", u"Tarn", u"Filtering", u"Subpixel", u"TableFog", u"Anisotropic",
    u"PalettizedTextures", u"MMX", u"EnableD3DOnQX", u"EnableOGLOnQX"};

// 0x15555 / 0x10000 is 1.3333, that is 4:3.
constexpr ULONG kAspectFourToThree = 0x15555;  // 16.16
constexpr ULONG kPanAtEdges = 2;
constexpr ULONG kLetterbox = 2;

RegistryDwords InstalledHeadValues() {
    return {{u"CloneDualCrtc", 1},
            {u"MergeHorizontal", 1},
            {u"QXZoomFiltering", 1},
            {u"QXZoomPanningType", 1},
            {u"RuvidIdaroPanningType", kPanAtEdges},
            {u"KinoraAspectRatio", kAspectFourToThree},
            {u"KinoraPreserveAspect", kLetterbox},
            {u"KinoraSyncMethod", 1}};
}

}  // namespace

Registry::Registry(RegistryProfile profile) {
    // With the maps empty, reads are answered with NotFound until something is stored.
    if (profile == RegistryProfile::Empty) return;
    for (const char16_t* name : kInstalledSwitches) dwords[name] = 1;
    // Each head gets its own copy, so a write for one head leaves the others alone.
    headDwords.fill(InstalledHeadValues());
}

}  // namespace sim
