// A loaded display driver as the graphics engine knows it: by the table that its entry point hands over.
#pragma once

#include <array>
#include <span>
#include <utility>

#include "platform/ddi.h"
#include "sim/driver_stack.h"

namespace sim {

// The type of the entry with a given index.
template <ULONG index>
struct DdiEntry;

#define DDI_ENTRY(name)                    \
    template <>                            \
    struct DdiEntry<INDEX_##name> {        \
        using Pointer = decltype(&::name); \
    }

DDI_ENTRY(DrvEnablePDEV);
DDI_ENTRY(DrvCompletePDEV);
DDI_ENTRY(DrvDisablePDEV);
DDI_ENTRY(DrvEnableSurface);
DDI_ENTRY(DrvDisableSurface);
DDI_ENTRY(DrvAssertMode);
DDI_ENTRY(DrvResetPDEV);
DDI_ENTRY(DrvDisableDriver);
DDI_ENTRY(DrvCreateDeviceBitmap);
DDI_ENTRY(DrvDeleteDeviceBitmap);
DDI_ENTRY(DrvRealizeBrush);
DDI_ENTRY(DrvDitherColor);
DDI_ENTRY(DrvStrokePath);
DDI_ENTRY(DrvBitBlt);
DDI_ENTRY(DrvCopyBits);
DDI_ENTRY(DrvSetPalette);
DDI_ENTRY(DrvTextOut);
DDI_ENTRY(DrvEscape);
DDI_ENTRY(DrvSetPointerShape);
DDI_ENTRY(DrvMovePointer);
DDI_ENTRY(DrvLineTo);
DDI_ENTRY(DrvGetModes);
DDI_ENTRY(DrvDestroyFont);
DDI_ENTRY(DrvSetPixelFormat);
DDI_ENTRY(DrvDescribePixelFormat);
DDI_ENTRY(DrvSwapBuffers);
DDI_ENTRY(DrvGetDirectDrawInfo);
DDI_ENTRY(DrvEnableDirectDraw);
DDI_ENTRY(DrvDisableDirectDraw);
DDI_ENTRY(DrvIcmSetDeviceGammaRamp);
DDI_ENTRY(DrvGradientFill);
DDI_ENTRY(DrvAlphaBlend);
DDI_ENTRY(DrvTransparentBlt);
DDI_ENTRY(DrvDeriveSurface);
DDI_ENTRY(DrvNotify);
DDI_ENTRY(DrvSynchronizeSurface);

#undef DDI_ENTRY

class Driver {
public:
    using EntryPoint = decltype(&DrvEnableDriver);

    // Enables the driver, be it the linked one or a loaded DLL. An Engine must be alive until the
    // destructor has disabled it again.
    explicit Driver(EntryPoint entryPoint);
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // False when the entry point refused.
    bool IsEnabled() const { return enabled_; }

    ULONG Version() const { return data_.iDriverVersion; }
    std::span<const DRVFN> Table() const { return {data_.pdrvfn, data_.c}; }
    bool Has(ULONG index) const { return entries_.at(index) != nullptr; }

    // driver.Call<INDEX_DrvAssertMode>(pdev, FALSE)
    template <ULONG index, typename... Arguments>
    auto Call(Arguments&&... arguments) const {
        const auto entry = reinterpret_cast<typename DdiEntry<index>::Pointer>(Entry(index));
        return CallDriver(entry, std::forward<Arguments>(arguments)...);
    }

private:
    PFN Entry(ULONG index) const;

    DRVENABLEDATA data_{};
    std::array<PFN, INDEX_LAST> entries_{};
    bool enabled_;
};

}  // namespace sim
