/*
 * Maps 64 bytes at 0x1000 and probes both edges: 16 bytes from 0x1030 end exactly at 0x1040, so a
 * 17th must die.
 */
#include "sim/bus.h"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(Bus, ReachesMappedBytesAndFaultsOnAllOthers) {
    std::array<std::uint8_t, 64> memory{};
    sim::Bus bus;
    bus.Map(0x1000, memory);

    EXPECT_EQ(bus.At(0x1030, 16).data(), &memory[0x30]);
    EXPECT_DEATH(bus.At(0x1030, 17), "run past their memory");
    EXPECT_DEATH(bus.From(0x0FFF), "maps nowhere");
    EXPECT_DEATH(bus.From(0x1040), "maps nowhere");
}

}  // namespace
