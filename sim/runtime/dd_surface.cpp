/*
 * Plays DirectDraw's part for one surface: it fills in the structures that the driver reads and
 * turns each operation into a driver callback. Operations on a lost surface are answered here,
 * without a call. Pixels are reached through SurfaceLock, which locks on construction and unlocks
 * on destruction; Read and Write copy rows under such a lock. Fills and copies share BltRequest
 * and end in the private Blt. Attach links surfaces into chains, and SwapMemory exchanges what
 * lies behind two of them.
 */
#include "sim/runtime/dd_surface.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "sim/engine/geometry.h"
#include "sim/runtime/direct_draw.h"

namespace sim {
namespace {

// The answer given in the driver's place when a surface is lost.
constexpr Answer kLost = Refused(DDERR_SURFACELOST);

ULONG BitmapFormat(int bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1: return BMF_1BPP;
        case 4: return BMF_4BPP;
        case 8: return BMF_8BPP;
        case 16: return BMF_16BPP;
        case 24: return BMF_24BPP;
        case 32: return BMF_32BPP;
        default: Fault("no bitmap has %d bits a pixel", bitsPerPixel);
    }
}

// lDelta is signed and pvScan0 is the top row, so this also works for bitmaps stored bottom-up:
// with an lDelta of -64, row 2 lies 128 bytes before pvScan0.
BYTE* RowOf(const SURFOBJ& bitmap, int y) {
    return static_cast<BYTE*>(bitmap.pvScan0) + y * bitmap.lDelta;
}

// Leaves out the surfaces, which the callers add. A colour key is a range; using one value for
// both ends makes it a single colour. Without a key the range is zero, and the missing override
// flag tells the driver to ignore it.
DD_BLTDATA BltRequest(const DdSurface& target, DWORD flags, const BltOptions& options) {
    DD_BLTDATA request{};
    request.rDest = options.to.value_or(target.Bounds());
    request.dwFlags = flags | options.flags | (options.key ? DDBLT_KEYSRCOVERRIDE : 0);
    request.bltFX.dwSize = sizeof request.bltFX;
    request.bltFX.ddckSrcColorkey = {options.key.value_or(0), options.key.value_or(0)};
    return request;
}

}  // namespace

SurfaceLock::SurfaceLock(DdSurface& surface, const LockOptions& options) : surface_{surface}, answer_{kLost} {
    // Leaves the object without bits, which Row and the destructor take to mean that nothing is
    // locked.
    if (surface.IsLost()) return;
    DirectDraw& directDraw = surface.Owner();

    DD_LOCKDATA data{};
    data.lpDDSurface = &surface;
    data.bHasRect = options.area.has_value();
    data.rArea = options.area.value_or(RECTL{});
    data.dwFlags = options.flags;
    data.fpProcess = reinterpret_cast<FLATPTR>(directDraw.FrameBuffer());
    answer_ = directDraw.Call(surface.Callbacks().lock, data, options.wait);

    if (answer_ == kDone) bits_ = static_cast<BYTE*>(data.lpSurfData);
    // A driver that does not handle the lock leaves the address to the runtime. With a pitch of
    // 1024 and 16 bits a pixel, an area at left 10, top 2 starts 2048 + 20 = 2068 bytes in.
    // Without an area the rectangle is zero, which gives the start of the surface.
    if (answer_ == kNotHandled) {
        bits_ = surface.Memory() + data.rArea.top * surface.Pitch() +
                data.rArea.left * surface.BitsPerPixel() / 8;
    }
}

SurfaceLock::~SurfaceLock() {
    // A surface can be lost while it is locked; the driver then gets no unlock.
    if (!bits_ || surface_.IsLost()) return;
    DD_UNLOCKDATA data{};
    data.lpDDSurface = &surface_;
    surface_.Owner().Call(surface_.Callbacks().unlock, data);
}

// Counts from the corner of the locked area, not of the surface: if the area's top is 2, Row(0) is
// the surface's row 2.
BYTE* SurfaceLock::Row(int y) const {
    if (!bits_) Fault("the surface is not locked");
    return bits_ + y * surface_.Pitch();
}

// Describes the surface but gives it no memory. Without a format it takes the display's and leaves
// DDRAWISURF_HASPIXELFORMAT off, which tells the driver that the surface is like the primary.
DdSurface::DdSurface(DirectDraw& directDraw, DWORD caps, SIZEL size,
                     const std::optional<DDPIXELFORMAT>& format)
    : DD_SURFACE_LOCAL{}, directDraw_{directDraw} {
    lpGbl = &global_;
    lpSurfMore = &more_;
    dwFlags = format ? DDRAWISURF_HASPIXELFORMAT : 0;
    ddsCaps = {caps};
    global_.wWidth = size.cx;
    global_.wHeight = size.cy;
    global_.ddpfSurface = format.value_or(directDraw.Tables().halInfo.vmiData.ddpfDisplay);
    more_.dwSurfaceHandle = directDraw.NewSurfaceHandle();
}

SIZEL DdSurface::Size() const {
    return {static_cast<LONG>(global_.wWidth), static_cast<LONG>(global_.wHeight)};
}

RECTL DdSurface::Bounds() const {
    return Rectangle({}, Size());
}

int DdSurface::BitsPerPixel() const {
    return global_.ddpfSurface.dwRGBBitCount;
}

// fpVidMem has two meanings: a complete address for user memory and for the caps tested here, and
// otherwise an offset from the start of the frame buffer.
BYTE* DdSurface::Memory() const {
    const bool isAddress = userMemory_ || Is(DDSCAPS_SYSTEMMEMORY | DDSCAPS_NONLOCALVIDMEM);
    return isAddress ? reinterpret_cast<BYTE*>(global_.fpVidMem)
                     : directDraw_.FrameBuffer() + global_.fpVidMem;
}

MemoryCallbacks DdSurface::Callbacks() const {
    return directDraw_.CallbacksFor(ddsCaps.dwCaps);
}

Bitmap DdSurface::Read() {
    const DDPIXELFORMAT& format = global_.ddpfSurface;
    const DDPIXELFORMAT& screen = directDraw_.Tables().halInfo.vmiData.ddpfDisplay;
    // The whole format is compared, masks included, because two formats of 16 bits can differ in
    // their colours. Only a true match gets a bitmap like the screen's; otherwise the depth alone
    // decides.
    Bitmap bitmap = std::memcmp(&format, &screen, sizeof format) == 0
                        ? Bitmap::Like(directDraw_.Head().Screen(), Size())
                        : Bitmap{Size(), BitmapFormat(BitsPerPixel())};
    // Needs its name: an unnamed lock would be released before the loop. If the lock was refused,
    // Row faults on the first row.
    const SurfaceLock lock = Lock({.flags = DDLOCK_READONLY});
    // Goes row by row because the two pitches may differ, and copies only the pixels, not the
    // padding after them.
    for (int y = 0; y < Size().cy; ++y) std::memcpy(RowOf(bitmap, y), lock.Row(y), RowBytes());
    return bitmap;
}

void DdSurface::Write(const Bitmap& bitmap) {
    // Only size and depth are compared. The bytes are copied as they are, with no conversion of
    // colours.
    if (bitmap.sizlBitmap != Size() || bitmap.iBitmapFormat != BitmapFormat(BitsPerPixel())) {
        Fault("the bitmap has another size or depth than the surface");
    }
    const SurfaceLock lock = Lock({.flags = DDLOCK_WRITEONLY});
    for (int y = 0; y < Size().cy; ++y) std::memcpy(lock.Row(y), RowOf(bitmap, y), RowBytes());
}

Answer DdSurface::Fill(Pixel color, const BltOptions& options) {
    DD_BLTDATA request = BltRequest(*this, DDBLT_COLORFILL, options);
    request.bltFX.dwFillColor = color;
    return Blt(request, options.wait);
}

Answer DdSurface::FillDepth(DWORD depth, const BltOptions& options) {
    DD_BLTDATA request = BltRequest(*this, DDBLT_DEPTHFILL, options);
    // Shares its storage with dwFillColor in DDBLTFX, so the DDBLT_DEPTHFILL flag alone tells the
    // driver how to read the value.
    request.bltFX.dwFillDepth = depth;
    return Blt(request, options.wait);
}

// Checks the source only, as the private Blt checks the destination. Both rectangles default to
// whole surfaces, so a source of 64 by 64 on a target of 128 by 128 asks for a stretch by two.
Answer DdSurface::Blt(DdSurface& source, const BltOptions& options) {
    if (source.IsLost()) return kLost;
    DD_BLTDATA request = BltRequest(*this, DDBLT_ROP, options);
    request.bltFX.dwROP = SRCCOPY;
    request.lpDDSrcSurface = &source;
    request.rSrc = options.from.value_or(source.Bounds());
    return Blt(request, options.wait);
}

Answer DdSurface::Blt(DD_BLTDATA request, Wait wait) {
    if (lost_) return kLost;
    request.lpDDDestSurface = this;
    return directDraw_.Call(directDraw_.Tables().surface.Blt, request, wait);
}

Answer DdSurface::BltStatus(DWORD question) {
    if (lost_) return kLost;
    DD_GETBLTSTATUSDATA data{nullptr, this, question, DD_OK, nullptr};
    return directDraw_.Call(directDraw_.Tables().surface.GetBltStatus, data);
}

Answer DdSurface::FlipStatus(DWORD question) {
    if (lost_) return kLost;
    DD_GETFLIPSTATUSDATA data{nullptr, this, question, DD_OK, nullptr};
    return directDraw_.Call(directDraw_.Tables().surface.GetFlipStatus, data);
}

Answer DdSurface::SetColorKey(Pixel key, DWORD kind) {
    if (lost_) return kLost;
    const bool forOverlay = kind & DDCKEY_DESTOVERLAY;
    (forOverlay ? ddckCKDestOverlay : ddckCKSrcBlt) = {key, key};
    // Key and flag are recorded in the surface before the call, so the driver finds them there as
    // well as in the request. Any kind without DDCKEY_DESTOVERLAY is recorded as a source key for
    // blts.
    dwFlags |= forOverlay ? DDRAWISURF_HASCKEYDESTOVERLAY : DDRAWISURF_HASCKEYSRCBLT;
    DD_SETCOLORKEYDATA data{nullptr, this, kind, {key, key}, DD_OK, nullptr};
    return directDraw_.Call(directDraw_.Tables().surface.SetColorKey, data);
}

Answer DdSurface::UpdateOverlay(DdSurface& dest, const RECTL& from, const RECTL& to, DWORD flags,
                                const DDOVERLAYFX& effects) {
    if (lost_) return kLost;
    DD_UPDATEOVERLAYDATA data{nullptr, &dest, to, this, from, flags, effects, DD_OK, nullptr};
    const Answer answer = directDraw_.Call(directDraw_.Tables().surface.UpdateOverlay, data);
    if (answer != kDone || flags & DDOVER_HIDE) return answer;
    // They are the overlay's, whichever surface of its chain is shown.
    DdSurface* surface = this;
    // Walks the attachments until it is back at this surface: a ring of three is marked three
    // times. A surface without an attachment ends the walk, so a single overlay is marked once.
    do {
        surface->more_.dwOverlayFlags = flags;
        surface = surface->lpAttachList ? static_cast<DdSurface*>(surface->lpAttachList->lpAttached) : this;
    } while (surface != this);
    return answer;
}

Answer DdSurface::SetOverlayPosition(DdSurface& dest, LONG x, LONG y) {
    if (lost_) return kLost;
    DD_SETOVERLAYPOSITIONDATA data{nullptr, this, &dest, x, y, DD_OK, nullptr};
    return directDraw_.Call(directDraw_.Tables().surface.SetOverlayPosition, data);
}

Answer DdSurface::ColorControl(DWORD request, DDCOLORCONTROL& color) {
    if (lost_) return kLost;
    // A driver without these callbacks gives kNotHandled, the same answer as one that declines the
    // call.
    const auto callbacks = directDraw_.Query<DD_COLORCONTROLCALLBACKS>(GUID_ColorControlCallbacks);
    if (!callbacks) return kNotHandled;
    DD_COLORCONTROLDATA data{nullptr, this, &color, request, DD_OK, nullptr};
    return directDraw_.Call(callbacks->ColorControl, data);
}

// Null stands for a lost surface as well as for a driver that made no bitmap.
std::unique_ptr<DeviceBitmap> DdSurface::Derive() {
    if (lost_) return nullptr;
    const HBITMAP bitmap =
        directDraw_.Head().GetDriver().Call<INDEX_DrvDeriveSurface>(directDraw_.Global(), this);
    return bitmap ? std::make_unique<DeviceBitmap>(bitmap) : nullptr;
}

// Rounds up to whole bytes: 5 pixels of 4 bits are 20 bits, and (20 + 7) / 8 is 3.
int DdSurface::RowBytes() const {
    return (Size().cx * BitsPerPixel() + 7) / 8;
}

void DdSurface::AllocateUserMemory(std::size_t size) {
    userMemory_ = std::make_unique<UserMemory>(size);
    // A complete address; Memory knows it as one because userMemory_ is now set.
    global_.fpVidMem = reinterpret_cast<FLATPTR>(userMemory_->Bytes().data());
}

// The links are members of the two surfaces, so both must live as long as the chain is used. Each
// has room for one link either way, and a second call replaces the first. Attaching the last
// surface to the first closes the ring that UpdateOverlay walks.
void DdSurface::Attach(DdSurface& next) {
    attached_ = {nullptr, &next};
    lpAttachList = &attached_;
    next.attachedFrom_ = {nullptr, this};
    next.lpAttachListFrom = &next.attachedFrom_;
}

// Direct3D's handle goes with the memory, so that its record of the surface stays true.
void DdSurface::SwapMemory(DdSurface& other) {
    // The objects keep their places in the chain while their memory changes hands. If the handles
    // were 5 and 6, a device that was told 5 now finds 6 on its target, and D3DDevice::FollowFlips
    // names the target again.
    std::swap(global_.fpVidMem, other.global_.fpVidMem);
    std::swap(global_.dwReserved1, other.global_.dwReserved1);
    std::swap(more_.dwSurfaceHandle, other.more_.dwSurfaceHandle);
}

}  // namespace sim
