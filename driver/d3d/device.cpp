#include "d3d/device.h"

#include <utility>

#include "d3d/anti_alias.h"
#include "d3d/context.h"

namespace {

void MoveContextToDevice(D3DContext& ctx, PDEV& pdevNew) {
    --ctx.pPDev->d3d.cContexts;
    ++pdevNew.d3d.cContexts;
    ctx.pPDev = &pdevNew;
}

}  // namespace

void D3DResetPdev(PDEV& pdevOld, PDEV& pdevNew) {
    HandleTableForEach(ContextTable(), [&](D3DContext& ctx) {
        if (ctx.pPDev == &pdevOld) MoveContextToDevice(ctx, pdevNew);
    });
    // The buffer lies in the old mode's video memory, and the surfaces that it stands in for are gone with
    // it.
    SetupAntiAliasBuffer(pdevOld, nullptr, nullptr);
    std::swap(pdevNew.d3d.pSurfaceMap, pdevOld.d3d.pSurfaceMap);
    pdevNew.d3d.pfnParseUnknownCommand = pdevOld.d3d.pfnParseUnknownCommand;
}
