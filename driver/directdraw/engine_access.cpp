#include "directdraw/engine_access.h"

#include "core/engine_owner.h"

// TODO: hand over through DirectDraw's command stream, when there is one.
void DdAcquireEngine(PDEV& pdev) {
    SwitchEngineOwner(pdev, EngineOwner::DirectDrawRegisters);
}
