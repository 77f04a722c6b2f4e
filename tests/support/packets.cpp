/*
 * Captures the packets that the chip fetches during a drawing call and clears their padding, so
 * that tests can compare them word by word.
 */
#include "tests/support/packets.h"

#include "chip/packet.h"

Dwords WithoutPadding(Dwords words) {
    for (std::size_t header = 0; header + kPacketDwords <= words.size(); header += kPacketDwords) {
        for (ULONG place = 0; place < kPacketPlaces; ++place) {
            if (IsPadding(RegisterOfIndex(words[header] >> 8 * place))) words[header + 1 + place] = 0;
        }
    }
    return words;
}

Dwords PacketsOf(sim::Machine& machine, const std::function<void()>& draw) {
    // Earlier work must finish before the counters are reset and the trace starts, or it would be
    // taken for that of `draw`.
    machine.chip.RunUntilIdle();
    machine.counters = {};
    const sim::ChipTrace& trace = machine.chip.StartTrace();
    draw();
    machine.chip.RunUntilIdle();

    Dwords packets;
    for (auto header = trace.fetched.begin(); trace.fetched.end() - header >= LONG{kPacketDwords};
         header += kPacketDwords) {
        if (*header != kNoOpHeader) packets.insert(packets.end(), header, header + kPacketDwords);
    }
    return WithoutPadding(packets);
}
