// Giving a head's display up, for a text mode or a mode change, and taking it back.

#include "core/channel.h"
#include "core/crtc.h"
#include "core/life_cycle.h"
#include "core/mode_set.h"
#include "core/pdev.h"
#include "directdraw/hardware.h"
#include "display_config/board.h"
#include "gdi2d/brush_cache.h"
#include "gdi2d/glyph_cache.h"
#include "platform/ddi.h"

namespace {

// These keep things in video memory, which does not survive the switch.
void SuspendClients(PDEV& pdev) {
    DdAssertMode(pdev, false);
    FlushGlyphCache(pdev, false);
    InvalidateBrushCache(pdev, false);
    pdev.pointer.ops.AssertMode(pdev, false);
}

void ResumeClients(PDEV& pdev) {
    pdev.pointer.ops.AssertMode(pdev, true);
    InvalidateBrushCache(pdev, true);
    FlushGlyphCache(pdev, true);
    DdAssertMode(pdev, true);
}

void EmptyChannel(PDEV& pdev) {
    DmaChannel* const pChannel = pdev.pAdapterShared->pChannel;
    if (!pChannel) return;
    WaitIdle(*pChannel);
    pChannel->ops.RestartBuffer(*pChannel);
}

bool VacateHardware(PDEV& pdev) {
    if (!HeapAssertMode(pdev, false)) return false;
    if (AssertHardwareMode(pdev, false)) return true;
    HeapAssertMode(pdev, true);
    return false;
}

bool LeaveGraphicsMode(PDEV& pdev) {
    WaitForQuietEngine(pdev);

    // A flip that is still pending needs one more frame.
    DelayOnRegisterBus(pdev.pRegisters, pdev.directDraw.period.qwFramePeriod);

    SuspendClients(pdev);
    if (!VacateHardware(pdev)) {
        ResumeClients(pdev);
        return false;
    }
    SetSurfaceEnabled(pdev, false);
    return true;
}

bool EnterGraphicsMode(PDEV& pdev) {
    if (IsSecondHeadBound(pdev)) return false;
    ReclaimHead(pdev);
    ReinstallChannelOperations(pdev);
    if (!AssertHardwareMode(pdev, true)) return false;

    ResumeClients(pdev);
    AdoptEngineLock(pdev);
    SetSurfaceEnabled(pdev, true);
    return true;
}

}  // namespace

BOOL APIENTRY DrvAssertMode(DHPDEV dhpdev, BOOL bEnable) {
    EmptyChannel(*dhpdev);
    return bEnable ? EnterGraphicsMode(*dhpdev) : LeaveGraphicsMode(*dhpdev);
}
