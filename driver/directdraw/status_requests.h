// Requests that the miniport carries out when the chip gets to their place among the commands. All but
// PostMiniportValue need a bus-master channel.
#pragma once

#include "core/pdev.h"

// For a record that is done, and has its values.
void SendStatusRequest(PDEV& pdev, StatusRecord& record, StatusRequest request);

// Spins on one of the group searches until it finds a record.
StatusRecord& WaitForFreeStatusRecord(PDEV& pdev, StatusRecord* (*pfnFind)(const AdapterShared&));

// `ulStart` is in the first CRTC's units.
void QueueFlipRequest(PDEV& pdev, ULONG ulStart, bool bImmediate);
void QueueSecondFlipRequest(PDEV& pdev, ULONG cjStart);

// What is queued after this runs only when the pending flip has taken effect.
void QueueFlipWait(PDEV& pdev);

// Hands a client's value to the miniport once everything before it is drawn.
void PostMiniportValue(PDEV& pdev, ULONG ulValue);
