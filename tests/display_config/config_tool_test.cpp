// A configuration tool that knows the driver only by its private request: it moves the two monitors
// between their own desktops, a clone, a merged desktop, a zoom and a panned window, and the choice
// outlasts the driver.

#include "sim/runtime/config_tool.h"

#include "display_config/escape_operations.h"
#include "sim/engine/drawing.h"
#include "sim/runtime/direct_draw.h"
#include "sim/scenes/test_card.h"
#include "tests/display_config/config_rig.h"
#include "tests/support/pictures.h"

namespace {

using enum UsageType;

constexpr ULONG kSetConfiguration = 0x40003;
constexpr ULONG kSetSettings = 0x40005;
constexpr ULONG kPanWindow = 0x10000007;

enum Item : ULONG { kClone = 1, kMerge = 3, kZoom = 5 };
constexpr ULONG kZoomCategory = 5;
constexpr ULONG kZoomRectangle = 0x1;

constexpr sim::Rgb kFirstBackground = 0x24508C;
constexpr sim::Rgb kSecondBackground = 0x1C7864;

sim::Picture Crop(const sim::Picture& picture, const RECTL& rect) {
    sim::Picture part{rect.right - rect.left, rect.bottom - rect.top};
    for (int y = 0; y < part.height; ++y) {
        for (int x = 0; x < part.width; ++x) part.At(x, y) = picture.At(rect.left + x, rect.top + y);
    }
    return part;
}

// What a controller shows that repeats each pixel `zoom` times across and down.
sim::Picture Magnified(const sim::Picture& picture, int zoom) {
    sim::Picture shown{picture.width * zoom, picture.height * zoom};
    for (int y = 0; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) shown.At(x, y) = picture.At(x / zoom, y / zoom);
    }
    return shown;
}

class ConfigurationTool : public testing::Test {
protected:
    ConfigurationTool() { rig.EnableBoth(); }

    void DrawCard(int head, sim::Rgb background) {
        ASSERT_TRUE(sim::DrawTestCard(rig.Head(head), {background, "Head", "card"}));
    }

    // What the head's desktop holds, read back through the driver.
    sim::Picture Desktop(int head) { return sim::Snapshot(rig.Head(head).Screen()).ToPicture(); }

    // Switches an item on or off. A mode that the desktop must change for is changed to, as a tool has
    // the graphics engine do it.
    sim::ToolReply Switch(Item item, ULONG on) {
        sim::ToolReply reply = tool.Request(kSetConfiguration, {item, on, 0});
        EXPECT_EQ(reply.words[0], 1u) << "item " << item;
        if (reply.words[1] & esc_change::kModeChange) {
            const sim::Mode desktop{static_cast<int>(reply.words[2]), static_cast<int>(reply.words[3]),
                                    static_cast<int>(reply.words[4])};
            EXPECT_TRUE(rig.Head(0).ChangeMode(desktop)) << desktop.width << "x" << desktop.height;
        }
        return reply;
    }

    // Each monitor shows a desktop of its own, as the graphics engine repaints them.
    void ExpectOwnDesktops() {
        DrawCard(0, kFirstBackground);
        DrawCard(1, kSecondBackground);
        EXPECT_EQ(rig.Crtcs(), "640x480x32 400x300x16");
        EXPECT_TRUE(SamePicture(Desktop(0), rig.Monitor(0)));
        EXPECT_TRUE(SamePicture(Desktop(1), rig.Monitor(1)));
    }

    ConfigRig rig;
    sim::ConfigTool tool{rig.Head(0)};
};

TEST_F(ConfigurationTool, ClonesTheDesktopAndGivesTheSecondHeadBack) {
    ExpectOwnDesktops();
    Switch(kClone, 1);
    EXPECT_TRUE(rig.IsActive(Clone));
    EXPECT_TRUE(SamePicture(Desktop(0), rig.Monitor(0)));
    EXPECT_TRUE(SamePicture(Desktop(0), rig.Monitor(1)));

    Switch(kClone, 0);
    ExpectOwnDesktops();
}

TEST_F(ConfigurationTool, MergesBothMonitorsIntoOneDesktop) {
    const sim::ToolReply reply = Switch(kMerge, 1);
    EXPECT_EQ(reply.words[1] & esc_change::kModeChange, esc_change::kModeChange);
    ASSERT_EQ(rig.Pdev().mode.requested.ulWidth, 1280u);
    DrawCard(0, kFirstBackground);

    const sim::Picture desktop = Desktop(0);
    EXPECT_TRUE(SamePicture(Crop(desktop, {0, 0, 640, 480}), rig.Monitor(0)));
    EXPECT_TRUE(SamePicture(Crop(desktop, {640, 0, 1280, 480}), rig.Monitor(1)));

    Switch(kMerge, 0);
    ExpectOwnDesktops();
}

// The tool leaves the merged desktop pending; the user then picks a mode of its own size instead.
TEST_F(ConfigurationTool, PendingMergeDoesNotBlockOtherModes) {
    const sim::ToolReply reply = tool.Request(kSetConfiguration, {kMerge, 1, 0});
    ASSERT_EQ(reply.words[1] & esc_change::kModeChange, esc_change::kModeChange);

    EXPECT_TRUE(rig.Head(0).ChangeMode(kFirstMode));
    EXPECT_FALSE(rig.IsActive(MergedDesktop));
    ExpectOwnDesktops();

    Switch(kMerge, 1);
    EXPECT_TRUE(rig.IsActive(MergedDesktop));
    EXPECT_EQ(rig.Crtcs(), "640x480x32 640x480x32");
}

// The graphics engine enables DirectDraw with the desktop, and the view is copied through its stream. The
// view shows what was drawn once the miniport has asked for a refresh in the second output's blank and the
// next drawing call, here a move of the pointer, has made it.
TEST_F(ConfigurationTool, ZoomsARectangleOfTheDesktopOntoTheSecondMonitor) {
    constexpr RECTL kZoomed{0, 0, 320, 240};
    sim::DirectDraw directDraw{rig.Head(0)};
    ASSERT_TRUE(directDraw.IsEnabled());
    ASSERT_EQ(tool.Request(kSetSettings, {kZoomCategory, 0, kZoomRectangle, 0, 0, 320, 240}).words[0],
              kZoomRectangle);
    Switch(kZoom, 1);
    ASSERT_TRUE(rig.IsActive(Zoom));
    EXPECT_EQ(rig.Crtcs(), "640x480x32 320x240x32");

    DrawCard(0, kFirstBackground);
    rig.chip.RunUntilVerticalBlank(1);
    rig.Head(0).MovePointer({100, 100});
    rig.chip.RunUntilIdle();
    rig.chip.RunUntilVerticalBlank(1);
    EXPECT_TRUE(SamePicture(Desktop(0), rig.Monitor(0)));
    EXPECT_TRUE(SamePicture(Crop(Desktop(0), kZoomed), rig.Monitor(1)));

    Switch(kZoom, 0);
    ExpectOwnDesktops();
}

TEST_F(ConfigurationTool, PansAWindowOverALargerDesktop) {
    constexpr int kDivisor = 2;
    constexpr ULONG kPanToPoint = 0x10000005;
    DrawCard(0, kFirstBackground);
    ASSERT_EQ(tool.Request(kPanWindow, {kDivisor}).words[0], 1u);
    EXPECT_EQ(rig.Crtcs(), "640x480x32 400x300x16") << "the mode stays, and the controller magnifies";
    EXPECT_TRUE(SamePicture(Magnified(Crop(Desktop(0), {0, 0, 320, 240}), kDivisor), rig.Monitor(0)));
    // The window's lines are single steps, so the pointer's line becomes its last.
    rig.Head(0).MovePointer({639, 479});
    EXPECT_TRUE(SamePicture(Magnified(Crop(Desktop(0), {320, 239, 640, 479}), kDivisor), rig.Monitor(0)));

    ASSERT_EQ(tool.Request(kPanToPoint, {160, 120}).words[0], 160u);
    EXPECT_TRUE(SamePicture(Magnified(Crop(Desktop(0), {160, 120, 480, 360}), kDivisor), rig.Monitor(0)));

    ASSERT_EQ(tool.Request(kPanWindow, {1}).words[0], 1u);
    ExpectOwnDesktops();
}

TEST_F(ConfigurationTool, ChoiceOutlastsTheDriver) {
    tool.Request(kSetSettings, {3, 0, 2, 0, 8});  // a merge one above the other, which the registry keeps
    Switch(kClone, 1);
    ASSERT_TRUE(rig.IsActive(Clone));

    rig.ReloadDriver();
    rig.EnableBoth();
    EXPECT_TRUE(rig.IsActive(Clone));
    EXPECT_EQ(rig.Config().merge.bHorizontal, 0u);
    EXPECT_EQ(rig.Crtcs(), "640x480x32 640x480x32");

    sim::ConfigTool again{rig.Head(0)};
    ASSERT_EQ(again.Request(kSetConfiguration, {kClone, 0, 0}).words[0], 1u);
    rig.ReloadDriver();
    rig.EnableBoth();
    EXPECT_FALSE(rig.Has(Clone));
    ExpectOwnDesktops();
}

}  // namespace
