#include "sim/miniport/outputs.h"

namespace sim {
namespace {

// Two monitors of different makes, so that a test can tell which output a reply came from.
constexpr OutputRecord kFirstMonitor{
    .monitorId = 0x5A10, .reported = {1600, 1200, 50, 85, 30, 96}, .maxPixelClock = 230000};
constexpr OutputRecord kSecondMonitor{
    .monitorId = 0x5A20, .reported = {1280, 1024, 56, 75, 31, 80}, .maxPixelClock = 135000};

}  // namespace

Outputs::Outputs() : outputs{kFirstMonitor, kSecondMonitor} {}

}  // namespace sim
