/*
 * Builds the state of one board and publishes its description in the shared block. The constructor
 * ties the services to the chip and to parts of `shared`, then completes the description, puts the
 * block on the bus and gives the chip its fence word. Since these all refer to the block in place,
 * a Board cannot be copied. The destructor withdraws the chip's pointer and the bus mapping while
 * the block still exists.
 */
#include "sim/miniport/board.h"

#include <algorithm>

namespace sim {
namespace {

// Below all the memory that the miniport hands out.
constexpr ULONG kSharedBusAddress = 0x0FF00000;

constexpr ULONG kMaxSurfaceWidth = 4096;
constexpr ULONG kNewerGeneration = 13;
constexpr ULONG kOlderGeneration = 11;

// What the configuration tools are told of the board. Each word has a value of its own, so that a test
// sees which word a reply carries.
void DescribeIdentity(AdapterInfo& info) {
    constexpr char16_t kSerialNumber[] = u"QX0770-0042";
    info.ulBoardId = 0x07701234;
    info.ulBoardRevision = 3;
    info.ulBoardLocation = 0x0100;
    info.aDac[0] = {{360000, 230000, 200000, 160000, 135000}, 0x41, 2};
    info.aDac[1] = {{230000, 165000, 135000, 110000, 80000}, 0x42, 1};
    info.ulBiosVersion = 0x0102A345;
    info.flBios = 0x102;
    info.ulProductId = 0x770;
    info.ulBuildDate = 20261229;
    // The range includes the terminating zero, so 12 units are copied for 11 characters.
    std::copy(std::begin(kSerialNumber), std::end(kSerialNumber), info.awcSerialNumber);
    info.flStraps = 3 << straps::kBusShift;
    info.ulBusType = 2;
    info.ulMemoryType = 4;
    info.ulDeviceId = 0x0770;
    info.ulSubsystemId = 0x5A4C0770;
    info.jTvStandard = 1;
}

void DescribeBoard(AdapterInfo& info, const Chip& chip, const MiniportConfig& config) {
    DescribeIdentity(info);
    const ChipType type = chip.Config().type;
    // Type18 is named apart and so gets the newer number whatever IsNewerChip says of it.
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

// The header's order matters: `config` is copied before the registry and the router read it, and
// `flips` exists before `displays`, whose constructor already cancels flips.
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
    // The Displays constructor has already marked the CRTCs as off in this same structure, so the
    // description sets single fields and must not assign the whole.
    DescribeBoard(shared.info, chip, config);
    shared.statusPage.pPage = statusPage.data();
    shared.ulWriteBackAddress = kSharedBusAddress;
    bus.Map(kSharedBusAddress, {reinterpret_cast<BYTE*>(&shared), sizeof shared});
    chip.ConnectFenceWord(&shared.ulFenceWord);
    for (ULONG head = 0; head < kHeadCount; ++head) heads[head].modes = router.StandardModes(head);
}

Board::~Board() {
    // The chip is only borrowed and may outlive the board, so it must let go of the word inside
    // `shared`.
    chip.ConnectFenceWord(nullptr);
    bus.Unmap(kSharedBusAddress);
}

}  // namespace sim
