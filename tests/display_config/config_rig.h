// A rig whose tests speak to the display manager as the configuration tools' escapes do.
#pragma once

#include <algorithm>
#include <string>

#include "display_config/board.h"
#include "tests/support/rig.h"

// Lets tests switch usage modes through the display manager and read back what came of it.
// Manager() does the switching on one head's DisplayConfig, while Crtcs() reads the shared CRTC
// state and LastRoutes() the miniport's request log. Board() follows the shared pointers
// unchecked, so they must be set before any accessor built on it is used.
constexpr sim::Mode kFirstMode{640, 480, 32};
constexpr sim::Mode kSecondMode{400, 300, 16};

inline std::string SizeOf(const HeadLayout& shown) {
    return std::to_string(shown.ulWidth) + "x" + std::to_string(shown.ulHeight) + "x" +
           std::to_string(shown.ulBitsPerPixel);
}

class ConfigRig : public Rig {
public:
    using Rig::Rig;

    BoardRecord& Board() { return *Shared().boardSlot.pBoard; }
    DisplayManager& Manager() { return *Board().pManager; }
    DisplayConfig& Config(int head = 0) { return *Board().apConfig[head]; }

    void EnableBoth() {
        Enable(0, kFirstMode);
        Enable(1, kSecondMode);
    }

    bool SwitchOn(UsageType type, int head = 0) { return Manager().ApplyUsageMode(Config(head), TRUE, type); }
    bool SwitchOff(UsageType type, int head = 0) {
        return Manager().ApplyUsageMode(Config(head), FALSE, type);
    }
    bool Has(UsageType type, int head = 0) { return Manager().HasUsageMode(Config(head), type); }
    bool IsActive(UsageType type, int head = 0) { return Manager().IsUsageModeActive(Config(head), type); }

    // What the two CRTCs are programmed to, as in "640x480x32 off".
    std::string Crtcs() { return Describe(Shared().info.aCrtc[0]) + " " + Describe(Shared().info.aCrtc[1]); }

    int MiniportBlocks() { return miniport.Memory().Live().plain; }
    ULONG FreeVideoMemory() { return HeapGetFreeSpace(Pdev().offscreen.videoHeap); }

    // The routes of the last mode that the miniport was told to set.
    std::vector<Route> LastRoutes() {
        // back() needs at least one logged SetHeadMode, so after clearing the log a test must
        // cause a mode set first. The local copy keeps both iterators within one array.
        const HeadModeRecord record = miniport.Requests<ioctl::SetHeadMode>().back().record;
        return {record.aRoutes, std::ranges::find(record.aRoutes, Route::End)};
    }

    void RefuseToSet(Route route) {
        // Only the first route is compared: refusing FirstPipe also refuses a merge sent as
        // {FirstPipe, MergeSideBySide}.
        miniport.Refuse<ioctl::SetHeadMode>(
            [route](const HeadModeRequest& request) { return request.record.aRoutes[0] == route; });
    }

private:
    static std::string Describe(const CrtcInfo& crtc) {
        // The off flag outranks any size still stored in the record.
        if (crtc.flState & crtc_state::kOff) return "off";
        return SizeOf(LayoutOfSize(crtc.ulWidth, crtc.ulHeight, crtc.ulBitsPerPixel));
    }
};
