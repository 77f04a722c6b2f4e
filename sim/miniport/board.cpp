#include "sim/miniport/board.h"

namespace sim {
namespace {

// Below all the memory that the miniport hands out.
constexpr ULONG kSharedBusAddress = 0x0FF00000;

constexpr ULONG kMaxSurfaceWidth = 4096;
constexpr ULONG kNewerGeneration = 13;
constexpr ULONG kOlderGeneration = 11;

void DescribeBoard(AdapterInfo& info, const Chip& chip, const MiniportConfig& config) {
    const ChipType type = chip.Config().type;
    info.ulChipGeneration =
        IsNewerChip(type) || type == ChipType::Type18 ? kNewerGeneration : kOlderGeneration;
    info.flFitted = config.tvAttached ? fitted::kTvEncoder : 0;
    info.flOptionsPresent = kDualHeadOption;
    info.flOptionsEnabled = kDualHeadOption;
    info.cjMemoryOnBoard = chip.VideoMemory().size();
    info.ulBandwidth = config.bandwidth;
    info.flCursorCaps = kCursorUsable;
    info.flCaps = config.caps;
    info.ulMaxWidth = kMaxSurfaceWidth;
    info.bHardwareCursor = TRUE;
    info.bBusMaster = config.busMaster;
    info.bVsyncIrq = config.vsyncIrq;
    info.fj3DCaps = kDrawPrimitivesUsable;
    info.flChipset = config.chipset;
    info.flBusMemory = config.busMemory;
}

}  // namespace

Board::Board(Environment& environment, Chip& boardChip, const MiniportConfig& boardConfig)
    : bus{environment.bus},
      chip{boardChip},
      config{boardConfig},
      statusPage(kStatusRecordCount),
      memory{environment},
      registry{config.registry},
      router{config, chip.VideoMemory().size()},
      flips{chip, shared.flip},
      displays{chip, shared.info, config, flips},
      interrupts{chip, shared, flips} {
    DescribeBoard(shared.info, chip, config);
    shared.statusPage.pPage = statusPage.data();
    shared.ulWriteBackAddress = kSharedBusAddress;
    bus.Map(kSharedBusAddress, {reinterpret_cast<BYTE*>(&shared), sizeof shared});
    chip.ConnectFenceWord(&shared.ulFenceWord);
    for (ULONG head = 0; head < kHeadCount; ++head) heads[head].modes = router.StandardModes(head);
}

Board::~Board() {
    chip.ConnectFenceWord(nullptr);
    bus.Unmap(kSharedBusAddress);
}

}  // namespace sim
