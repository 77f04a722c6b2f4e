/*
 * Divides one page of status records into groups and finds records in them that are free for
 * reuse. InitStatusRecords has to succeed first, as the other functions rely on the group pointers
 * that it stores. Flips and ring buffers take their records in turn and may spin; the remaining
 * lookups return null at once when no record is done.
 */
#include "core/status_records.h"

#include <algorithm>

namespace {

constexpr ULONG kGroupRecords[kStatusGroups] = {
    kFlipRecordCount,    kSecondCrtcRecordCount, kFlipWaitRecordCount,
    kOverlayRecordCount, kRingRecordCount,       kStatusRecordCount - kFirstBufferRecord,
};

constexpr ULONG IndexOf(StatusGroup group) {
    return static_cast<ULONG>(group);
}

// Moves the turn on without looking whether the record is done; that is left to the caller.
StatusRecord& TakeInTurn(AdapterShared& shared, StatusGroup group) {
    const std::span<StatusRecord> records = StatusRecords(shared, group);
    ULONG& iNext = shared.statusPage.aiNext[IndexOf(group)];
    StatusRecord& record = records[iNext];
    iNext = (iNext + 1) % records.size();
    return record;
}

StatusRecord* FindFreeStatusRecord(const AdapterShared& shared, StatusGroup group) {
    const std::span<StatusRecord> records = StatusRecords(shared, group);
    const auto it = std::ranges::find_if(records, &StatusRecord::IsDone);
    return it == records.end() ? nullptr : &*it;
}

}  // namespace

bool InitStatusRecords(AdapterShared& shared) {
    StatusPage& page = shared.statusPage;
    if (!page.pPage) return false;

    StatusRecord* pFirst = page.pPage;
    // The groups lie back to back, each starting where the one before it ends.
    for (ULONG iGroup = 0; iGroup < kStatusGroups; ++iGroup) {
        page.apFirst[iGroup] = pFirst;
        page.acRecords[iGroup] = kGroupRecords[iGroup];
        page.aiNext[iGroup] = 0;
        pFirst += kGroupRecords[iGroup];
    }
    // For this group the page holds a size in bytes. StatusRecords takes its count from
    // kGroupRecords and is not affected.
    page.acRecords[IndexOf(StatusGroup::Buffers)] = kBufferRecordBytes;

    // Starting out as done lets the first callers through without a wait.
    for (StatusRecord& record : std::span{page.pPage, kStatusRecordCount}) record.MarkDone();
    return true;
}

std::span<StatusRecord> StatusRecords(const AdapterShared& shared, StatusGroup group) {
    return {shared.statusPage.apFirst[IndexOf(group)], kGroupRecords[IndexOf(group)]};
}

StatusRecord& AcquireStatusRecordA(AdapterShared& shared) {
    StatusRecord& record = TakeInTurn(shared, StatusGroup::Flips);
    // Any finished flip record ends the wait, not just the one whose turn it is.
    SpinUntil([&] { return FindFreeStatusRecord(shared, StatusGroup::Flips) != nullptr; });

    // The other record holds the later flip; once that is carried out, this one's is overtaken.
    record.MarkDone();
    return record;
}

StatusRecord* FindFreeStatusRecordB(const AdapterShared& shared) {
    return FindFreeStatusRecord(shared, StatusGroup::SecondCrtc);
}

StatusRecord* FindFreeStatusRecordC(const AdapterShared& shared) {
    return FindFreeStatusRecord(shared, StatusGroup::FlipStatus);
}

StatusRecord* FindFreeStatusRecordD(const AdapterShared& shared) {
    return FindFreeStatusRecord(shared, StatusGroup::Overlay);
}

StatusRecord& NextStatusRecordRing(AdapterShared& shared) {
    StatusRecord& record = TakeInTurn(shared, StatusGroup::Ring);
    // Here the wait is for this very record, so the ring's records are reused strictly in order.
    SpinUntil([&] { return record.IsDone(); });
    return record;
}
