/*
 * Tests the registry access of the display driver against a simulated store, from single DWORDs
 * and byte blocks up to the debug settings and the display configuration built on them. A test
 * either writes through the driver and looks into the store, or fills the store by hand and reads
 * it back through the driver. The configuration tests run on head 1, so a value that ended up
 * under head 0 would show. The fixture empties the store before the PDEV is enabled.
 */
#include "display_config/registry.h"

#include "display_config/debug_settings.h"
#include "tests/display_config/config_rig.h"

namespace {

using Bytes = std::vector<BYTE>;

class Registry : public testing::Test {
protected:
    Registry() {
        // Assigning through the reference replaces the contents of the miniport's own registry. It
        // has to happen before the PDEV is enabled, because the configuration is loaded from there
        // at that point.
        stored = sim::Registry{sim::RegistryProfile::Empty};
        rig.Head(1).EnablePdev(kSecondMode);
    }

    PDEV& Pdev() { return rig.Pdev(1); }
    DisplayConfig& Config() { return rig.Config(1); }

    ConfigRig rig;
    // Refers into rig, which therefore has to be declared first.
    sim::Registry& stored = rig.miniport.Registry();
    const HANDLE handle = rig.miniport.Handle(1);
};

TEST_F(Registry, KeepsDwordsForTheDriverAndForEachHead) {
    EXPECT_EQ(RegWriteDword(Pdev(), u"Value", 5), RegStatus::Success);
    EXPECT_EQ(RegWriteHeadDword(Pdev(), u"Value", 1, 6), RegStatus::Success);
    EXPECT_EQ(stored.dwords.at(u"Value"), 5u);
    EXPECT_EQ(stored.headDwords[1].at(u"Value"), 6u);

    EXPECT_EQ(RegReadDword(Pdev(), u"Value"), 5u);
    EXPECT_EQ(RegReadHeadDword(Pdev(), u"Value", 1), 6u);
    EXPECT_EQ(RegReadHeadDword(Pdev(), u"Value", 0), 0u);

    // A name is cut to its first 63 characters, so two longer names that differ only after that
    // would share one value.
    RegWriteDword(Pdev(), std::u16string(200, u'n').c_str(), 7);
    EXPECT_EQ(stored.dwords.at(std::u16string(63, u'n')), 7u);
}

TEST_F(Registry, PassesOnKnownStatusesOnly) {
    // The statuses -3 to -1 come back as they are; anything else, such as -4 or 5, turns into -1.
    for (const auto& [sent, expected] : {std::pair{-3, -3}, {-2, -2}, {-1, -1}, {-4, -1}, {5, -1}}) {
        rig.miniport.EditReplies<ioctl::RegWriteDword>(
            [sent = sent](RegStatus& status) { status = RegStatus{sent}; });
        EXPECT_EQ(RegWriteDword(Pdev(), u"Value", 1), RegStatus{expected}) << sent;
    }
}

TEST_F(Registry, ReportsAFailedControl) {
    ULONG value = 9;
    // Stored beforehand so that the zero and the failures below come from the failed control and
    // not from a missing value.
    stored.dwords[u"Value"] = 5;
    stored.blocks[{RegScope::Driver, u"Key", u"Value"}] = {1, 0, 0, 0};
    const auto failing = [&](auto call) {
        rig.failures.FailStep(1);
        return call();
    };

    EXPECT_EQ(failing([&] { return RegReadDword(Pdev(), u"Value"); }), 0u);
    EXPECT_EQ(failing([&] { return RegWriteDword(Pdev(), u"Value", 1); }), RegStatus::Failed);
    EXPECT_EQ(failing([&] { return RegWriteHeadDword(Pdev(), u"Value", 0, 1); }), RegStatus::Failed);
    EXPECT_EQ(failing([&] { return ReadMiniportRegistryValue(handle, "Key", "Value", 4, &value); }),
              RegResult::Failed);
    EXPECT_EQ(failing([&] { return WriteMiniportRegistryValue(handle, "Key", "Value", 4, &value); }),
              RegResult::Failed);
    // The stored block would have made this 1; a failed read leaves the caller's variable alone.
    EXPECT_EQ(value, 9u);
}

TEST_F(Registry, CopiesExactlyTheBytesOfABlock) {
    const Bytes written{1, 2, 3};
    // The name is widened from signed characters: the byte E9 is -23 and becomes FFE9, not 00E9.
    EXPECT_EQ(WriteMiniportRegistryValue(handle, "Key", "Caf\xE9", 3, written.data()), RegResult::Done);
    EXPECT_EQ(stored.blocks.at({RegScope::Driver, u"Key", u"Caf\uFFE9"}), written);

    Bytes read(5, 9);
    EXPECT_EQ(ReadMiniportRegistryValue(handle, "Key", "Absent", 5, read.data()), RegResult::Failed);
    EXPECT_EQ(ReadMiniportRegistryValue(handle, "Key", "Caf\xE9", 5, read.data()), RegResult::Done);
    EXPECT_EQ(read, (Bytes{1, 2, 3, 9, 9}));

    // The reply now claims 1000 bytes while the caller wants 2, so the copy has to be bounded by
    // the caller's size and not by the reply.
    rig.miniport.EditReplies<ioctl::RegReadBlock>([](RegBlockReply& reply) { reply.data.cj = 1000; });
    read.assign(5, 9);
    ReadMiniportRegistryValue(handle, "Key", "Caf\xE9", 2, read.data());
    EXPECT_EQ(read, (Bytes{1, 2, 9, 9, 9})) << "never more than was wanted";

    const Bytes tooLong(kRegBlockCapacity + 1, 1);
    rig.miniport.Log().clear();
    EXPECT_EQ(WriteMiniportRegistryValue(handle, "Key", "Long", tooLong.size(), tooLong.data()),
              RegResult::Failed);
    EXPECT_TRUE(rig.miniport.Log().empty()) << "a request holds no more than a block";
}

TEST_F(Registry, DebugSettingsHaveDefaultsAndSurviveARoundTrip) {
    // Each field starts with something other than its default, so a field that the read skips
    // would show.
    DebugSettings settings{1, 1, "stale", 1, 1};
    ReadDebugSettings(Pdev(), settings);
    EXPECT_EQ(settings.flModules, 0xFFFFFFFF);
    EXPECT_EQ(settings.bInvertFileList | settings.ulLevel | settings.flOptions, 0u);
    EXPECT_STREQ(settings.szFiles, "");

    const DebugSettings written{2, 3, "heap.cpp", 4, 5};
    WriteDebugSettings(Pdev(), written);
    EXPECT_EQ(stored.blocks.at({RegScope::Debug, u"", u"DBGOutLevel"}), (Bytes{4, 0, 0, 0}));
    Bytes& files = stored.blocks.at({RegScope::Debug, u"", u"DBGOutFiles"});
    // All 256 bytes are stored, not just the 8 characters of the text, which lets the comparison
    // below cover the whole structure.
    EXPECT_EQ(files.size(), 256u);
    ReadDebugSettings(Pdev(), settings);
    EXPECT_EQ(std::memcmp(&settings, &written, sizeof settings), 0);

    // 256 characters leave no room for a terminator, so the read keeps 255 and ends the string
    // itself.
    files.assign(256, 'x');
    ReadDebugSettings(Pdev(), settings);
    EXPECT_EQ(settings.szFiles, std::string(255, 'x'));
}

TEST_F(Registry, AConfigurationLoadsAndSavesEachValueUnderItsName) {
    DisplayConfig& config = Config();
    const std::pair<const char16_t*, const ULONG*> values[] = {
        {u"RuvidIdaroPanningType", &config.panning.ulPanningType},
        {u"KinoraSupport", &config.ulTvVideoSupport},
        {u"KinoraAspectRatio", &config.tvVideo.ulAspectRatio},
        {u"KinoraSyncMethod", &config.tvVideo.ulSyncMethod},
        {u"KinoraPreserveCrop", &config.tvVideo.ulPreserveCrop},
        {u"KinoraPreserveAspect", &config.tvVideo.ulPreserveAspect},
        {u"KinoraFieldScaling", &config.tvVideo.ulFieldScaling},
        {u"QXZoomFiltering", &config.zoom.ulFiltering},
        {u"QXZoomPanningType", &config.zoom.ulPanningType},
        {u"CloneDualCrtc", &config.clone.bDualCrtc},
        {u"MergeEnabled", &config.merge.bEnabled},
        {u"MergeHorizontal", &config.merge.bHorizontal},
    };
    EXPECT_EQ(config.merge.bHorizontal | config.clone.bDualCrtc | config.tvVideo.ulAspectRatio, 0u)
        << "absent values replace the defaults";

    // Distinct values from 5 to 16 reveal swapped names. The panning type comes first and gets 5,
    // which its clamping leaves unchanged.
    ULONG next = 5;
    for (const auto& [name, field] : values) stored.headDwords[1][name] = next++;
    stored.dwords[u"MultipleUnits"] = 3;
    rig.counters = {};
    DisplayConfigLoad(config);
    EXPECT_EQ(rig.counters.ioControls, 14);
    for (const auto& [name, field] : values) EXPECT_EQ(*field, stored.headDwords[1].at(name));

    // Emptying the store makes the save write everything again, and comparing whole maps also
    // finds a name too many.
    const sim::RegistryDwords loaded = std::exchange(stored.headDwords[1], {});
    stored.dwords.clear();
    rig.counters = {};
    DisplayConfigSave(config);
    EXPECT_EQ(rig.counters.ioControls, 15);
    EXPECT_EQ(stored.headDwords[1], loaded);
    EXPECT_EQ(stored.dwords.at(u"MultipleUnits"), 3u);
    EXPECT_TRUE(stored.headDwords[0].empty());
}

TEST_F(Registry, ThePanningTypeIsClampedBothWays) {
    ULONG& storedType = stored.headDwords[1][u"RuvidIdaroPanningType"];
    for (const auto& [value, expected] : {std::pair{0u, 1u}, {5u, 5u}, {6u, 1u}}) {
        storedType = value;
        DisplayConfigLoad(Config());
        EXPECT_EQ(Config().panning.ulPanningType, expected);

        // The raw value is put in again because the load has already corrected it: 0 and 6 became
        // 1, so the save would otherwise have nothing to clamp.
        Config().panning.ulPanningType = value;
        DisplayConfigSave(Config());
        EXPECT_EQ(storedType, expected);
    }
}

TEST_F(Registry, SavingCanBeDisabled) {
    stored.dwords = {{u"DisableContextSaving", 1}};
    DisplayConfigSave(Config());
    EXPECT_EQ(stored.dwords.size(), 1u);
    EXPECT_TRUE(stored.headDwords[1].empty());
}

}  // namespace
