// A head enabled on a board that is set up to give its DMA channel a chosen shape.
#pragma once

#include <functional>
#include <ostream>
#include <vector>

#include "core/channel_writer.h"
#include "tests/support/packets.h"
#include "tests/support/rig.h"

struct ChannelShape {
    ChannelMode mode = ChannelMode::AgpBusMaster;
    ULONG chipset = 0;
    int buffers = 2;  // of the smallest size
    int processors = 1;
    ChipType type = ChipType::Type15;
};

std::ostream& operator<<(std::ostream& out, const ChannelShape& shape);

using Writes = std::vector<sim::RegisterWrite>;

class ChannelRig : public Rig {
public:
    explicit ChannelRig(const ChannelShape& shape = {});

    // Writes no-ops until exactly that many dwords are free.
    void FillBufferTo(LONG freeDwords);

    // What `write` adds to the current buffer.
    Dwords WordsOf(const std::function<void()>& write);

    PDEV& pdev;
    AdapterShared& shared = *pdev.pAdapterShared;
    DmaChannel& channel = *shared.pChannel;
    ChannelWriter out{channel};

private:
    PDEV& EnableWith(const ChannelShape& shape);
};

// Where two long traces part, in place of a dump of both.
testing::AssertionResult SameWrites(const Writes& actual, const Writes& expected);
