/*
 * Maps events of the configuration tools through the graphics engine and keeps a record of each in
 * the PDEV's list. Registering maps the event, numbers the record and links it; the list then
 * takes over the record from the unique_ptr. Removal forgets the tracked event, unlinks the
 * record, deletes the mapping and frees the memory, in that order.
 */
#include "display_config/tool_events.h"

#include "core/mp_services.h"
#include "core/pdev.h"
#include "directdraw/private_command.h"
#include "platform/gdi_services.h"

namespace {

bool DeleteMapping(const ToolEventRecord& record) {
    return EngDeleteDriverObj(record.hDriverObject, TRUE, FALSE);
}

// Handles count up from 1 and skip any that is still in use after a wrap, so that a stale handle can name
// no other record for a long time.
ULONG NextHandle(ToolEvents& events) {
    for (;;) {
        // Handle 0 is passed over because RegisterToolEvent returns 0 for failure. After
        // 0xFFFFFFFF the counter wraps to 0, then tries 1, and goes on to 2 if record 1 still
        // exists.
        const ULONG ulHandle = ++events.ulLastHandle;
        const bool bTaken = ulHandle == 0 || events.records.Find([&](const ToolEventRecord& record) {
            return record.ulHandle == ulHandle;
        });
        if (!bTaken) return ulHandle;
    }
}

}  // namespace

ULONG RegisterToolEvent(PDEV& pdev, HANDLE hUserEvent) {
    std::unique_ptr<ToolEventRecord> pRecord{new (pdev.hDriver) ToolEventRecord{}};
    if (!pRecord) return 0;
    pRecord->hUserEvent = hUserEvent;
    pRecord->hDriverObject = EngMapEvent(pdev.hdev, hUserEvent, &pRecord->pEvent, EventMapCallback, nullptr);
    if (!pRecord->hDriverObject) return 0;
    if (!pRecord->pEvent) {
        // The unique_ptr frees the record but not the mapping, which has to be deleted by hand
        // here.
        DeleteMapping(*pRecord);
        return 0;
    }
    ToolEvents& events = pdev.toolEvents;
    pRecord->ulHandle = NextHandle(events);
    events.records.InsertBefore(nullptr, *pRecord);
    return pRecord.release()->ulHandle;
}

ToolEventRecord* FindToolEvent(const PDEV& pdev, ULONG ulHandle) {
    return pdev.toolEvents.records.Find(
        [&](const ToolEventRecord& record) { return record.ulHandle == ulHandle; });
}

bool RemoveToolEvent(PDEV& pdev, ULONG ulHandle) {
    ToolEvents& events = pdev.toolEvents;
    ToolEventRecord* const pRecord = FindToolEvent(pdev, ulHandle);
    if (!pRecord) return false;
    ForgetTrackedEvent(pdev, *pRecord);
    events.records.Remove(*pRecord);
    // Frees the record after the return value has been computed, so DeleteMapping can still read
    // it. The record goes even when the engine answers false.
    const std::unique_ptr<ToolEventRecord> pFreed{pRecord};
    return DeleteMapping(*pRecord);
}

void FreeToolEvents(PDEV& pdev) {
    ToolEvents& events = pdev.toolEvents;
    for (ToolEventRecord& record : events.records) {
        ForgetTrackedEvent(pdev, record);
        events.records.Remove(record);
        DeleteMapping(record);
        delete &record;
    }
}
