#include <gtest/gtest.h>

#include <algorithm>

#include "sim/loader/dll_image.h"
#include "sim/loader/linked_image.h"
#include "sim/scenes/scene.h"
#include "tests/support/dll_file.h"
#include "tests/support/pictures.h"

namespace {

// An empty picture counts as blank too.
bool IsBlank(const sim::Picture& picture) {
    return std::ranges::adjacent_find(picture.pixels, std::not_equal_to{}) == picture.pixels.end();
}

class EveryScene : public testing::TestWithParam<sim::Scene> {};

TEST_P(EveryScene, LooksTheSameFromTheDllAndFromTheLinkedDriver) {
    const sim::Scene& scene = GetParam();
    const sim::Monitors linked = sim::RunScene(scene, sim::LinkedImage{}).monitors;
    const sim::Monitors dll = sim::RunScene(scene, sim::DllImage{DllPath()}).monitors;

    EXPECT_FALSE(linked[0].pixels.empty());
    for (std::size_t head = 0; head < linked.size(); ++head) {
        SCOPED_TRACE(testing::Message{} << "head " << head);
        EXPECT_TRUE(linked[head].pixels.empty() || !IsBlank(linked[head]));
        EXPECT_TRUE(SamePicture(linked[head], dll[head], scene.tolerance));
    }
}

INSTANTIATE_TEST_SUITE_P(, EveryScene, testing::ValuesIn(sim::Scenes().begin(), sim::Scenes().end()),
                         [](const auto& row) { return row.param.name; });

const sim::Scene& Desktop() {
    return *std::ranges::find(sim::Scenes(), std::string_view{"desktop"}, &sim::Scene::name);
}

// The corner targets are two cells in, on a grid of twelve rows.
TEST(DesktopScene, ShowsACardInEachHeadsOwnMode) {
    const sim::Monitors monitors = sim::RunScene(Desktop(), sim::LinkedImage{}).monitors;

    ASSERT_EQ(std::pair(monitors[0].width, monitors[0].height), std::pair(1024, 768));
    ASSERT_EQ(std::pair(monitors[1].width, monitors[1].height), std::pair(800, 600));
    for (const sim::Picture& picture : monitors) {
        const int inset = picture.height / 6;
        EXPECT_EQ(picture.At(inset, inset), 0xFF0000u);
        EXPECT_EQ(picture.At(picture.width - inset, inset), 0x00FF00u);
        EXPECT_EQ(picture.At(inset, picture.height - inset), 0x0000FFu);
        EXPECT_EQ(picture.At(picture.width - inset, picture.height - inset), 0xFFFF00u);
    }
}

// Only here does the DLL really have to wait.
TEST(DesktopScene, ComesOutOfTheDllOnALazyChipToo) {
    const sim::Monitors eager = sim::RunScene(Desktop(), sim::LinkedImage{}).monitors;

    sim::Machine machine;
    machine.chip.SetSchedule(sim::Schedule::Lazy);
    const sim::DllImage image{DllPath()};
    sim::Driver driver{image.EntryPoint()};
    const sim::Monitors lazy = Desktop().play(machine, driver);
    for (std::size_t head = 0; head < eager.size(); ++head) EXPECT_TRUE(SamePicture(eager[head], lazy[head]));
}

}  // namespace
