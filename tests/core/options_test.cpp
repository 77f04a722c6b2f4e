/*
 * Brings up a PDEV on a simulated board with chosen registry values and checks the options and 3-D
 * settings that come out. The fixture's With() takes the head down, replaces the registry and
 * enables the head again, and SettingsWith() reads the 3-D block of the PDEV that results.
 * NamesRead() instead looks at the miniport's log, to see which values are asked for and in what
 * order. The last test leaves With() aside and changes values while the head is up, which
 * separates what a mode switch reads again from what stays as it was at enable.
 */
#include "core/options.h"

#include <cstring>
#include <map>
#include <string>

#include "platform/miniport_registry.h"
#include "tests/support/rig.h"

namespace {

class Options : public testing::Test {
protected:
    // A PDEV on a registry that holds these values and no others.
    PDEV& With(const sim::RegistryDwords& values, int head = 0) {
        // The head goes down first, so that EnablePdev builds a new PDEV from the new values. A
        // reference from an earlier call for the same head must not be used after this.
        rig_.Head(head).Disable();
        // Assigning the whole map also drops the values that the rig set up by itself, so a name
        // left out counts as missing.
        rig_.miniport.Registry().dwords = values;
        EXPECT_TRUE(rig_.Head(head).EnablePdev(SmallMode()));
        return rig_.Pdev(head);
    }

    // Returns a copy, which a test can keep while later calls replace the PDEV behind it.
    Settings3D SettingsWith(const sim::RegistryDwords& values) { return With(values).d3d.pBlock->settings; }

    std::string NamesRead(PDEV& pdev) {
        // Enabling has read the options once already. Clearing the log leaves just the requests of
        // the call below.
        rig_.miniport.Log().clear();
        ReadRegistryOptions(pdev);
        std::string names;
        for (const RegDwordRead& read : rig_.miniport.Requests<ioctl::RegReadDword>()) {
            // The names are plain ASCII, so cutting each wide character to a char loses nothing.
            // Each name gets a space after it, the last one too, which is why the expected strings
            // end in one.
            for (const WCHAR* c = read.awcName; *c; ++c) names += static_cast<char>(*c);
            names += ' ';
        }
        return names;
    }

    Rig rig_;
};

TEST_F(Options, AreReadInAFixedOrder) {
    // The list is split where the reads depend on values. Repeats are part of the order:
    // ClockWisePivot is read twice running, and AGP, KinoraSupport, UseZ32, AntiAlias and Subpixel
    // come up in both halves.
    const std::string before =
        "DeviceBitmapsCaching CenterDialogs SynchronizeDac SynchronizeEngine ComplexBlt AlternateLines "
        "Filtering AllIntegerLines ClockWisePivot ClockWisePivot EnableDualView ZBuffer DoubleBuffer "
        "Subpixel "
        "TextureMapping ForceZ32 UseZ32 AntiAlias 3DEnable SwapVsyncEnable 4QLiveWindow OffscreenBuffer "
        "EnableD3DOnQX EnableOGLOnQX ";
    const std::string after =
        "AGP VPEEnable EnableDeriveSurface KinoraSupport VideoTVHWSubPic AGP MMX Use3DNow BusMastering "
        "UseTripleBuffering FlipOnVBlank FlipWaitVBlank PentiumPro WriteCombining ForceAGP KinoraSupport "
        "Prescaling KNI Tarn UseZ32 AntiAlias TableFog Subpixel Anisotropic BumpMulti PalettizedTextures "
        "BumpFiltering GuardBand TexCacheMode FastTrilin FastAniso TrilinearDit OverlayTrack "
        "Enable8bppIn32bpp Enable16bppIn32bpp Enable32bppIn16bpp ForceBESBWTableQ440 FPStretch "
        "KinoraSyncMethod KinoraPreserveAspect KinoraPreserveCrop KinoraAspectRatio KinoraFieldScaling ";

    // With nothing set, the two narrower bus mastering values are read once each. When one of them
    // is nonzero, BusMastering is read right after it, so the second case has four reads here
    // instead of two.
    EXPECT_EQ(NamesRead(With({})), before + "BusMasteringOGL BusMastering2D " + after);
    EXPECT_EQ(NamesRead(With({{u"BusMasteringOGL", 1}, {u"BusMastering2D", 1}})),
              before + "BusMasteringOGL BusMastering BusMastering2D BusMastering " + after);
}

TEST_F(Options, AnEmptyRegistryTurnsEverythingOff) {
    // These come from the board and not from the registry. They are cleared before With(), whose
    // enable is the one being checked.
    rig_.Shared().info.bBusMaster = rig_.Shared().info.bVsyncIrq = 0;
    const PDEV& pdev = With({});

    static constexpr DriverOptions kNoOptions{};
    // Comparing the bytes covers every option without naming it, so a field added later is checked
    // as well. Padding is compared too.
    EXPECT_EQ(std::memcmp(&pdev.options, &kNoOptions, sizeof kNoOptions), 0);
    EXPECT_FALSE(pdev.flState & state::kDualView);
    // Two results are not zero on an empty registry: these capability flags are set, and the
    // texture cache bits are 0x8000.
    EXPECT_TRUE(pdev.d3d.bTnLCapsDefault && pdev.d3d.bTnLCapsHidden);

    const Settings3D& settings = pdev.d3d.pBlock->settings;
    EXPECT_FALSE(settings.bMmx || settings.bAgpTextures || settings.bVertexEngine || settings.bAntiAlias);
    EXPECT_EQ(settings.dwTexCacheModeBits, 0x8000u);
}

TEST_F(Options, SomeDependOnOthers) {
    // ZBuffer has no effect by itself, while 3DEnable alone turns on depth, double buffering and
    // subpixel although their own values are missing.
    EXPECT_FALSE(With({{u"ZBuffer", 1}}).options.bZBuffer);
    const DriverOptions with3D = With({{u"3DEnable", 1}}).options;
    EXPECT_TRUE(with3D.bZBuffer && with3D.bDoubleBuffer && with3D.bSubpixel);

    EXPECT_FALSE(With({{u"BusMastering2D", 1}}).options.bBusMastering2D);
    EXPECT_FALSE(With({{u"BusMastering", 1}}).options.bBusMastering2D);
    // Any nonzero number counts as on. 0x100 would read as off if the value were cut to a byte.
    EXPECT_TRUE(With({{u"BusMastering", 2}, {u"BusMastering2D", 0x100}}).options.bBusMastering2D);

    EXPECT_TRUE(With({{u"KinoraSupport", 2}}).options.bTvSubPicture);
    EXPECT_TRUE(With({{u"EnableDualView", 1}}).flState & state::kDualView);
    // This option keeps its number. 0x15555 needs 17 bits, so storing it in 16 would leave 0x5555.
    EXPECT_EQ(With({{u"KinoraAspectRatio", 0x15555}}).options.ulKinoraAspectRatio, 0x15555u);

    // The value works as a mask here: 2 has bit 0 clear and bit 1 set, so element 0 stays off and
    // element 1 goes on.
    const DriverOptions pivoted = With({{u"ClockWisePivot", 2}}).options;
    EXPECT_FALSE(pivoted.abClockwisePivot[0]);
    EXPECT_TRUE(pivoted.abClockwisePivot[1]);

    // The same value gives a video port on head 0 and none on head 1.
    EXPECT_TRUE(With({{u"VPEEnable", 1}}, 0).options.bVideoPort);
    EXPECT_FALSE(With({{u"VPEEnable", 1}}, 1).options.bVideoPort);
}

TEST_F(Options, EachPlain3DSettingFollowsItsOwnValue) {
    // Pairs each registry name with a pointer to the member it drives. Each of the 15 names is set
    // alone, and all 15 members are compared, so a value that reaches a second setting fails as
    // surely as one that misses its own.
    const std::map<std::u16string, bool Settings3D::*> settings = {
        {u"AGP", &Settings3D::bAgpTextures},
        {u"UseTripleBuffering", &Settings3D::bTripleBuffering},
        {u"FlipWaitVBlank", &Settings3D::bFlipWait},
        {u"UseZ32", &Settings3D::bZ32},
        {u"AntiAlias", &Settings3D::bAntiAlias},
        {u"Prescaling", &Settings3D::bPrescaling},
        {u"TableFog", &Settings3D::bTableFog},
        {u"Tarn", &Settings3D::bVertexEngine},
        {u"Anisotropic", &Settings3D::bAnisotropic},
        {u"BumpMulti", &Settings3D::bBumpMultiPass},
        {u"BumpFiltering", &Settings3D::bBumpFiltering},
        {u"PalettizedTextures", &Settings3D::bPalettizedTextures},
        {u"GuardBand", &Settings3D::bGuardBand},
        {u"MMX", &Settings3D::bMmx},
        {u"BusMastering", &Settings3D::bBusMasterChannel},
    };
    for (const auto& [name, own] : settings) {
        // 2 is nonzero with bit 0 clear, so a test of the lowest bit alone would fail here.
        const Settings3D derived = SettingsWith({{name, 2}});
        for (const auto& [otherName, member] : settings) {
            EXPECT_EQ(derived.*member, member == own) << std::string(name.begin(), name.end());
        }
    }
}

TEST_F(Options, Some3DSettingsNeedTwoValues) {
    // Subpixel takes effect only together with Tarn, and ForceAGP only together with AGP.
    EXPECT_FALSE(SettingsWith({{u"Subpixel", 1}}).bSubpixel);
    EXPECT_TRUE(SettingsWith({{u"Subpixel", 1}, {u"Tarn", 1}}).bSubpixel);
    EXPECT_FALSE(SettingsWith({{u"ForceAGP", 1}}).bForceAgp);
    EXPECT_TRUE(SettingsWith({{u"ForceAGP", 1}, {u"AGP", 1}}).bForceAgp);
    EXPECT_EQ(SettingsWith({{u"TexCacheMode", 1}}).dwTexCacheModeBits, 0u);
    // 2 gives the same bits as a missing value; 1 clears them.
    EXPECT_EQ(SettingsWith({{u"TexCacheMode", 2}}).dwTexCacheModeBits, 0x8000u);
}

TEST_F(Options, ProcessorExtensionsNeedTheOptionAndTheProcessor) {
    const auto extensions = [&](const sim::ProcessorConfig& processor, ULONG mmxOption) {
        // The processor is replaced before the enable inside SettingsWith(), so that the settings
        // are derived from it.
        rig_.processor = processor;
        const Settings3D s = SettingsWith(
            {{u"MMX", mmxOption}, {u"KNI", 1}, {u"PentiumPro", 1}, {u"WriteCombining", 1}, {u"Use3DNow", 1}});
        return std::string{} + (s.bMmx ? "mmx " : "") + (s.bSse ? "sse " : "") + (s.bFamily6 ? "six " : "") +
               (s.bWriteCombining ? "combining " : "") + (s.b3DNow ? "3dnow " : "");
    };
    const sim::ProcessorConfig complete{.extendedFeatures = 0x80000000};

    EXPECT_EQ(extensions(complete, 1), "mmx sse six combining 3dnow ");
    // Turning MMX off takes SSE, family 6 and write combining with it, although their own options
    // are still 1. 3DNow! does not depend on it.
    EXPECT_EQ(extensions(complete, 0), "3dnow ");
    // Signature 0x543 is family 5, and bit 23 is the CPUID flag for MMX. Without the flags for the
    // others, their options do nothing.
    EXPECT_EQ(extensions({.signature = 0x543, .features = 1 << 23}, 1), "mmx ");
    // Family 15 with just the MTRR flag, bit 12: write combining needs the MMX option but not the
    // processor's MMX, and family 15 does not pass for family 6.
    EXPECT_EQ(extensions({.signature = 0xF12, .features = 1 << 12}, 1), "combining ");
    EXPECT_EQ(extensions({.hasCpuid = false}, 1), "");
}

TEST_F(Options, ASwitchReadsThemAgainButKeepsThe3DSettings) {
    rig_.Option(u"ComplexBlt") = 0;
    rig_.Option(u"GuardBand") = 0;
    PDEV& pdev = rig_.Enable();
    ASSERT_TRUE(pdev.flState & state::kDirectDrawUsable);

    rig_.Option(u"ComplexBlt") = 1;
    rig_.Option(u"GuardBand") = 1;
    ASSERT_TRUE(rig_.Head(0).AssertMode(false));
    // Leaving graphics mode reads the options already; coming back reads them once more and finds
    // the 0 set in between.
    EXPECT_TRUE(pdev.options.bComplexBlt);
    rig_.Option(u"ComplexBlt") = 0;
    ASSERT_TRUE(rig_.Head(0).AssertMode(true));
    EXPECT_FALSE(pdev.options.bComplexBlt);

    // The 3-D block holds both. Its options follow the new GuardBand value, while its settings
    // keep the 0 that was there at enable.
    EXPECT_TRUE(pdev.d3d.pBlock->options.bGuardBand);
    EXPECT_FALSE(pdev.d3d.pBlock->settings.bGuardBand);
}

}  // namespace
