/*
 * Brings the drawing engine of a board into use and owns the memory of the pipeline builder.
 * StartEngine publishes the hardware in the shared block, opens the board's channel unless another
 * head has done so, provides the staging rings and the builder, and records which engine path the
 * drawing code is to take. Failure to open a channel ends the start, whereas a missing builder
 * does not.
 */
#include "core/engine_setup.h"

#include <utility>

#include "core/channel.h"
#include "core/engine_owner.h"
#include "core/mp_memory.h"
#include "core/pdev.h"
#include "gdi2d/bitblt.h"
#include "vertex_engine/global_instance.h"

namespace {

constexpr ULONG kWriteBackEnabled = 0x2;  // in Reg::WriteBackAddress
constexpr ULONG kAgpOptionForChannel = 1;

// The builder's program memory, and the miniport that gave it; an unloaded driver would leave it behind.
struct ProgramMemoryBlock {
    HANDLE hDriver;
    void* pv;
};

ProgramMemoryBlock g_programMemory;

// For the miniport and the other head.
void PublishHardware(const PDEV& pdev) {
    AdapterShared& shared = *pdev.pAdapterShared;
    shared.ulChipType = pdev.identity.ulChipType;
    shared.pRegisters = pdev.pRegisters;
    shared.pFrameBuffer = pdev.pFrameBuffer;
    shared.bVsyncIrq = pdev.options.bVsyncIrq;
}

ChannelMode ChooseChannelMode(const PDEV& pdev) {
    if (!CanRunBusMaster(pdev.options)) return ChannelMode::RegisterFile;
    // AGP needs both an AGP board and the option set to 1; any other combination falls back to PCI
    // bus mastering.
    const bool bAgp = pdev.bAgp && pdev.options.ulAgp == kAgpOptionForChannel;
    return bAgp ? ChannelMode::AgpBusMaster : ChannelMode::PciBusMaster;
}

DmaChannel* CreateBestChannel(const PDEV& pdev) {
    const auto create = [&](ChannelMode mode) {
        return CreateDmaChannel(*pdev.pAdapterShared, mode, pdev.identity.bMultiProcessor, pdev.flChipset,
                                pdev.hDriver);
    };
    const ChannelMode mode = ChooseChannelMode(pdev);
    DmaChannel* const pChannel = create(mode);
    // A bus-master channel that cannot be created is replaced by the register file. If the
    // register file was already the choice, it is not tried twice.
    return pChannel || mode == ChannelMode::RegisterFile ? pChannel : create(ChannelMode::RegisterFile);
}

bool OpenBoardChannel(PDEV& pdev) {
    // The interrupt service looks for the channel here as soon as it is opened.
    DmaChannel*& pChannel = pdev.pAdapterShared->pChannel;
    pChannel = CreateBestChannel(pdev);
    if (!pChannel) return false;
    if (pChannel->ops.Open(*pChannel, pdev.hDriver)) return true;

    DestroyDmaChannel(*pChannel, pdev.hDriver);
    // Reset so that a later StartEngine opens a new channel instead of taking the destroyed one.
    pChannel = nullptr;
    return false;
}

// AGP memory is easiest to get early. If there is none now, the first Direct3D context tries again.
void ProvidePipelineBuilder(const PDEV& pdev) {
    // The builder is shared by the whole driver, so a later head or board finds it here and leaves
    // it alone.
    if (HasPipelineBuilder(pdev)) return;
    SP_ResetOption(PipelineOption::InstanceCount);
    WriteReg(pdev.pRegisters, Reg::ProgramMemorySetup, kProgramMemoryOn);
    CreatePipelineBuilder(pdev, kProgramMemoryPages);
}

void SetWriteBackAddress(const PDEV& pdev, const DmaChannel& channel) {
    // The flag shares the register with the address, whose bit 1 must therefore be clear. With the
    // register file, 0 is written and write-back stays off.
    const ULONG ulEnabled = pdev.pAdapterShared->ulWriteBackAddress | kWriteBackEnabled;
    WriteReg(pdev.pRegisters, Reg::WriteBackAddress, IsBusMaster(channel) ? ulEnabled : 0);
}

FLONG EnginePathOf(ChipType chip, const DmaChannel& channel) {
    const bool bNewer = IsNewerChip(chip);
    if (!IsBusMaster(channel)) return bNewer ? engine_path::kNewerRegisters : engine_path::kOlderRegisters;

    const FLONG flAgp = channel.mode == ChannelMode::AgpBusMaster ? engine_path::kAgp : 0;
    // For example, a newer chip on an AGP channel gets kAgp together with kNewerBusMaster; kAgp
    // never accompanies the register paths.
    return flAgp | (bNewer ? engine_path::kNewerBusMaster : engine_path::kOlderBusMaster);
}

void InstallDrawingRoutines(PDEV& pdev, const DmaChannel& channel) {
    pdev.flEnginePath = EnginePathOf(pdev.identity.ulChipType, channel);
    if (!IsNewerChip(pdev.identity.ulChipType)) ResetRopTable();

    D3DDeviceBlock& block = *pdev.d3d.pBlock;
    block.pRegisters = pdev.pRegisters;
    block.settings.bBusMasterChannel = IsBusMaster(channel);
}

}  // namespace

bool StartEngine(PDEV& pdev) {
    PublishHardware(pdev);
    // With no owner recorded, the first SwitchEngineOwner for GDI or DirectDraw sees a change and
    // loads the 2-D state.
    SetEngineOwner(pdev, EngineOwner::None);
    if (!pdev.pAdapterShared->pChannel && !OpenBoardChannel(pdev)) return false;
    const DmaChannel& channel = *pdev.pAdapterShared->pChannel;

    AcquireStagingRings(pdev);
    ProvidePipelineBuilder(pdev);
    if (IsNewerChip(pdev.identity.ulChipType)) SetWriteBackAddress(pdev, channel);
    InstallDrawingRoutines(pdev, channel);
    return true;
}

bool HasPipelineBuilder(const PDEV& pdev) {
    SP_SetRegistryHandle(pdev.hDriver);
    // Opening the global instance is only a probe; it is closed at once so that no reference is
    // left behind.
    const SoftPipeClient* const pInstance = SP_OpenGlobal();
    if (!pInstance) return false;
    SP_CloseGlobal(pInstance);
    return true;
}

bool CreatePipelineBuilder(const PDEV& pdev, ULONG cPages) {
    const ChipMemory memory = MpAllocChipMemory(pdev.hDriver, ChipMemoryKind::Agp, cPages);
    if (!memory) return false;
    if (SP_CreateGlobal({memory.pv, memory.ulBusAddress, cPages * kPageSize}) == NO_ERROR) {
        // Remembered only on success, when the memory has to last as long as the builder. On
        // failure it goes straight back to the miniport.
        g_programMemory = {pdev.hDriver, memory.pv};
        return true;
    }
    MpFreeChipMemory(pdev.hDriver, ChipMemoryKind::Agp, memory.pv);
    return false;
}

void FreePipelineBuilder() {
    // The builder goes before the memory it lives in. Emptying the record along the way makes a
    // second call free no memory.
    SP_FreeGlobal();
    const ProgramMemoryBlock block = std::exchange(g_programMemory, {});
    if (block.pv) MpFreeChipMemory(block.hDriver, ChipMemoryKind::Agp, block.pv);
}
