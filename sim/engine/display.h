// One head as the graphics engine drives it: the life of its PDEV and its surface, mode changes,
// palette, escapes and pointer. To draw on Screen(), see drawing.h.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "sim/engine/device.h"
#include "sim/engine/driver.h"
#include "sim/engine/engine.h"
#include "sim/engine/palette.h"

namespace sim {

struct Mode {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int refresh = 60;

    DEVMODEW ToDevMode() const;
    bool operator==(const Mode&) const = default;
};

// Monochrome: a mask of twice the height, AND above XOR. Colour: that mask and a colour bitmap.
// With SPS_ALPHA: a premultiplied 32-bpp bitmap alone.
struct PointerShape {
    SURFOBJ* mask = nullptr;
    SURFOBJ* color = nullptr;
    XLATEOBJ* translation = nullptr;
    POINTL hotSpot{};
    FLONG flags = 0;
    std::optional<RECTL> visiblePart{};  // of the bitmap, with SPS_ALPHA; by default all of it
};

class Display {
public:
    // Something that lives on the head's surface, and has to go and come with it.
    class Client {
    public:
        virtual void AfterSurfaceEnabled() = 0;
        virtual void BeforeSurfaceDisabled() = 0;

    protected:
        ~Client() = default;
    };

    Display(Engine& engine, Driver& driver, HANDLE miniport);
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    std::vector<Mode> Modes() const;

    // The PDEV and then its surface. A failure leaves the head disabled.
    bool Enable(const Mode& mode);

    // Whatever is enabled, in reverse.
    void Disable();

    // The single steps of those two.
    bool EnablePdev(const Mode& mode);
    bool EnableSurface();
    void DisableSurface();

    bool AssertMode(bool enable);

    // Replaces the PDEV. When the new one fails, the old one is switched back on.
    bool ChangeMode(const Mode& mode);

    // Where the head lies on the desktop. It is told again after each mode change.
    void SetOrigin(POINTL origin);

    // A head has one at a time; null takes it away.
    void SetClient(Client* client);

    bool IsEnabled() const { return device_ && device_->screen; }
    Driver& GetDriver() const { return driver_; }
    HANDLE Miniport() const { return miniport_; }
    Device& GetDevice() const;
    DHPDEV Pdev() const { return GetDevice().pdev; }
    const GDIINFO& GdiInfo() const { return GetDevice().gdiInfo; }
    const DEVINFO& DevInfo() const { return GetDevice().devInfo; }
    SURFOBJ& Screen() const;

    const Palette& Colors() const { return GetDevice().palette; }
    Pixel Color(Rgb color) const { return Colors().ToPixel(color); }
    bool SetPalette(int first, std::span<const PALETTEENTRY> entries);
    bool SetGammaRamp(const GAMMARAMP& ramp, ULONG format = IGRF_RGB_256WORDS);

    // The driver gets a copy of the input, of its exact size.
    ULONG Escape(ULONG code, std::span<const BYTE> in = {}, std::span<BYTE> out = {});

    // Positions are those of the hot spot on the desktop, so they include the origin. The result is an
    // SPS_ code; nobody draws a pointer that the driver declines.
    ULONG SetPointerShape(const PointerShape& shape, POINTL position);
    void MovePointer(POINTL position);
    void HidePointer();

private:
    std::unique_ptr<Device> CreateDevice(const Mode& mode);
    bool ReplaceDevice(const Mode& mode);
    bool EnableSurface(Device& device);
    void DisableSurface(Device& device);
    void DestroyDevice(std::unique_ptr<Device> device);
    void SuspendClient();
    void ResumeClient();
    RECTL PointerRect(POINTL position) const;

    Engine& engine_;
    Driver& driver_;
    HANDLE miniport_;
    std::unique_ptr<Device> device_;
    Client* client_ = nullptr;
    POINTL origin_{};
    RECTL pointerExtent_{};  // around the hot spot
};

}  // namespace sim
