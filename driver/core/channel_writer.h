// How packets get into the DMA channel. A writer keeps nothing of its own between calls, so routines
// that write may call one another freely.
#pragma once

#include "chip/packet.h"
#include "core/channel.h"
#include "core/pdev.h"

class ChannelWriter {
public:
    explicit ChannelWriter(DmaChannel& channel) : channel_{channel} {}
    explicit ChannelWriter(PDEV& pdev) : channel_{*pdev.pAdapterShared->pChannel} {}

    template <Reg... regs, typename... Values>
    [[gnu::always_inline]] void Packet(Values... values) {
        Reserve(PacketLayout<regs...>::kDwords).template Packet<regs...>(values...);
    }

    // Room for dwords that stay together in one buffer. Fill all of it before using the channel again.
    [[nodiscard]] PacketCursor Reserve(LONG cDwords) {
        ULONG* pul = channel_.pulWrite;
        channel_.cFree -= cDwords;
        if (channel_.cFree < 0) [[unlikely]] {
            pul = channel_.ops.MakeRoom(channel_, cDwords, pul);
        }
        channel_.pulWrite = pul + cDwords;
        return PacketCursor{pul};
    }

    [[nodiscard]] PacketCursor ReservePackets(LONG cPackets) { return Reserve(cPackets * kPacketDwords); }

    // Changes buffers now if that many dwords, secondary lists included, would not fit. An image load
    // needs this before it starts: the chip must not meet a buffer switch while it waits for the data.
    void KeepTogether(LONG cDwords) {
        if (channel_.cFree < cDwords) [[unlikely]] {
            Kick();
            channel_.ops.NextBuffer(channel_);
        }
    }

    // Room for the packet that starts an image load, in a buffer that also has room for its data. After a
    // change of buffers the data is counted here and again by CallSecondary, which errs on the safe side.
    [[nodiscard]] PacketCursor ReserveLoadStart(LONG cDataDwords) {
        const LONG cAfterStart = kListCallDwords + cDataDwords;
        if (channel_.cFree < static_cast<LONG>(kPacketDwords) + cAfterStart) [[unlikely]] {
            channel_.ops.MakeRoom(channel_, cAfterStart, channel_.pulWrite);
        }
        return ReservePackets(1);
    }

    // Room for the data of the image load just started. Fill all of it before using the channel again.
    [[nodiscard]] ULONG* CallSecondary(LONG cDwords) { return channel_.ops.CallSecondary(channel_, cDwords); }

    // Has the miniport carry out the record's request when the chip gets here.
    void SubmitStatusRecord(StatusRecord& record) { channel_.ops.SubmitStatusRecord(channel_, record); }

    void Kick() { channel_.ops.Kick(channel_); }

private:
    DmaChannel& channel_;
};
