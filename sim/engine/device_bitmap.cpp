/*
 * Holds a bitmap either as a driver surface or as a plain one, and turns the first into the second
 * when its device goes away.
 */
#include "sim/engine/device_bitmap.h"

#include <utility>

#include "sim/engine/objects.h"

namespace sim {

DeviceBitmap::DeviceBitmap(Display& display, SIZEL size) {
    const SURFOBJ& screen = display.Screen();
    const HBITMAP handle =
        display.GetDriver().Call<INDEX_DrvCreateDeviceBitmap>(display.Pdev(), size, screen.iBitmapFormat);
    if (handle) {
        driverSurface_ = &CurrentObjects().surfaces.At(handle);
    } else {
        plain_ = Bitmap::Like(screen, size);
    }
}

DeviceBitmap::DeviceBitmap(HBITMAP derived) : driverSurface_{&CurrentObjects().surfaces.At(derived)} {}

DeviceBitmap::~DeviceBitmap() {
    if (driverSurface_) DeleteDriverSurface();
}

void DeviceBitmap::LeaveDevice(const Device& device) {
    if (!driverSurface_ || &Device::Of(driverSurface_->hdev) != &device) return;
    // The format and size come from the driver's surface, so the plain bitmap has to be made
    // before that is deleted.
    plain_ = Bitmap::Like(*driverSurface_, driverSurface_->sizlBitmap);
    DeleteDriverSurface();
}

// The driver gives up its record; the surface itself is the graphics engine's to delete.
void DeviceBitmap::DeleteDriverSurface() {
    // Clearing the member first keeps the destructor from deleting the surface again after
    // LeaveDevice.
    const Surface& surface = *std::exchange(driverSurface_, nullptr);
    const HSURF handle = surface.hsurf;
    Device::Of(surface.hdev).driver.Call<INDEX_DrvDeleteDeviceBitmap>(surface.dhsurf);
    EngDeleteSurface(handle);
}

}  // namespace sim
