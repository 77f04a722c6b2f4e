// Comparison of pictures: EXPECT_TRUE(SamePicture(expected, actual)).
#pragma once

#include <gtest/gtest.h>

#include "sim/picture.h"

// No colour channel of any pixel may differ by more than `tolerance`. A failure says where the pictures
// differ and writes both to build/test/failures/, named after the running test.
testing::AssertionResult SamePicture(const sim::Picture& expected, const sim::Picture& actual,
                                     int tolerance = 0);
