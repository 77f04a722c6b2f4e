/*
 * Checks that SamePicture accepts equal or nearly equal pictures, refuses other sizes, and names
 * the differing pixel.
 */
#include "tests/support/pictures.h"

#include <filesystem>

namespace {

TEST(SamePicture, AllowsTheToleranceInEachChannelAndKeepsBothPicturesOfAFailure) {
    sim::Picture expected{4, 3};
    expected.At(2, 1) = 0x1080FF;
    sim::Picture actual = expected;
    EXPECT_TRUE(SamePicture(expected, actual));
    EXPECT_FALSE(SamePicture(sim::Picture{4, 3}, sim::Picture{3, 4}));
    EXPECT_FALSE(SamePicture(expected, sim::Picture{}));

    // The channels now differ by 1, 2 and 2, so a tolerance of 2 passes and 1 fails.
    actual.At(2, 1) = 0x1182FD;
    EXPECT_TRUE(SamePicture(expected, actual, 2));
    std::istringstream message{SamePicture(expected, actual, 1).message()};
    std::string line;
    std::getline(message, line);
    EXPECT_EQ(line, "at (2, 1) expected 0x1080ff, got 0x1182fd");

    // The remaining lines of the message are file paths; removing the files also counts them.
    int files = 0;
    while (std::getline(message >> std::ws, line)) files += std::filesystem::remove(line);
    EXPECT_EQ(files, 2);
}

}  // namespace
