/*
 * Hands the graphics engine the table of the driver's entry points and manages what exists once
 * per loaded driver. DrvEnableDriver fills in the table and creates the semaphore, without which
 * loading fails. DrvDisableDriver releases the Direct3D contexts' table, the OpenGL clients and
 * the pipeline builder, and the semaphore last.
 */
#include "core/driver.h"

#include <iterator>

#include "core/engine_setup.h"
#include "core/opengl_client.h"
#include "d3d/device.h"
#include "platform/ddi.h"
#include "platform/gdi_services.h"

namespace {

// Pairs a function with the INDEX_ constant of the same name; the cast is needed because the
// signatures differ.
#define DDI_ENTRY(Function) \
    { INDEX_##Function, reinterpret_cast<PFN>(Function) }

const DRVFN kDdiTable[] = {
    DDI_ENTRY(DrvDisableDriver),
    DDI_ENTRY(DrvEnablePDEV),
    DDI_ENTRY(DrvCompletePDEV),
    DDI_ENTRY(DrvDisablePDEV),
    DDI_ENTRY(DrvEnableSurface),
    DDI_ENTRY(DrvDisableSurface),
    DDI_ENTRY(DrvAssertMode),
    DDI_ENTRY(DrvMovePointer),
    DDI_ENTRY(DrvSetPointerShape),
    DDI_ENTRY(DrvDitherColor),
    DDI_ENTRY(DrvSetPalette),
    DDI_ENTRY(DrvTextOut),
    DDI_ENTRY(DrvGetModes),
    DDI_ENTRY(DrvStrokePath),
    DDI_ENTRY(DrvRealizeBrush),
    DDI_ENTRY(DrvCreateDeviceBitmap),
    DDI_ENTRY(DrvDeleteDeviceBitmap),
    DDI_ENTRY(DrvDestroyFont),
    DDI_ENTRY(DrvEscape),
    DDI_ENTRY(DrvCopyBits),
    DDI_ENTRY(DrvBitBlt),
    DDI_ENTRY(DrvTransparentBlt),
    DDI_ENTRY(DrvGradientFill),
    DDI_ENTRY(DrvLineTo),
    DDI_ENTRY(DrvGetDirectDrawInfo),
    DDI_ENTRY(DrvEnableDirectDraw),
    DDI_ENTRY(DrvDisableDirectDraw),
    DDI_ENTRY(DrvDeriveSurface),
    DDI_ENTRY(DrvResetPDEV),
    DDI_ENTRY(DrvIcmSetDeviceGammaRamp),
    DDI_ENTRY(DrvNotify),
    DDI_ENTRY(DrvSynchronizeSurface),
    DDI_ENTRY(DrvAlphaBlend),
    DDI_ENTRY(DrvDescribePixelFormat),
    DDI_ENTRY(DrvSetPixelFormat),
    DDI_ENTRY(DrvSwapBuffers),
};

HSEMAPHORE g_hsemDriver;

}  // namespace

// Null before DrvEnableDriver and again after DrvDisableDriver.
HSEMAPHORE DriverSemaphore() {
    return g_hsemDriver;
}

BOOL APIENTRY DrvEnableDriver(ULONG, ULONG cj, DRVENABLEDATA* pded) {
    // An older graphics engine has room for fewer of the fields.
    if (cj >= offsetof(DRVENABLEDATA, c)) pded->iDriverVersion = DDI_DRIVER_VERSION_NT5;
    // The offset of the next field shows that the one being written fits: c is stored only if the
    // buffer reaches up to pdrvfn.
    if (cj >= offsetof(DRVENABLEDATA, pdrvfn)) pded->c = std::size(kDdiTable);
    if (cj >= sizeof(DRVENABLEDATA)) pded->pdrvfn = kDdiTable;

    g_hsemDriver = EngCreateSemaphore();
    return g_hsemDriver != nullptr;
}

void APIENTRY DrvDisableDriver() {
    FreeContextTable();
    FreeOpenGlClients();
    FreePipelineBuilder();
    if (g_hsemDriver) EngDeleteSemaphore(g_hsemDriver);
    g_hsemDriver = nullptr;
}
