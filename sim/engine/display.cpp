/*
 * Takes a head through the life of its device by calling the driver in a fixed order. Enabling
 * makes the PDEV and then the surface; teardown goes back through client, surface and PDEV. The
 * state is in device_: null means no PDEV, and a device with a null screen has a PDEV but no
 * surface. A mode change builds a second device beside the first and swaps the two once the driver
 * has agreed. Palette, escape and pointer calls go to the current device.
 */
#include "sim/engine/display.h"

#include <cstring>
#include <utility>

#include "sim/engine/device_bitmap.h"
#include "sim/engine/font.h"
#include "sim/engine/geometry.h"
#include "sim/engine/objects.h"
#include "sim/engine/palette_object.h"

namespace sim {
namespace {

constexpr WORD kLogicalPixelsPerInch = 96;
// DrvMovePointer takes an x of -1 as the request to remove the pointer from the screen.
constexpr POINTL kHiddenPointer{-1, -1};

SIZEL SizeOf(const PointerShape& shape) {
    if (shape.color) return shape.color->sizlBitmap;
    // The mask stacks two images, so a mask of 32 by 64 belongs to a pointer of 32 by 32.
    if (shape.mask) return {shape.mask->sizlBitmap.cx, shape.mask->sizlBitmap.cy / 2};
    return {};
}

}  // namespace

DEVMODEW Mode::ToDevMode() const {
    DEVMODEW mode{};
    mode.dmSpecVersion = DM_SPECVERSION;
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_LOGPIXELS | DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    mode.dmLogPixels = kLogicalPixelsPerInch;
    mode.dmBitsPerPel = bitsPerPixel;
    mode.dmPelsWidth = width;
    mode.dmPelsHeight = height;
    mode.dmDisplayFrequency = refresh;
    return mode;
}

Display::Display(Engine& engine, Driver& driver, HANDLE miniport)
    : engine_{engine}, driver_{driver}, miniport_{miniport} {}

Display::~Display() {
    Disable();
}

std::vector<Mode> Display::Modes() const {
    // With a null buffer the driver returns the number of bytes it needs; the second call returns
    // the number it wrote, and the list is cut to that.
    std::vector<BYTE> records(driver_.Call<INDEX_DrvGetModes>(miniport_, 0, nullptr));
    if (records.empty()) return {};
    auto* const buffer = reinterpret_cast<DEVMODEW*>(records.data());
    records.resize(driver_.Call<INDEX_DrvGetModes>(miniport_, records.size(), buffer));

    std::vector<Mode> modes;
    for (std::size_t offset = 0; offset < records.size();) {
        DEVMODEW mode;
        // Private driver data may follow each record, so the next one need not be aligned for a
        // DEVMODEW and is copied out.
        std::memcpy(&mode, &records[offset], sizeof mode);
        if (mode.dmSize != sizeof mode) Fault("a mode record of %u bytes", mode.dmSize);
        modes.push_back(Mode{static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight),
                             static_cast<int>(mode.dmBitsPerPel), static_cast<int>(mode.dmDisplayFrequency)});
        offset += mode.dmSize + mode.dmDriverExtra;
    }
    return modes;
}

bool Display::Enable(const Mode& mode) {
    if (EnablePdev(mode) && EnableSurface()) return true;
    // The PDEV may have come up without its surface. If there is no device at all, this does
    // nothing.
    Disable();
    return false;
}

void Display::Disable() {
    // The client has to leave while the surface still exists. Moving device_ out then leaves the
    // head without a device, so a second Disable has no effect.
    SuspendClient();
    DestroyDevice(std::move(device_));
}

bool Display::EnablePdev(const Mode& mode) {
    if (device_) Fault("the head is already enabled");
    device_ = CreateDevice(mode);
    return device_ != nullptr;
}

bool Display::EnableSurface() {
    if (!EnableSurface(GetDevice())) return false;
    ResumeClient();
    return true;
}

void Display::DisableSurface() {
    SuspendClient();
    DisableSurface(GetDevice());
}

bool Display::AssertMode(bool enable) {
    return driver_.Call<INDEX_DrvAssertMode>(Pdev(), enable);
}

bool Display::ChangeMode(const Mode& mode) {
    SuspendClient();
    const bool changed = ReplaceDevice(mode);
    // The client comes back even after a failure, since the old device is then still in place.
    ResumeClient();
    return changed;
}

void Display::SetClient(Client* client) {
    if (client && client_) Fault("the head already has a client");
    // With a surface up, the client that leaves is told at once that it goes, and the new one that
    // it is there.
    SuspendClient();
    client_ = client;
    ResumeClient();
}

void Display::SuspendClient() {
    if (client_ && IsEnabled()) client_->BeforeSurfaceDisabled();
}

void Display::ResumeClient() {
    if (client_ && IsEnabled()) client_->AfterSurfaceEnabled();
}

bool Display::ReplaceDevice(const Mode& mode) {
    if (!AssertMode(false)) return false;
    std::unique_ptr<Device> other = CreateDevice(mode);
    const bool changed =
        other && EnableSurface(*other) && driver_.Call<INDEX_DrvResetPDEV>(Pdev(), other->pdev);
    // After the swap `other` holds the device to discard: the old one on success, else the new
    // one, which may be null or lack a surface.
    if (changed) std::swap(device_, other);
    DestroyDevice(std::move(other));
    // The old mode comes back only after the failed device is gone.
    if (!changed) AssertMode(true);
    return changed;
}

void Display::SetOrigin(POINTL origin) {
    origin_ = origin;
    // Without a surface the origin is just kept, and EnableSurface sends it later.
    if (IsEnabled()) driver_.Call<INDEX_DrvNotify>(&Screen(), DN_DEVICE_ORIGIN, &origin);
}

Device& Display::GetDevice() const {
    if (!device_) Fault("the head has no PDEV");
    return *device_;
}

SURFOBJ& Display::Screen() const {
    if (!IsEnabled()) Fault("the head has no surface");
    return *device_->screen;
}

bool Display::SetPalette(int first, std::span<const PALETTEENTRY> entries) {
    Device& device = GetDevice();
    PaletteObject object{device.palette};
    object.palette.SetColors(first, entries);
    // The device's own palette is assigned only after the driver has accepted the colors.
    if (!driver_.Call<INDEX_DrvSetPalette>(device.pdev, &object, 0, first, entries.size())) return false;
    device.palette = object.palette;
    return true;
}

bool Display::SetGammaRamp(const GAMMARAMP& ramp, ULONG format) {
    return driver_.Call<INDEX_DrvIcmSetDeviceGammaRamp>(Pdev(), format, &ramp);
}

ULONG Display::Escape(ULONG code, std::span<const BYTE> in, std::span<BYTE> out) {
    std::vector<BYTE> input(in.begin(), in.end());
    return driver_.Call<INDEX_DrvEscape>(&Screen(), code, input.size(), input.data(), out.size(), out.data());
}

ULONG Display::SetPointerShape(const PointerShape& shape, POINTL position) {
    // The extent is relative to the hot spot. A shape of 32 by 32 with its hot spot at (4, 4)
    // gives {-4, -4, 28, 28}, which PointerRect moves to {96, 46, 128, 78} for the position (100,
    // 50).
    pointerExtent_ = Rectangle({-shape.hotSpot.x, -shape.hotSpot.y}, SizeOf(shape));
    // With an alpha shape the rectangle is an input: the part of the bitmap that is to be shown.
    RECTL rect = shape.flags & SPS_ALPHA ? shape.visiblePart.value_or(Rectangle({}, SizeOf(shape)))
                                         : PointerRect(position);
    return driver_.Call<INDEX_DrvSetPointerShape>(&Screen(), shape.mask, shape.color, shape.translation,
                                                  shape.hotSpot.x, shape.hotSpot.y, position.x, position.y,
                                                  &rect, shape.flags | SPS_CHANGE);
}

void Display::MovePointer(POINTL position) {
    RECTL rect = PointerRect(position);
    driver_.Call<INDEX_DrvMovePointer>(&Screen(), position.x, position.y, &rect);
}

void Display::HidePointer() {
    MovePointer(kHiddenPointer);
}

std::unique_ptr<Device> Display::CreateDevice(const Mode& mode) {
    // The device's address serves as its HDEV, so it lives on the heap, where swapping the owning
    // pointers does not move it.
    auto device = std::make_unique<Device>(driver_);
    const DEVMODEW request = mode.ToDevMode();
    HSURF patterns[HS_DDI_MAX]{};
    device->pdev = driver_.Call<INDEX_DrvEnablePDEV>(&request, u"", HS_DDI_MAX, patterns, sizeof(GDIINFO),
                                                     &device->gdiInfo, sizeof(DEVINFO), &device->devInfo,
                                                     device->Handle(), u"", miniport_);
    // Without a PDEV there is nothing for the driver to disable, so the record is simply freed.
    if (!device->pdev) return nullptr;
    device->palette = engine_.Objects().palettes.At(device->devInfo.hpalDefault);
    driver_.Call<INDEX_DrvCompletePDEV>(device->pdev, device->Handle());
    return device;
}

// A failed enable is not followed by DrvDisableSurface: the driver has to clean up by itself.
bool Display::EnableSurface(Device& device) {
    if (device.screen) Fault("the surface is already enabled");
    const HSURF handle = driver_.Call<INDEX_DrvEnableSurface>(device.pdev);
    if (!handle) return false;

    device.screen = &engine_.Objects().surfaces.At(handle);
    if (device.screen->hdev != device.Handle()) Fault("the screen is not associated with its device");
    POINTL origin = origin_;
    driver_.Call<INDEX_DrvNotify>(device.screen, DN_DEVICE_ORIGIN, &origin);
    return true;
}

void Display::DisableSurface(Device& device) {
    // Lets DestroyDevice call this even if the surface never came up or was disabled before.
    if (!device.screen) return;
    engine_.DeleteWindowsOn(*device.screen);
    // The driver's bitmaps are deleted before DrvDisableSurface, while their device still has its
    // surface.
    for (DeviceBitmap* bitmap : DeviceBitmap::All()) bitmap->LeaveDevice(device);
    driver_.Call<INDEX_DrvDisableSurface>(device.pdev);
    device.screen = nullptr;
}

void Display::DestroyDevice(std::unique_ptr<Device> device) {
    if (!device) return;
    DisableSurface(*device);
    // Fonts leave while the PDEV is still valid. The device record outlives the last driver call,
    // as it is freed when this function returns.
    for (Font* font : Font::All()) font->LeaveDevice(*device);
    driver_.Call<INDEX_DrvDisablePDEV>(device->pdev);
}

RECTL Display::PointerRect(POINTL position) const {
    return Moved(pointerExtent_, position);
}

}  // namespace sim
