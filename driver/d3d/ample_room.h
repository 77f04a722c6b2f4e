// State is written with a wide margin of room, so that no group of it straddles two chunks.
#pragma once

#include "core/stream_writer.h"

[[nodiscard]] inline PacketCursor ReserveAmply(StreamWriter& out, ULONG cDwords) {
    constexpr ULONG kRoomFactor = 4;
    out.EnsureRoom(kRoomFactor * cDwords * sizeof(ULONG));
    return out.Reserve(cDwords);
}

[[nodiscard]] inline PacketCursor ReservePacketsAmply(StreamWriter& out, ULONG cPackets) {
    return ReserveAmply(out, cPackets * kPacketDwords);
}
