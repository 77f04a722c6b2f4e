// The graphics engine's services for surfaces, palettes and windows.
#include <algorithm>

#include "platform/gdi_services.h"
#include "sim/engine/device.h"
#include "sim/engine/objects.h"
#include "sim/engine/palette_object.h"
#include "sim/engine/pixels.h"

using namespace sim;

namespace {

// Turns the pool's limit from bytes into pixels. The product is formed in 64 bits, as 65536 x
// 65536 would already overflow 32.
bool FitsInPool(SIZEL size, ULONG format) {
    return std::int64_t{size.cx} * size.cy <= std::int64_t{kLargestAllocation} * 8 / BitsPerPixel(format);
}

// Returns null for a refused allocation as well as for an empty or negative size. The surface
// belongs to the current objects and has no bits yet.
Surface* MakeSurface(SIZEL size, ULONG format) {
    if (Engine::Current().RefusesAllocation() || size.cx <= 0 || size.cy <= 0) return nullptr;
    return &CurrentObjects().surfaces.Make(size, format);
}

// Records the driver's own handle and the type. No bits are attached, so pvScan0 stays null until
// EngModifySurface supplies an address.
HSURF MakeDriverSurface(DHSURF record, SIZEL size, ULONG format, USHORT type) {
    Surface* surface = MakeSurface(size, format);
    if (!surface) return nullptr;
    surface->dhsurf = record;
    surface->iType = type;
    return surface->hsurf;
}

}  // namespace

CALLED_BY_DRIVER HBITMAP APIENTRY EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl,
                                                  void* pvBits) {
    // The pool's limit applies only when the engine has to provide the memory.
    if (!pvBits && !FitsInPool(sizl, iFormat)) return nullptr;
    Surface* surface = MakeSurface(sizl, iFormat);
    if (!surface) return nullptr;

    const RowOrder order = fl & BMF_TOPDOWN ? RowOrder::TopDown : RowOrder::BottomUp;
    if (pvBits) {
        // lWidth is the stride of the caller's rows. Without a caller's buffer it is ignored and
        // the rows are padded to dwords.
        surface->UseBits(pvBits, lWidth, order);
    } else {
        surface->AllocateBits(order);
    }
    return surface->hsurf;
}

CALLED_BY_DRIVER HBITMAP APIENTRY EngCreateDeviceBitmap(DHSURF dhsurf, SIZEL sizl, ULONG iFormat) {
    return MakeDriverSurface(dhsurf, sizl, iFormat, STYPE_DEVBITMAP);
}

CALLED_BY_DRIVER HSURF APIENTRY EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormat) {
    return MakeDriverSurface(dhsurf, sizl, iFormat, STYPE_DEVICE);
}

// Both handles are looked up before the step can be refused, and the surface is changed only after
// that, so a refusal leaves it as it was.
CALLED_BY_DRIVER BOOL APIENTRY EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
    Surface& surface = CurrentObjects().surfaces.At(hsurf);
    const DHPDEV pdev = Device::Of(hdev).pdev;
    if (Engine::Current().RefusesStep()) return FALSE;
    surface.hdev = hdev;
    surface.dhpdev = pdev;
    surface.hooks = flHooks;
    return TRUE;
}

CALLED_BY_DRIVER BOOL APIENTRY EngModifySurface(HSURF hsurf, HDEV hdev, FLONG flHooks, FLONG flSurface,
                                                DHSURF dhsurf, void* pvScan0, LONG lDelta, void*) {
    // Associating comes first because it is the part that can be refused. None of the other fields
    // has been touched if it is.
    if (!EngAssociateSurface(hsurf, hdev, flHooks)) return FALSE;
    Surface& surface = CurrentObjects().surfaces.At(hsurf);
    surface.dhsurf = dhsurf;
    surface.pvBits = surface.pvScan0 = pvScan0;
    surface.lDelta = lDelta;
    // With an address the engine can reach the pixels itself, so the surface becomes a plain
    // bitmap. Without one it keeps the type it was created with.
    if (pvScan0) surface.iType = STYPE_BITMAP;
    // The flag is added to the others; a later call without it does not take it away.
    if (flSurface & MS_NOTSYSTEMMEMORY) surface.fjBitmap |= BMF_NOTSYSMEM;
    return TRUE;
}

// Hands out the surface itself, not a copy. The count goes up only on success, so a refused lock
// must not be matched by an unlock.
CALLED_BY_DRIVER SURFOBJ* APIENTRY EngLockSurface(HSURF hsurf) {
    if (!hsurf) return nullptr;
    Surface& surface = CurrentObjects().surfaces.At(hsurf);
    if (Engine::Current().RefusesStep()) return nullptr;
    ++surface.locks;
    return &surface;
}

CALLED_BY_DRIVER void APIENTRY EngUnlockSurface(SURFOBJ* pso) {
    // Null is ignored. The count may reach zero but not pass it: two locks allow two unlocks, and
    // a third is a fault.
    if (pso && --CurrentObjects().surfaces.At(pso).locks < 0) Fault("an unlocked surface was unlocked");
}

CALLED_BY_DRIVER BOOL APIENTRY EngDeleteSurface(HSURF hsurf) {
    // A null handle counts as deleted, whereas EngDeletePalette returns FALSE for one.
    if (!hsurf) return TRUE;
    auto& surfaces = CurrentObjects().surfaces;
    if (surfaces.At(hsurf).locks > 0) Fault("a locked surface was deleted");
    surfaces.Remove(hsurf);
    return TRUE;
}

CALLED_BY_DRIVER HPALETTE APIENTRY EngCreatePalette(ULONG iMode, ULONG cColors, const PALETTEENTRY* pColors,
                                                    FLONG flRed, FLONG flGreen, FLONG flBlue) {
    // Checked first, because the choice below treats whatever is not indexed as bit fields.
    if (iMode != PAL_INDEXED && iMode != PAL_BITFIELDS) Fault("unknown palette mode %u", iMode);
    if (Engine::Current().RefusesAllocation()) return nullptr;
    // An indexed palette reads the colour array and ignores the masks; a bit-field palette does
    // the reverse.
    const Palette palette = iMode == PAL_INDEXED ? Palette::Indexed(std::span{pColors, cColors})
                                                 : Palette::BitFields(flRed, flGreen, flBlue);
    return reinterpret_cast<HPALETTE>(&CurrentObjects().palettes.Make(palette));
}

CALLED_BY_DRIVER BOOL APIENTRY EngDeletePalette(HPALETTE hpal) {
    if (!hpal) return FALSE;
    CurrentObjects().palettes.Remove(hpal);
    return TRUE;
}

// Copies as many colours as exist from iStart on and returns their number. Of 256 colours, a
// request for 10 from 250 on yields 6.
CALLED_BY_DRIVER ULONG APIENTRY PALOBJ_cGetColors(PALOBJ* ppalo, ULONG iStart, ULONG cColors,
                                                  PALETTEENTRY* pColors) {
    const std::span<const Rgb> colors = PaletteObject::Of(ppalo).palette.Colors();
    // Also keeps the unsigned subtraction below from wrapping round.
    if (iStart >= colors.size()) return 0;
    cColors = std::min<ULONG>(cColors, colors.size() - iStart);
    std::ranges::transform(colors.subspan(iStart, cColors), pColors, [](Rgb color) {
        return PALETTEENTRY{Red(color), Green(color), Blue(color), 0};
    });
    return cColors;
}

// A window can be tracked once. A second request gets the special value -1, which the caller must
// tell apart from the null of a refused allocation. The check comes before the refusal, so a
// duplicate is not reported as lack of memory.
CALLED_BY_DRIVER WNDOBJ* APIENTRY EngCreateWnd(SURFOBJ* pso, HWND hwnd, WNDOBJCHANGEPROC pfnChange, FLONG,
                                               LONG) {
    WNDOBJ* const alreadyTracked = reinterpret_cast<WNDOBJ*>(-1);
    auto& windows = CurrentObjects().windows;
    if (std::ranges::count(windows.All(), hwnd, &TrackedWindow::window) > 0) return alreadyTracked;
    if (Engine::Current().RefusesAllocation()) return nullptr;

    WNDOBJ object{};
    object.psoOwner = pso;
    // The client area starts out as the whole surface, in both fields that describe it.
    object.rclClient = object.coClient.rclBounds = Surface::Of(pso).Bounds();
    return &windows.Make(object, hwnd, pfnChange);
}

CALLED_BY_DRIVER void APIENTRY WNDOBJ_vSetConsumer(WNDOBJ* pwo, void* pvConsumer) {
    CurrentObjects().windows.At(pwo).pvConsumer = pvConsumer;
}
