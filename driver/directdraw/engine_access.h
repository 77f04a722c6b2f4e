// How DirectDraw takes the drawing engine over from its other users.
#pragma once

struct PDEV;

// Before any command is written or video memory is touched. Costs nothing while DirectDraw is the owner.
void DdAcquireEngine(PDEV& pdev);
