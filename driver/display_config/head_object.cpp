#include "display_config/head_object.h"

#include "core/mp_services.h"
#include "core/pdev.h"
#include "platform/gdi_services.h"

namespace {

bool UnmapEvent(const NotifyEventRecord& record) {
    return EngDeleteDriverObj(record.hDriverObject, TRUE, FALSE);
}

bool MapEvent(const PDEV& pdev, NotifyEventRecord& record) {
    record.hDriverObject =
        EngMapEvent(pdev.hdev, record.hUserEvent, &record.pEvent, EventMapCallback, nullptr);
    if (!record.hDriverObject) return false;
    if (!record.pEvent) UnmapEvent(record);
    return record.pEvent != nullptr;
}

}  // namespace

bool HeadObject::RegisterNotifyEvent(const CallerWords& words, HANDLE hUserEvent, FLONG flMask,
                                     HANDLE hDriver) {
    flMask &= notify::kAll;
    if (NotifyEventRecord* pKnown = Find(hUserEvent)) {
        pKnown->flMask |= flMask;
        return true;
    }

    std::unique_ptr<NotifyEventRecord> pRecord{new (hDriver) NotifyEventRecord{}};
    if (!pRecord) return false;
    pRecord->hUserEvent = hUserEvent;
    pRecord->words = words;
    pRecord->flMask = flMask;
    if (!ppdev_ || !MapEvent(*ppdev_, *pRecord)) return false;
    events_.Append(std::move(pRecord));
    return true;
}

bool HeadObject::UnregisterNotifyEvent(HANDLE hUserEvent, FLONG flMask) {
    NotifyEventRecord* pRecord = Find(hUserEvent);
    if (!pRecord) return false;
    pRecord->flMask &= ~flMask;
    if (pRecord->flMask == 0 && UnmapEvent(*pRecord)) events_.Remove(*pRecord);
    return true;
}

void HeadObject::SignalNotifyEvents(FLONG flMask) const {
    for (const NotifyEventRecord& record : events_) {
        if (record.flMask & flMask) EngSetEvent(record.pEvent);
    }
}

NotifyEventRecord* HeadObject::Find(HANDLE hUserEvent) const {
    return events_.Find([&](const NotifyEventRecord& record) { return record.hUserEvent == hUserEvent; });
}
