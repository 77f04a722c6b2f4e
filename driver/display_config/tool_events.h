// The events that configuration tools hand to a PDEV through the private request, to be woken by. The
// PDEV keeps the records that it handed out, so that a tool can take back only records of its own, and
// none of them outlives the PDEV.
#pragma once

#include "core/intrusive_list.h"
#include "display_config/mp_alloc.h"
#include "platform/gdi.h"

struct PDEV;

struct ToolEventRecord : MpObject {
    ListLink<ToolEventRecord> link;
    PEVENT pEvent;
    HDRVOBJ hDriverObject;
    HANDLE hUserEvent;
    ULONG ulHandle;  // what the tool knows the record by
};

// All zeros is an empty list.
struct ToolEvents {
    IntrusiveList<ToolEventRecord, &ToolEventRecord::link> records;
    ULONG ulLastHandle;
};

// The record's handle, or 0 when the event cannot be mapped or no memory is left.
ULONG RegisterToolEvent(PDEV& pdev, HANDLE hUserEvent);

// The graphics engine's verdict on deleting the event's mapping; false for a handle that the PDEV never
// handed out, or took back already.
bool RemoveToolEvent(PDEV& pdev, ULONG ulHandle);

// The PDEV's record of that handle, or null.
ToolEventRecord* FindToolEvent(const PDEV& pdev, ULONG ulHandle);

// At the end of the PDEV: every mapping is deleted and every record freed.
void FreeToolEvents(PDEV& pdev);
