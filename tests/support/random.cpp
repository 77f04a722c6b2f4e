/*
 * Derives repeatable random numbers from a test's own seed and the environment, which is read anew
 * on each call.
 */
#include "tests/support/random.h"

#include <cstdlib>

namespace {

std::uint32_t SeedOfRun() {
    const char* text = std::getenv("Q770_SEED");
    return text ? std::strtoul(text, nullptr, 0) : 0;
}

}  // namespace

int RoundsOfRun(int shortRounds) {
    const char* text = std::getenv("Q770_ROUNDS");
    return text ? static_cast<int>(std::strtol(text, nullptr, 0)) : shortRounds;
}

Random::Random(std::uint32_t seed)
    : generator_{seed + SeedOfRun() * 0x10000},
      trace_{__FILE__, __LINE__, testing::Message{} << "seed " << seed << ", Q770_SEED=" << SeedOfRun()} {}

int Random::Between(int low, int high) {
    const std::uint64_t count = std::int64_t{high} - low + 1;
    // Scales 32 random bits to the count: for 1 to 6, 0x80000000 gives 1 + 3 = 4.
    return static_cast<int>(low + static_cast<std::int64_t>(Next() * count >> 32));
}

void Random::Fill(std::span<std::uint8_t> bytes) {
    // A much cheaper generator than Next(): whole screens are filled under emulation.
    std::uint32_t state = Next();
    for (std::uint8_t& byte : bytes) {
        state = state * 1664525 + 1013904223;
        // The top byte is used because the low bits of such a generator repeat quickly.
        byte = static_cast<std::uint8_t>(state >> 24);
    }
}
