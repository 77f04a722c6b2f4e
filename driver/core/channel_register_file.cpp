// The channel without bus mastering: at a kick the processor does what the chip's fetch would have done.
#include <algorithm>
#include <span>

#include "chip/draw_control.h"
#include "chip/packet.h"
#include "core/channel_operations.h"

namespace {

using Dwords = std::span<const ULONG>;

// Declared ahead because the two call each other: a packet can call a secondary list, which may
// itself consist of packets.
void WritePacketsToRegisters(AdapterShared& shared, Dwords dwords);

const ULONG* ListPointer(ULONG ulAddress) {
    return reinterpret_cast<const ULONG*>(ulAddress & ~list::kAttributeMask);
}

void RunSecondaryList(AdapterShared& shared, Dwords dwords) {
    // The last DrawControl value written decides how the list is read: after an image load it is
    // raw data for the pad, otherwise packets.
    if (shared.ulDrawOperation != draw::kImageLoad) {
        WritePacketsToRegisters(shared, dwords);
        return;
    }
    RegisterWindow* const pRegisters = shared.pRegisters;
    SpinUntil([=] { return ReadReg(pRegisters, Reg::FifoStatus) & fifo::kAcceptsImageData; });
    for (const ULONG ul : dwords) WriteReg(pRegisters, Reg::Pad, ul);
}

// False when the write ends its packet.
bool WriteRegisterByIndex(AdapterShared& shared, BYTE iRegister, ULONG ulValue) {
    const Reg reg = RegisterOfIndex(iRegister);
    switch (reg) {
        case Reg::ListStart: shared.ulListStart = ulValue & ~list::kAttributeMask; return true;
        case Reg::ListEnd:
            // The outer packet ends with the call, so the FIFO places it waited for are not needed
            // once the nested list has used the FIFO. The dword after this value is read as a new
            // header.
            RunSecondaryList(shared, {ListPointer(shared.ulListStart), ListPointer(ulValue)});
            return false;
        case Reg::Fence:
            // The fence word may change only after all earlier drawing is done, or its reader
            // would go on too soon.
            WaitForEngineIdle(shared.pRegisters);
            shared.ulFenceWord = ulValue;
            return true;
        case Reg::DrawControl:
            shared.ulDrawOperation = ulValue & draw::kOperationMask;
            if (shared.ulDrawOperation == draw::kImageLoad) WaitForEngineIdle(shared.pRegisters);
            [[fallthrough]];
        default: WriteReg(shared.pRegisters, reg, ulValue); return true;
    }
}

void WritePacketsToRegisters(AdapterShared& shared, Dwords dwords) {
    constexpr ULONG kIndexBits = 8;
    // A header needs at least one value, so a single dword left at the end is not read.
    for (auto it = dwords.begin(); dwords.end() - it > 1;) {
        ULONG ulIndices = *it++;
        // The end of the range can cut the last packet short: with three dwords left, one is the
        // header and cValues becomes 2.
        ULONG cValues = std::min<ULONG>(dwords.end() - it, kPacketPlaces);
        WaitForFifo(shared.pRegisters, cValues);
        while (cValues-- > 0 && WriteRegisterByIndex(shared, static_cast<BYTE>(ulIndices), *it++)) {
            // Indices are taken from the lowest byte up: a header of 0x03020100 sends its first
            // value to index 0, the next to index 1.
            ulIndices >>= kIndexBits;
        }
    }
}

}  // namespace

void KickRegisterFile(DmaChannel& channel) {
    WritePacketsToRegisters(*channel.pAdapterShared, {channel.pulRead, channel.pulWrite});
    channel.pulRead = channel.pulWrite;
    // All dwords have been handed over, but the chip may still be drawing what they asked for.
    channel.bBusy = TRUE;
}
