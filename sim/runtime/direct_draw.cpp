/*
 * Keeps the driver's tables in step with the display and makes its DirectDraw calls through them.
 * The display reports to this client: after its surface is enabled the tables are read, the driver
 * enabled, an AGP heap backed and the frame buffer mapped; before the surface is disabled all of
 * it is undone and the tables are zeroed. While DirectDraw is disabled the callbacks in the tables
 * are therefore null, and Call answers as not handled.
 */
#include "sim/runtime/direct_draw.h"

#include <cstring>
#include <utility>

#include "platform/machine.h"

namespace sim {

DirectDraw::DirectDraw(Display& display) : display_{display} {
    display_.SetClient(this);
}

DirectDraw::~DirectDraw() {
    // Exclusive mode is left first, while the tables still hold the driver's callback.
    if (enabled_ && exclusive_) SetExclusive(false);
    display_.SetClient(nullptr);
}

SurfaceChain DirectDraw::CreatePrimary(int count, DWORD moreCaps) {
    return Create({.caps = DDSCAPS_PRIMARYSURFACE | moreCaps, .count = count});
}

DDSURFACEDESC DirectDraw::Describe(const SurfaceRequest& request) const {
    const VIDEOMEMORYINFO& screen = tables_.halInfo.vmiData;
    const bool sized = request.size != SIZEL{};

    DDSURFACEDESC description{};
    description.dwSize = sizeof description;
    // With a size of {0, 0} the screen's own goes in and no size flag is set.
    description.dwFlags =
        DDSD_CAPS | (sized ? DDSD_WIDTH | DDSD_HEIGHT : 0) | (request.format ? DDSD_PIXELFORMAT : 0);
    description.dwWidth = sized ? request.size.cx : screen.dwDisplayWidth;
    description.dwHeight = sized ? request.size.cy : screen.dwDisplayHeight;
    description.dwLinearSize = request.pitch;
    description.ddpfPixelFormat = request.format.value_or(DDPIXELFORMAT{});

    DWORD& caps = description.ddsCaps.dwCaps;
    caps = request.caps | (request.caps & DDSCAPS_SYSTEMMEMORY ? 0 : DDSCAPS_VIDEOMEMORY);
    if (request.count > 1) caps |= DDSCAPS_COMPLEX;
    // The same count is told in two ways: 3 means three mip levels, the top one included, or a
    // front buffer with 2 back buffers.
    if (caps & DDSCAPS_MIPMAP) {
        description.dwFlags |= DDSD_MIPMAPCOUNT;
        description.dwMipMapCount = request.count;
    } else if (request.count > 1) {
        caps |= DDSCAPS_FLIP;
        description.dwFlags |= DDSD_BACKBUFFERCOUNT;
        description.dwBackBufferCount = request.count - 1;
    }
    return description;
}

Answer DirectDraw::CanCreate(const SurfaceRequest& request) {
    // The driver's changes go into this copy and are dropped; the other overload lets the caller
    // see them.
    DDSURFACEDESC description = Describe(request);
    return CanCreate(description);
}

Answer DirectDraw::CanCreate(DDSURFACEDESC& description) {
    DD_CANCREATESURFACEDATA data{};
    data.lpDDSurfaceDesc = &description;
    // Without a format of its own a surface counts as having the screen's. Otherwise the whole
    // structures are compared, so a difference in flags alone is enough.
    data.bIsDifferentPixelFormat =
        description.dwFlags & DDSD_PIXELFORMAT &&
        std::memcmp(&description.ddpfPixelFormat, &tables_.halInfo.vmiData.ddpfDisplay,
                    sizeof(DDPIXELFORMAT)) != 0;
    return Call(CallbacksFor(description.ddsCaps.dwCaps).canCreate, data);
}

MemoryCallbacks DirectDraw::CallbacksFor(DWORD caps) const {
    if (caps & DDSCAPS_SYSTEMMEMORY) return {};
    return {tables_.device.CanCreateSurface, tables_.device.CreateSurface, tables_.surface.DestroySurface,
            tables_.surface.Lock, tables_.surface.Unlock};
}

Answer DirectDraw::SetExclusive(bool exclusive) {
    // Kept whatever the driver answers, since AfterSurfaceEnabled goes by it to enter the mode
    // again.
    exclusive_ = exclusive;
    DD_SETEXCLUSIVEMODEDATA data{};
    data.dwEnterExcl = exclusive;
    return Call(tables_.nt.SetExclusiveMode, data);
}

Answer DirectDraw::WaitForVerticalBlank(DWORD until) {
    DD_WAITFORVERTICALBLANKDATA data{};
    data.dwFlags = until;
    return Call(tables_.device.WaitForVerticalBlank, data);
}

bool DirectDraw::IsInVerticalBlank() {
    DD_WAITFORVERTICALBLANKDATA data{};
    data.dwFlags = DDWAITVB_I_TESTVB;
    return Call(tables_.device.WaitForVerticalBlank, data) == kDone && data.bIsInVB;
}

Answer DirectDraw::GetScanLine(DWORD& line) {
    DD_GETSCANLINEDATA data{};
    const Answer answer = Call(tables_.device.GetScanLine, data);
    // Set even when the call fails: 0 unless the driver wrote a line.
    line = data.dwScanLine;
    return answer;
}

std::optional<AvailableMemory> DirectDraw::Available(DWORD caps) {
    DD_GETAVAILDRIVERMEMORYDATA data{};
    data.DDSCaps = {caps};
    if (Call(tables_.miscellaneous.GetAvailDriverMemory, data) != kDone) return {};
    return AvailableMemory{data.dwTotal, data.dwFree};
}

void DirectDraw::DestroyLocal() {
    DD_DESTROYDDLOCALDATA data{0, &local_, kNoResult};
    Call(tables_.miscellaneous2.DestroyDDLocal, data);
}

InfoAnswer DirectDraw::GetDriverInfo(const GUID& guid, void* data, DWORD size) {
    DD_GETDRIVERINFODATA query{global_.dhpdev, sizeof query, 0, guid, size, data, 0, kNoResult};
    // A driver refuses an unknown query in ddRVal but must still handle it.
    if (!Call(tables_.halInfo.GetDriverInfo, query).handled) Fault("a driver-info query is not handled");
    return {query.ddRVal, query.dwActualSize};
}

void DirectDraw::AfterSurfaceEnabled() {
    // Stored first, since ReadDriverInfo passes it to the driver. The further tables come last, as
    // they are asked for through the GetDriverInfo callback in halInfo.
    global_.dhpdev = display_.Pdev();
    DD_PALETTECALLBACKS palette{};
    enabled_ = ReadDriverInfo() && display_.GetDriver().Call<INDEX_DrvEnableDirectDraw>(
                                       global_.dhpdev, &tables_.device, &tables_.surface, &palette);
    if (enabled_) {
        ReadFurtherTables();
        BackAgpHeap();
    }
    // A failed mapping leaves enabled_ true, so the call here also switches the driver off again;
    // when the driver declined, it only clears what was read.
    if (!enabled_ || !MapFrameBuffer()) return BeforeSurfaceDisabled();
    if (exclusive_) SetExclusive(true);
}

void DirectDraw::BeforeSurfaceDisabled() {
    // The steps that use callbacks come before the driver is disabled, and the tables go last
    // because those steps find their callbacks in them.
    if (enabled_) {
        for (SurfaceChain* chain : SurfaceChain::All()) chain->LoseWith(*this);
        DestroyLocal();
        UnmapFrameBuffer();
        display_.GetDriver().Call<INDEX_DrvDisableDirectDraw>(global_.dhpdev);
    }
    enabled_ = false;
    agpHeap_.reset();
    tables_ = {};
}

bool DirectDraw::ReadDriverInfo() {
    DWORD heapCount = 0;
    DWORD fourCCCount = 0;
    // Asked twice: without arrays for the counts, then with arrays of that size. halInfo is zeroed
    // before each so that nothing of the first answer remains.
    const auto ask = [&](VIDEOMEMORY* heaps, DWORD* fourCCs) {
        tables_.halInfo = {};
        return display_.GetDriver().Call<INDEX_DrvGetDirectDrawInfo>(
            global_.dhpdev, &tables_.halInfo, &heapCount, heaps, &fourCCCount, fourCCs);
    };
    if (!ask(nullptr, nullptr)) return false;
    tables_.heaps.resize(heapCount);
    tables_.fourCCs.resize(fourCCCount);
    return ask(tables_.heaps.data(), tables_.fourCCs.data());
}

void DirectDraw::ReadFurtherTables() {
    const auto read = [&]<typename Table>(const GUID& guid, Table& table) {
        table = Query<Table>(guid).value_or(Table{});
    };
    read(GUID_MiscellaneousCallbacks, tables_.miscellaneous);
    read(GUID_Miscellaneous2Callbacks, tables_.miscellaneous2);
    read(GUID_NTCallbacks, tables_.nt);
    read(GUID_KernelCallbacks, tables_.kernel);
    read(GUID_VideoPortCallbacks, tables_.videoPort);
}

void DirectDraw::BackAgpHeap() {
    if (tables_.heaps.empty()) return;
    VIDEOMEMORY& heap = tables_.heaps.front();
    if (tables_.heaps.size() > 1 || !(heap.dwFlags & VIDMEM_ISNONLOCAL)) Fault("only one AGP heap is served");

    // fpEnd is the last byte of the heap, not the one after it: 0 to 0xFFFFFF makes 0x1000000
    // bytes.
    const ULONG size = heap.fpEnd - heap.fpStart + 1;
    agpHeap_ = std::make_unique<AgpHeap>(Engine::Current().Surroundings().bus, size);
    heap.lpHeap = agpHeap_->Handle();
    Query(GUID_UpdateNonLocalHeap, DD_UPDATENONLOCALHEAPDATA{&global_, 0, agpHeap_->LinearStart(),
                                                             agpHeap_->BusStart(), size, DD_OK, nullptr});
}

// Where the driver leaves the mapping to the runtime, its own view will do.
bool DirectDraw::MapFrameBuffer() {
    DD_MAPMEMORYDATA data{&global_, TRUE, this, 0, kNoResult};
    const Answer answer = Call(tables_.device.MapMemory, data);
    if (answer.handled && answer != kDone) return false;
    frameBuffer_ = answer.handled ? reinterpret_cast<BYTE*>(data.fpProcess)
                                  : static_cast<BYTE*>(tables_.halInfo.vmiData.pvPrimary);
    return true;
}

void DirectDraw::UnmapFrameBuffer() {
    // The address is copied in before the exchange clears it. A null address means there is no
    // mapping to undo.
    DD_MAPMEMORYDATA data{&global_, FALSE, this, reinterpret_cast<FLATPTR>(frameBuffer_), kNoResult};
    if (std::exchange(frameBuffer_, nullptr)) Call(tables_.device.MapMemory, data);
}

bool DirectDraw::LetChipWork() {
    SpinPause();
    return true;
}

}  // namespace sim
