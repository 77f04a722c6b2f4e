// The graphics engine's services for surfaces, palettes and windows.
#include <algorithm>

#include "platform/gdi_services.h"
#include "sim/engine/device.h"
#include "sim/engine/objects.h"
#include "sim/engine/palette_object.h"
#include "sim/engine/pixels.h"

using namespace sim;

namespace {

bool FitsInPool(SIZEL size, ULONG format) {
    return std::int64_t{size.cx} * size.cy <= std::int64_t{kLargestAllocation} * 8 / BitsPerPixel(format);
}

Surface* MakeSurface(SIZEL size, ULONG format) {
    if (Engine::Current().RefusesAllocation() || size.cx <= 0 || size.cy <= 0) return nullptr;
    return &CurrentObjects().surfaces.Make(size, format);
}

HSURF MakeDriverSurface(DHSURF record, SIZEL size, ULONG format, USHORT type) {
    Surface* surface = MakeSurface(size, format);
    if (!surface) return nullptr;
    surface->dhsurf = record;
    surface->iType = type;
    return surface->hsurf;
}

}  // namespace

CALLED_BY_DRIVER HBITMAP APIENTRY EngCreateBitmap(SIZEL size, LONG stride, ULONG format, FLONG flags,
                                                  void* bits) {
    if (!bits && !FitsInPool(size, format)) return nullptr;
    Surface* surface = MakeSurface(size, format);
    if (!surface) return nullptr;

    const RowOrder order = flags & BMF_TOPDOWN ? RowOrder::TopDown : RowOrder::BottomUp;
    if (bits) {
        surface->UseBits(bits, stride, order);
    } else {
        surface->AllocateBits(order);
    }
    return surface->hsurf;
}

CALLED_BY_DRIVER HBITMAP APIENTRY EngCreateDeviceBitmap(DHSURF record, SIZEL size, ULONG format) {
    return MakeDriverSurface(record, size, format, STYPE_DEVBITMAP);
}

CALLED_BY_DRIVER HSURF APIENTRY EngCreateDeviceSurface(DHSURF record, SIZEL size, ULONG format) {
    return MakeDriverSurface(record, size, format, STYPE_DEVICE);
}

CALLED_BY_DRIVER BOOL APIENTRY EngAssociateSurface(HSURF handle, HDEV device, FLONG hooks) {
    Surface& surface = CurrentObjects().surfaces.At(handle);
    const DHPDEV pdev = Device::Of(device).pdev;
    if (Engine::Current().RefusesStep()) return FALSE;
    surface.hdev = device;
    surface.dhpdev = pdev;
    surface.hooks = hooks;
    return TRUE;
}

CALLED_BY_DRIVER BOOL APIENTRY EngModifySurface(HSURF handle, HDEV device, FLONG hooks, FLONG flags,
                                                DHSURF record, void* firstRow, LONG stride, void*) {
    if (!EngAssociateSurface(handle, device, hooks)) return FALSE;
    Surface& surface = CurrentObjects().surfaces.At(handle);
    surface.dhsurf = record;
    surface.pvBits = surface.pvScan0 = firstRow;
    surface.lDelta = stride;
    if (firstRow) surface.iType = STYPE_BITMAP;
    if (flags & MS_NOTSYSTEMMEMORY) surface.fjBitmap |= BMF_NOTSYSMEM;
    return TRUE;
}

CALLED_BY_DRIVER SURFOBJ* APIENTRY EngLockSurface(HSURF handle) {
    if (!handle) return nullptr;
    Surface& surface = CurrentObjects().surfaces.At(handle);
    if (Engine::Current().RefusesStep()) return nullptr;
    ++surface.locks;
    return &surface;
}

CALLED_BY_DRIVER void APIENTRY EngUnlockSurface(SURFOBJ* surface) {
    if (surface && --CurrentObjects().surfaces.At(surface).locks < 0)
        Fault("an unlocked surface was unlocked");
}

CALLED_BY_DRIVER BOOL APIENTRY EngDeleteSurface(HSURF handle) {
    if (!handle) return TRUE;
    auto& surfaces = CurrentObjects().surfaces;
    if (surfaces.At(handle).locks > 0) Fault("a locked surface was deleted");
    surfaces.Remove(handle);
    return TRUE;
}

CALLED_BY_DRIVER HPALETTE APIENTRY EngCreatePalette(ULONG mode, ULONG count, const PALETTEENTRY* entries,
                                                    FLONG redMask, FLONG greenMask, FLONG blueMask) {
    if (mode != PAL_INDEXED && mode != PAL_BITFIELDS) Fault("unknown palette mode %u", mode);
    if (Engine::Current().RefusesAllocation()) return nullptr;
    const Palette palette = mode == PAL_INDEXED ? Palette::Indexed(std::span{entries, count})
                                                : Palette::BitFields(redMask, greenMask, blueMask);
    return reinterpret_cast<HPALETTE>(&CurrentObjects().palettes.Make(palette));
}

CALLED_BY_DRIVER BOOL APIENTRY EngDeletePalette(HPALETTE palette) {
    if (!palette) return FALSE;
    CurrentObjects().palettes.Remove(palette);
    return TRUE;
}

CALLED_BY_DRIVER ULONG APIENTRY PALOBJ_cGetColors(PALOBJ* object, ULONG first, ULONG count,
                                                  PALETTEENTRY* entries) {
    const std::span<const Rgb> colors = PaletteObject::Of(object).palette.Colors();
    if (first >= colors.size()) return 0;
    count = std::min<ULONG>(count, colors.size() - first);
    std::ranges::transform(colors.subspan(first, count), entries, [](Rgb color) {
        return PALETTEENTRY{Red(color), Green(color), Blue(color), 0};
    });
    return count;
}

CALLED_BY_DRIVER WNDOBJ* APIENTRY EngCreateWnd(SURFOBJ* surface, HWND window, WNDOBJCHANGEPROC onChange,
                                               FLONG, LONG) {
    WNDOBJ* const alreadyTracked = reinterpret_cast<WNDOBJ*>(-1);
    auto& windows = CurrentObjects().windows;
    if (std::ranges::count(windows.All(), window, &TrackedWindow::window) > 0) return alreadyTracked;
    if (Engine::Current().RefusesAllocation()) return nullptr;

    WNDOBJ object{};
    object.psoOwner = surface;
    object.rclClient = object.coClient.rclBounds = Surface::Of(surface).Bounds();
    return &windows.Make(object, window, onChange);
}

CALLED_BY_DRIVER void APIENTRY WNDOBJ_vSetConsumer(WNDOBJ* window, void* consumer) {
    CurrentObjects().windows.At(window).pvConsumer = consumer;
}
