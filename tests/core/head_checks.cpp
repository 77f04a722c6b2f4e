/*
 * Supplies the common checks for tests that enable, switch and disable heads: a small board, a
 * proof that a head really displays what is drawn, and an account of the memory that is left. The
 * picture check goes the whole way from a driver fill to the simulated monitor. The memory check
 * expects exact totals, so it must run after both heads are disabled.
 */
#include "tests/core/head_checks.h"

#include <algorithm>

#include "sim/engine/drawing.h"
#include "vertex_engine/global_instance.h"

namespace {

// Tells whether a failed control was meant to give memory back. The memory service handles both
// directions under one code, so there the operation inside the input decides.
bool IsRelease(const sim::FailedControl& control) {
    if (control.code != ioctl::MemoryService::kCode) {
        return control.code == ioctl::ReleaseMemory::kCode || control.code == ioctl::FreeLockedPages::kCode;
    }
    const auto operation = reinterpret_cast<const MemoryServiceRequest*>(control.input.data())->operation;
    return operation == MemoryOperation::FreePci || operation == MemoryOperation::FreeAgp;
}

}  // namespace

RigConfig SmallBoard(RigConfig config) {
    // Overrides these fields whatever the caller passed, and leaves the rest of the configuration
    // as given.
    config.machine.chip.videoMemoryBytes = 2 << 20;
    config.machine.miniport.sizes = {{64, 48}, {100, 60}};
    config.machine.miniport.refreshRates = {60};
    return config;
}

void ExpectHeadShows(Rig& rig, int head, const sim::Mode& mode) {
    SCOPED_TRACE(testing::Message{} << "head " << head << " at " << mode.bitsPerPixel << " bits");

    // Colours that every depth has, taken in turn so that an old picture does not pass for a new one.
    constexpr sim::Rgb kColors[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF};
    // Keeps counting across calls and heads. With seven colours taken two at a time, the corners
    // of one call differ from each other and from those of the call before: 0 and 1, then 2 and 3.
    static int next = 0;
    const sim::Rgb first = kColors[next++ % std::size(kColors)];
    const sim::Rgb last = kColors[next++ % std::size(kColors)];

    sim::Display& display = rig.Head(head);
    // Right and bottom are exclusive: at 64 by 48 this is {63, 47, 64, 48}, a single pixel.
    const RECTL lastPixel{mode.width - 1, mode.height - 1, mode.width, mode.height};
    ASSERT_TRUE(sim::FillRect(display.Screen(), {0, 0, 1, 1}, display.Color(first)));
    ASSERT_TRUE(sim::FillRect(display.Screen(), lastPixel, display.Color(last)));

    const sim::Picture picture = rig.Monitor(head);
    ASSERT_EQ(picture.width, mode.width);
    ASSERT_EQ(picture.height, mode.height);
    EXPECT_EQ(picture.At(0, 0), first);
    EXPECT_EQ(picture.At(lastPixel.left, lastPixel.top), last);
}

void ExpectOnlyLastingMemory(Rig& rig) {
    const sim::LiveBlocks live = rig.miniport.Memory().Live();
    const DmaChannel* const channel = rig.Shared().pChannel;

    // The channel's record, and a descriptor and the memory for each of its buffers.
    const int channelBlocks = channel ? 1 + 2 * channel->cBuffers : 0;
    // The pipeline builder's record exists once something has created it, and then outlives the
    // heads.
    const int programBlocks = SP_OpenGlobal() ? 1 : 0;
    // A block whose release was made to fail is still live through no fault of the driver, so each
    // failed release allows one more. A channel with two buffers accounts for 1 + 2 * 2 = 5
    // blocks.
    EXPECT_EQ(live.pci + live.agp + live.locked + live.plain,
              channelBlocks + programBlocks + std::ranges::count_if(rig.engine.FailedControls(), IsRelease))
        << "PCI " << live.pci << ", AGP " << live.agp << ", locked " << live.locked << ", plain "
        << live.plain;

    EXPECT_EQ(rig.engine.LivePoolBlocks(), programBlocks) << "only the pipeline builder's record may stay";
    EXPECT_FALSE(rig.Shared().boardSlot.bCreated);
    for (const StagingRing& ring : rig.Shared().aStagingRings) EXPECT_EQ(ring.cReferences, 0u);
}
