// How DirectDraw takes the drawing engine over from its other users.
#pragma once

#include "platform/ddraw.h"

struct PDEV;

// Before any command is written or video memory is touched. Costs nothing while DirectDraw is the owner.
void DdAcquireEngine(PDEV& pdev);

// The same for a caller that can only draw through DirectDraw's command stream. False when there is none.
[[nodiscard]] bool DdAcquireStream(PDEV& pdev);

// DDERR_WASSTILLDRAWING while the engine is at work. Never waits for it.
HRESULT CheckEngineStatus(PDEV& pdev);
