// The stand-in for the DirectDraw runtime on one head. It knows the driver only by the tables that the
// driver hands out, and follows the head through its mode changes.
//
//     sim::DirectDraw directDraw{display};
//     auto screen = directDraw.CreatePrimary(2);
//     auto sprite = directDraw.Create({.size = {32, 32}});
//     screen.Back().Blt(*sprite, {.to = RECTL{8, 8, 40, 40}, .key = 0});
//     screen.Flip();
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ddraw_caps.h"
#include "platform/ddraw_queries.h"
#include "platform/ddraw_video_port.h"
#include "sim/driver_stack.h"
#include "sim/engine/display.h"
#include "sim/runtime/agp_heap.h"
#include "sim/runtime/pixel_formats.h"
#include "sim/runtime/surface_chain.h"

namespace sim {

// What the driver said of itself when DirectDraw was last enabled. A table that it did not offer is zeros.
struct DriverTables {
    DD_HALINFO halInfo;
    std::vector<VIDEOMEMORY> heaps;
    std::vector<DWORD> fourCCs;
    DD_CALLBACKS device;
    DD_SURFACECALLBACKS surface;
    DD_MISCELLANEOUSCALLBACKS miscellaneous;
    DD_MISCELLANEOUS2CALLBACKS miscellaneous2;
    DD_NTCALLBACKS nt;
    DD_KERNELCALLBACKS kernel;
    DD_VIDEOPORTCALLBACKS videoPort;
};

struct InfoAnswer {
    HRESULT code;
    DWORD actualSize;
};

struct AvailableMemory {
    DWORD total;
    DWORD free;
};

class DirectDraw final : private Display::Client {
public:
    explicit DirectDraw(Display& display);

    // Surfaces that are still there are lost.
    ~DirectDraw();
    DirectDraw(const DirectDraw&) = delete;
    DirectDraw& operator=(const DirectDraw&) = delete;

    // False when the driver declined, and while the head has no surface.
    bool IsEnabled() const { return enabled_; }

    Display& Head() const { return display_; }
    const DriverTables& Tables() const { return tables_; }
    const DDNTCORECAPS& Caps() const { return tables_.halInfo.ddCaps; }
    DD_DIRECTDRAW_GLOBAL* Global() { return &global_; }
    DD_DIRECTDRAW_LOCAL* Local() { return &local_; }
    BYTE* FrameBuffer() const { return frameBuffer_; }

    // Null when the driver asked for none.
    AgpHeap* Agp() const { return agpHeap_.get(); }

    SurfaceChain Create(const SurfaceRequest& request) { return {*this, request}; }
    SurfaceChain CreatePrimary(int count = 1, DWORD moreCaps = 0);

    // Whether the driver would create it. The description may come back changed.
    Answer CanCreate(const SurfaceRequest& request);
    Answer CanCreate(DDSURFACEDESC& description);
    DDSURFACEDESC Describe(const SurfaceRequest& request) const;

    // It is told again after each mode change.
    Answer SetExclusive(bool exclusive);

    Answer WaitForVerticalBlank(DWORD until = DDWAITVB_BLOCKBEGIN);
    bool IsInVerticalBlank();
    Answer GetScanLine(DWORD& line);
    std::optional<AvailableMemory> Available(DWORD caps = DDSCAPS_VIDEOMEMORY);

    // As when a client ends: Direct3D drops its records of the surfaces, which it keeps until then.
    void DestroyLocal();

    InfoAnswer GetDriverInfo(const GUID& guid, void* data, DWORD size);

    template <typename Record>
    std::optional<Record> Query(const GUID& guid, Record record = {}) {
        if (GetDriverInfo(guid, &record, sizeof record).code != DD_OK) return {};
        return record;
    }

    // Any callback of the driver's. One that is missing does not handle anything.
    template <typename Data>
    Answer Call(DdCallback<Data> callback, Data& data, Wait wait = Wait::No) {
        if constexpr (requires { data.lpDD = Global(); }) data.lpDD = Global();
        if constexpr (requires { data.lpDD = Local(); }) data.lpDD = Local();
        Answer answer;
        do {
            data.ddRVal = kNoResult;
            answer = {callback && CallDriver(callback, &data) == DDHAL_DRIVER_HANDLED, data.ddRVal};
        } while (wait == Wait::Yes && answer == kBusy && LetChipWork());
        return answer;
    }

    // In ddRVal before a call, to show a driver that leaves it alone.
    static constexpr HRESULT kNoResult = 0x8000FFFF;

    // Between two tries of a call that found the driver busy. Always true: it faults when the wait cannot
    // end.
    static bool LetChipWork();

    // For the surfaces.
    MemoryCallbacks CallbacksFor(DWORD caps) const;
    DWORD NewSurfaceHandle() { return ++lastSurfaceHandle_; }

private:
    void AfterSurfaceEnabled() override;
    void BeforeSurfaceDisabled() override;

    bool ReadDriverInfo();
    void BackAgpHeap();
    void ReadFurtherTables();
    bool MapFrameBuffer();
    void UnmapFrameBuffer();

    Display& display_;
    bool enabled_ = false;
    bool exclusive_ = false;
    DriverTables tables_{};
    DD_DIRECTDRAW_GLOBAL global_{};
    DD_DIRECTDRAW_LOCAL local_{&global_};
    std::unique_ptr<AgpHeap> agpHeap_;
    BYTE* frameBuffer_ = nullptr;
    DWORD lastSurfaceHandle_ = 0;
};

}  // namespace sim
