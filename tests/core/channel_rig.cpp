/*
 * Enables a head while board memory is limited, which is how a test gets a channel with the number
 * of buffers it asks for, then fills, captures and compares what goes through that channel. The
 * limit holds just for the enabling.
 */
#include "tests/core/channel_rig.h"

#include <algorithm>
#include <sstream>

namespace {

constexpr ULONG kSmallestBufferBytes = 64 << 10;

RigConfig ConfigOf(const ChannelShape& shape) {
    RigConfig config{.chip = shape.type, .channel = shape.mode, .schedule = sim::Schedule::Eager};
    config.machine.miniport.chipset = shape.chipset;
    config.machine.processor.count = shape.processors;
    return config;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ChannelShape& shape) {
    return out << "mode" << static_cast<ULONG>(shape.mode) << "_type" << static_cast<ULONG>(shape.type)
               << "_buffers" << shape.buffers << "_processors" << shape.processors << "_chipset" << std::hex
               << shape.chipset << std::dec;
}

// pdev comes first because shared, channel and out are reached through it. The checks catch a
// shape that the board did not grant.
ChannelRig::ChannelRig(const ChannelShape& shape) : Rig{ConfigOf(shape)}, pdev{EnableWith(shape)} {
    EXPECT_EQ(channel.mode, shape.mode);
    EXPECT_EQ(static_cast<int>(channel.cBuffers), shape.buffers);
}

PDEV& ChannelRig::EnableWith(const ChannelShape& shape) {
    const bool agp = shape.mode == ChannelMode::AgpBusMaster;
    sim::MemoryLimit& limit = miniport.Memory().Limit(agp ? sim::MemoryKind::Agp : sim::MemoryKind::Pci);
    limit = {shape.buffers, kSmallestBufferBytes};
    PDEV& enabled = Enable();
    limit = {};
    return enabled;
}

void ChannelRig::FillBufferTo(LONG freeDwords) {
    while (channel.cFree - freeDwords >= static_cast<LONG>(kPacketDwords)) out.Packet<>();
    // The rest, too short for a packet, is reserved as a list: 23 free and 5 wanted takes three
    // no-op packets and then 3 dwords. freeDwords must not exceed what is free.
    channel.ops.ReserveSecondary(channel, channel.cFree - freeDwords, 0);
}

// `write` must stay within the current buffer, since the two pointers have to bound one run of
// dwords.
Dwords ChannelRig::WordsOf(const std::function<void()>& write) {
    const ULONG* start = channel.pulWrite;
    write();
    return Dwords(start, static_cast<const ULONG*>(channel.pulWrite));
}

testing::AssertionResult SameWrites(const Writes& actual, const Writes& expected) {
    // mismatch also stops where the shorter trace ends, so success needs both iterators at their
    // ends.
    const auto [got, wanted] = std::ranges::mismatch(actual, expected);
    if (got == actual.end() && wanted == expected.end()) return testing::AssertionSuccess();

    std::ostringstream text;
    text << actual.size() << " writes for " << expected.size() << ", alike up to " << got - actual.begin()
         << std::hex;
    if (got != actual.end()) text << "; got " << got->value << " in " << static_cast<ULONG>(got->reg);
    if (wanted != expected.end())
        text << "; wanted " << wanted->value << " in " << static_cast<ULONG>(wanted->reg);
    return testing::AssertionFailure() << text.str();
}
