/*
 * Passes the one drawing engine from owner to owner. The current owner is recorded in the block
 * that the heads share, and each head has a flag that says whether the 2-D state is lost to it.
 * SwitchEngineOwner waits as the old and new owner require, reloads the 2-D state for GDI and
 * DirectDraw, and only then records the change. SettleEngine and DrainEngine just wait and leave
 * the ownership alone.
 */
#include "core/engine_owner.h"

#include "core/channel_writer.h"
#include "core/fence.h"
#include "core/heads.h"

namespace {

constexpr ULONG kBlendOff = 1;
constexpr ULONG kType11SettlingWrites = 8;

// DirectDraw goes on to touch registers or video memory itself.
bool NeedsIdleChannel(EngineOwner owner) {
    return owner == EngineOwner::DirectDrawRegisters || owner == EngineOwner::DirectDrawStream;
}

bool StartsFrom2DState(EngineOwner owner) {
    return owner == EngineOwner::Gdi || NeedsIdleChannel(owner);
}

void LoadScreenTarget(ChannelWriter out, const DisplayMode& mode, ChipType type) {
    if (type == ChipType::Type15) {
        out.Packet<Reg::TargetPixelOrigin, Reg::TargetPitch, Reg::SourceOrigin, Reg::TargetOrigin>(
            0, mode.sizlVideoMemory.cx, 0, mode.cjPrimaryOffset);
    } else {
        // Pad fills the place of the register that is written only on chip type 15 and takes no
        // value, hence three values for four registers.
        out.Packet<Reg::Pad, Reg::TargetPitch, Reg::SourceOrigin, Reg::TargetOrigin>(mode.sizlVideoMemory.cx,
                                                                                     0, mode.cjPrimaryOffset);
    }
    out.Packet<Reg::PixelFormat, Reg::ClipX, Reg::ClipTop, Reg::ClipBottom>(
        mode.ulPixelFormat, PackHalves(mode.ulClipRightLimit, 0), 0, mode.ulClipBottomLimit);
}

void LoadPlainWrites(ChannelWriter out, const PDEV& pdev) {
    const ChipType type = pdev.identity.ulChipType;
    if (type == ChipType::Type13 && !(pdev.ulInfoCaps & info_caps::kNoStateExtension)) {
        out.Packet<Reg::PlaneMask, Reg::Blend, Reg::Direction>(pdev.mode.ulPlaneMask, kBlendOff, 0);
    } else if (type == ChipType::Type10) {
        out.Packet<Reg::Direction>(0);
    } else if (IsNewerChip(type)) {
        out.Packet<Reg::Blend, Reg::Direction, Reg::PlaneMask>(kBlendOff, 0, pdev.mode.ulPlaneMask);
    } else {
        out.Packet<Reg::Blend, Reg::Direction>(kBlendOff, 0);
    }
}

void LoadNoTextures(ChannelWriter out, AdapterShared& shared) {
    out.Packet<Reg::TextureStage, Reg::TextureWidth, Reg::TextureHeight, Reg::TextureStage>(
        0, 0, 0, kIdleTextureStage);
    // TextureStage is written twice in the packet above, so the record must match the second
    // value, not the 0.
    shared.ulTextureStage = kIdleTextureStage;
    out.Packet<Reg::DepthOrigin, Reg::TextureOrigin, Reg::TextureFilter>(0, 0, 0);
}

}  // namespace

// Every caller draws on an enabled surface, and no surface is enabled before the board has its channel, which
// stays from then on.
bool SwitchEngineOwner(PDEV& pdev, EngineOwner owner) {
    AdapterShared& shared = *pdev.pAdapterShared;
    // The wait comes before the comparison of owners, so DirectDraw gets an idle channel even when
    // it already owns the engine and the result is false.
    const bool bDrain = NeedsIdleChannel(owner);
    // Through the register file the chip has had every kicked packet already.
    if (bDrain && pdev.flEnginePath & engine_path::kBusMaster) WaitIdle(*shared.pChannel);
    if (owner == shared.engineOwner) {
        // Another head took the engine back and reloaded it; this one was told only that it was gone.
        if (owner == EngineOwner::Gdi) pdev.flState &= ~state::kEngineNot2D;
        return false;
    }

    if (StartsFrom2DState(owner)) {
        if (shared.engineOwner == EngineOwner::OpenGL) WaitForEngineFence(pdev);
        ReloadEngineState(pdev);
        // The reload has put packets of its own into the channel, so it is drained again before
        // DirectDraw touches the hardware.
        if (bDrain) WaitIdle(*shared.pChannel);
    }
    // Must come after the reload, which looks at the recorded owner to decide whether the previous
    // one has to be waited for.
    SetEngineOwner(pdev, owner);
    return true;
}

void SetEngineOwner(PDEV& pdev, EngineOwner owner) {
    pdev.pAdapterShared->engineOwner = owner;
    // GDI clears the flag for this head only, while any other owner sets it for every head. A
    // second head thus keeps its flag until it goes through SwitchEngineOwner itself.
    if (owner == EngineOwner::Gdi) {
        pdev.flState &= ~state::kEngineNot2D;
    } else {
        ForEachHead(pdev, [](PDEV& head) { head.flState |= state::kEngineNot2D; });
    }
}

void ReloadEngineState(PDEV& pdev) {
    AdapterShared& shared = *pdev.pAdapterShared;
    if (shared.engineOwner == EngineOwner::DirectDrawStream || shared.engineOwner == EngineOwner::Direct3D) {
        WaitIdle(*shared.pChannel);
    }

    const ChannelWriter out{pdev};
    LoadScreenTarget(out, pdev.mode, pdev.identity.ulChipType);
    LoadPlainWrites(out, pdev);
    LoadNoTextures(out, shared);
    IssueFenceAndWait(pdev);

    pdev.ulEnginePixelFormat = pdev.mode.ulPixelFormat;
    // The packets above changed the destination without SetDestination, so its record no longer
    // holds.
    shared.ulDestinationId = kNoDestination;
}

void SettleEngine(PDEV& pdev) {
    if (pdev.identity.ulChipType == ChipType::Type11) {
        // Room for all the writes is awaited once, before the loop. They repeat the pixel format
        // already in force and so change no drawing state.
        WaitForFifo(pdev.pRegisters, kType11SettlingWrites);
        for (ULONG i = 0; i < kType11SettlingWrites; ++i) {
            WriteReg(pdev.pRegisters, Reg::PixelFormat, pdev.ulEnginePixelFormat);
        }
    }
    WaitForEngineIdle(pdev.pRegisters);
}

void DrainEngine(PDEV& pdev) {
    if (DmaChannel* pChannel = pdev.pAdapterShared->pChannel) WaitIdle(*pChannel);
    SettleEngine(pdev);
}
