// The trial of a new bus-master channel: in some systems the chip never gets to fetch anything.
#include "chip/draw_control.h"
#include "core/channel_operations.h"
#include "core/channel_writer.h"
#include "core/crtc.h"

namespace {

constexpr ULONG kRounds = 25;
constexpr ULONG kFramesPerRound = 3;
constexpr LONGLONG kTicksPerBlankedRound = 0x28000;

constexpr RECTL kTrialRect{0, 0, 4, 1};
constexpr ULONG kTrialColor = 0x01010101;

// Waits for two places in the FIFO, the most that this can write; depending on the chip type one
// of the writes is left out.
void AimAtStartOfVideoMemory(RegisterWindow* pRegisters, ChipType type) {
    constexpr ULONG kOriginRegisters = 2;
    WaitForFifo(pRegisters, kOriginRegisters);
    if (IsNewerChip(type)) WriteReg(pRegisters, Reg::TargetOrigin, 0);
    if (type != ChipType::Type17) WriteReg(pRegisters, Reg::TargetPixelOrigin, 0);
}

void WaitForRetrace(RegisterWindow* pRegisters, bool bInRetrace) {
    SpinUntil([=] {
        const bool bNow = ReadReg(pRegisters, ByteReg::DisplayStatus) & display_status::kVerticalRetrace;
        return bNow == bInRetrace;
    });
}

// With vertical sync off the retrace bit cannot be relied on to change, so the round is timed by
// the clock instead. Otherwise the first wait lines up with a retrace, and each pass of the loop
// then lasts one whole frame.
void WaitOneRound(RegisterWindow* pRegisters) {
    if (ReadCrtcRegDirect(pRegisters, crtc::kSyncControl) & crtc::kVerticalSyncOff) {
        DelayOnRegisterBus(pRegisters, kTicksPerBlankedRound);
        return;
    }
    WaitForRetrace(pRegisters, true);
    for (ULONG i = 0; i < kFramesPerRound; ++i) {
        WaitForRetrace(pRegisters, false);
        WaitForRetrace(pRegisters, true);
    }
}

// The status is read only after a round, so even an immediate fetch costs one. A chip that never
// fetches costs all 25, which is about 75 frames, or 1.25 seconds at 60 Hz.
bool WaitForFetch(RegisterWindow* pRegisters) {
    for (ULONG i = 0; i < kRounds; ++i) {
        WaitOneRound(pRegisters);
        if (ReadReg(pRegisters, Reg::Status) & status::kFetchAtEnd) return true;
    }
    return false;
}

}  // namespace

// Kicks off one small rectangle and judges by the fetch status alone; the pixels are not read
// back.
bool TestDma(DmaChannel& channel) {
    RegisterWindow* const pRegisters = RegistersOf(channel);
    AimAtStartOfVideoMemory(pRegisters, channel.pAdapterShared->ulChipType);

    ChannelWriter out{channel};
    out.Packet<Reg::DrawControl, Reg::Foreground, Reg::XBounds, Start(Reg::YAndHeight)>(
        draw::kSolidRectangle | draw::Rop(kRopCopy), kTrialColor, XWord(kTrialRect), YWord(kTrialRect));
    out.Kick();

    const bool bFetched = WaitForFetch(pRegisters);
    if (bFetched) {
        // The end of the fetch is not the end of the drawing: packets may still sit in the FIFO,
        // and then in the engine. Both must drain before the buffer is restarted.
        WaitForFifo(pRegisters, fifo::kDepth);
        WaitForEngineIdle(pRegisters);
        WriteReg(pRegisters, ByteReg::AfterIdle, 0);
        channel.ops.RestartBuffer(channel);
    } else {
        // The buffer is about to be freed: leave the chip nothing to fetch, should it wake up after all.
        WriteReg(pRegisters, Reg::CommandFetch, channel.ulLastEndAddress);
    }
    // Holds for both outcomes: either the engine has gone idle, or the chip has been left nothing
    // to fetch.
    channel.bBusy = FALSE;
    return bFetched;
}
