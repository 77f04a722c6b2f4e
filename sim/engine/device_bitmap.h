// A bitmap in a head's format, as a program gets it: the driver's when the driver wants it, else a
// plain one in system memory.
#pragma once

#include <optional>

#include "sim/engine/display.h"
#include "sim/engine/live.h"
#include "sim/engine/surface.h"

namespace sim {

class DeviceBitmap : public Live<DeviceBitmap> {
public:
    static constexpr char kName[] = "device bitmap";

    DeviceBitmap(Display& display, SIZEL size);

    // Takes over a bitmap that the driver made for a DirectDraw surface.
    explicit DeviceBitmap(HBITMAP derived);

    ~DeviceBitmap();
    DeviceBitmap(const DeviceBitmap&) = delete;
    DeviceBitmap& operator=(const DeviceBitmap&) = delete;

    // True from DrvCreateDeviceBitmap on, wherever the driver keeps the pixels by now.
    bool BelongsToDriver() const { return driverSurface_ != nullptr; }

    SURFOBJ& Object() { return driverSurface_ ? *driverSurface_ : *plain_; }
    operator SURFOBJ&() { return Object(); }

    // Before its device loses its surface, the bitmap is deleted there and goes on as a blank plain one.
    void LeaveDevice(const Device& device);

private:
    void DeleteDriverSurface();

    Surface* driverSurface_ = nullptr;
    std::optional<Bitmap> plain_;
};

}  // namespace sim
