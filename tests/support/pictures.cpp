/*
 * Compares two pictures pixel by pixel and turns the outcome into a GoogleTest assertion. The
 * description of the difference also serves as the verdict: an empty one means success, and only
 * otherwise are the pictures saved, under a name built from the running test.
 */
#include "tests/support/pictures.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <sstream>

#include "sim/png.h"

namespace {

// The channels are widened to int before the subtraction, so the difference may be negative: 0x10
// and 0x12 are close at a tolerance of 2, in either order.
bool Close(std::uint32_t a, std::uint32_t b, int tolerance) {
    return a == b || std::ranges::all_of(std::array{0, 8, 16, 24}, [&](int shift) {
               return std::abs(static_cast<std::uint8_t>(a >> shift) -
                               static_cast<std::uint8_t>(b >> shift)) <= tolerance;
           });
}

// Empty when there is none.
std::string DescribeDifference(const sim::Picture& expected, const sim::Picture& actual, int tolerance) {
    std::ostringstream text;
    if (expected.width != actual.width || expected.height != actual.height) {
        text << "expected " << expected.width << "x" << expected.height << " pixels, got " << actual.width
             << "x" << actual.height;
        return text.str();
    }

    int count = 0;
    for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
        // `count` rises only for pixels that differ, and only the first of them gets past this
        // line to be described.
        if (Close(expected.pixels[i], actual.pixels[i], tolerance) || count++ > 0) continue;
        text << "at (" << i % expected.width << ", " << i / expected.width << ") expected 0x" << std::hex
             << expected.pixels[i] << ", got 0x" << actual.pixels[i] << std::dec;
    }
    if (count > 1) text << ", and " << count - 1 << " more pixels differ";
    return text.str();
}

// Numbered, since one test may fail several comparisons.
std::string NextFailureName() {
    const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
    // The parts recorded so far number this failure. Parameterised tests have slashes in their
    // names, which would otherwise act as folders in the path.
    std::string name = std::string{test.test_suite_name()} + "." + test.name() + "-" +
                       std::to_string(test.result()->total_part_count() + 1);
    std::ranges::replace(name, '/', '.');
    return name;
}

std::string Keep(const sim::Picture& picture, const std::string& name) {
    if (picture.pixels.empty()) return "";
    const std::string path = Q770_FAILURE_FOLDER "/" + name + ".png";
    sim::WritePng(picture, path);
    return "\n  " + path;
}

}  // namespace

testing::AssertionResult SamePicture(const sim::Picture& expected, const sim::Picture& actual,
                                     int tolerance) {
    const std::string difference = DescribeDifference(expected, actual, tolerance);
    if (difference.empty()) return testing::AssertionSuccess();

    const std::string name = NextFailureName();
    return testing::AssertionFailure()
           << difference << Keep(expected, name + "-expected") << Keep(actual, name + "-actual");
}
