/*
 * Looks up the address of an engine service by its name, in a table built on the first call and
 * kept for the rest of the run. The entries come from the SERVICE macro, which takes name and
 * address from the same identifier, so the two cannot drift apart. A new service can be found only
 * once it has a line in the table.
 */
#include "sim/engine/exports.h"

#include <map>

#include "platform/ddraw_objects.h"
#include "platform/gdi_services.h"

namespace sim {

void* FindService(std::string_view name) {
// SERVICE(EngBitBlt) becomes the pair of "EngBitBlt" and the routine's address. The parentheses
// around the routine keep the operand of & whole.
#define SERVICE(routine) \
    { #routine, reinterpret_cast < void*>(&(routine)) }
    // The keys are views of string literals, which last as long as the program, so no text needs
    // to be copied.
    static const std::map<std::string_view, void*> services = {
        SERVICE(BRUSHOBJ_pvAllocRbrush),
        SERVICE(BRUSHOBJ_pvGetRbrush),
        SERVICE(CLIPOBJ_bEnum),
        SERVICE(CLIPOBJ_cEnumStart),
        SERVICE(EngAcquireSemaphore),
        SERVICE(EngAllocMem),
        SERVICE(EngAlphaBlend),
        SERVICE(EngAssociateSurface),
        SERVICE(EngBitBlt),
        SERVICE(EngCopyBits),
        SERVICE(EngCreateBitmap),
        SERVICE(EngCreateClip),
        SERVICE(EngCreateDeviceBitmap),
        SERVICE(EngCreateDeviceSurface),
        SERVICE(EngCreatePalette),
        SERVICE(EngCreateSemaphore),
        SERVICE(EngCreateWnd),
        SERVICE(EngDeleteClip),
        SERVICE(EngDeleteDriverObj),
        SERVICE(EngDeletePalette),
        SERVICE(EngDeleteSemaphore),
        SERVICE(EngDeleteSurface),
        SERVICE(EngDeviceIoControl),
        SERVICE(EngFreeMem),
        SERVICE(EngGradientFill),
        SERVICE(EngLineTo),
        SERVICE(EngLockSurface),
        SERVICE(EngMapEvent),
        SERVICE(EngModifySurface),
        SERVICE(EngQueryPerformanceCounter),
        SERVICE(EngQueryPerformanceFrequency),
        SERVICE(EngQuerySystemAttribute),
        SERVICE(EngReleaseSemaphore),
        SERVICE(EngRestoreFloatingPointState),
        SERVICE(EngSaveFloatingPointState),
        SERVICE(EngSecureMem),
        SERVICE(EngSetEvent),
        SERVICE(EngStrokePath),
        SERVICE(EngTextOut),
        SERVICE(EngTransparentBlt),
        SERVICE(EngUnlockSurface),
        SERVICE(EngUnsecureMem),
        SERVICE(HeapVidMemAllocAligned),
        SERVICE(PALOBJ_cGetColors),
        SERVICE(PATHOBJ_bEnum),
        SERVICE(PATHOBJ_bEnumClipLines),
        SERVICE(PATHOBJ_vEnumStart),
        SERVICE(PATHOBJ_vEnumStartClipLines),
        SERVICE(PATHOBJ_vGetBounds),
        SERVICE(STROBJ_bEnum),
        SERVICE(STROBJ_vEnumStart),
        SERVICE(VidMemFree),
        SERVICE(WNDOBJ_vSetConsumer),
        SERVICE(XLATEOBJ_piVector),
    };
#undef SERVICE
    // The match is exact and minds the case: "EngBitBlt" is found, "engbitblt" is not.
    const auto found = services.find(name);
    return found == services.end() ? nullptr : found->second;
}

}  // namespace sim
