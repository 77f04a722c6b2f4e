#include "sim/loader/linked_image.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "sim/fault.h"

// Placed by driver_data.ld.
extern "C" std::uint32_t driverDataBegin[], driverDataEnd[];

namespace sim {
namespace {

// The range includes the sanitizer's red zones between the variables. The volatile keeps the compiler
// from calling memcpy, which would check them.
[[gnu::no_sanitize_address]] void CopyUnchecked(volatile std::uint32_t* to, const std::uint32_t* from,
                                                std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) to[i] = from[i];
}

std::vector<std::uint32_t> SaveDriverData() {
    std::vector<std::uint32_t> saved(driverDataEnd - driverDataBegin);
    CopyUnchecked(saved.data(), driverDataBegin, saved.size());
    return saved;
}

const std::vector<std::uint32_t> kInitialDriverData = SaveDriverData();

#ifdef Q770_COVERAGE
extern "C" void __gcov_dump();
extern "C" void __gcov_reset();

// The coverage build's line counters lie among the driver's variables, so they are written out before a load
// sets them back, and counting starts again.
void KeepLineCounts() {
    __gcov_dump();
    __gcov_reset();
}
#else
void KeepLineCounts() {}
#endif

bool loaded = false;

}  // namespace

LinkedImage::LinkedImage() {
    if (std::exchange(loaded, true)) Fault("the linked driver is loaded twice");
    KeepLineCounts();
    CopyUnchecked(driverDataBegin, kInitialDriverData.data(), kInitialDriverData.size());
}

LinkedImage::~LinkedImage() {
    loaded = false;
}

}  // namespace sim
