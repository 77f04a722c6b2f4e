// What the graphics engine keeps for one PDEV. Its address is the HDEV.
#pragma once

#include "platform/gdi_device.h"
#include "sim/engine/driver.h"
#include "sim/engine/live.h"
#include "sim/engine/palette.h"

namespace sim {

struct Device : Live<Device> {
    static constexpr char kName[] = "device";

    explicit Device(Driver& owner) : driver{owner} {}

    HDEV Handle() { return reinterpret_cast<HDEV>(this); }
    ULONG Format() const { return devInfo.iDitherFormat; }

    Driver& driver;
    const int serial = ++lastSerial;  // tells it from an earlier device at the same address
    DHPDEV pdev = nullptr;
    GDIINFO gdiInfo{};
    DEVINFO devInfo{};
    Palette palette = Palette::Rgb888();
    SURFOBJ* screen = nullptr;

private:
    static inline int lastSerial = 0;
};

}  // namespace sim
