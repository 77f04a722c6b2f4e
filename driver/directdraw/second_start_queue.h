// Points the second CRTC at a new picture without tearing it: either behind the commands that draw the
// picture, or at once outside the lines where the controller takes its start up. Both leave the request in
// the shared block too, for the miniport's interrupt service.
#pragma once

#include "directdraw/scan_start.h"

// The register mask may also restrict the write to one field (second_start::kEarlyFieldOnly,
// kLateFieldOnly). Nothing happens without DirectDraw's stream or a free request record.
void QueueSecondCrtcStart(PDEV& pdev, const SecondCrtcStart& start);

// Waits while the second CRTC is near the middle of its picture, where a field may end.
void WriteSecondCrtcStartSynced(PDEV& pdev, const SecondCrtcStart& start);
