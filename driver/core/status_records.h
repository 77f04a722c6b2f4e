// The page of status records, through which a trap in the DMA channel asks the miniport to act at that
// point of the command stream. Each kind of request has its own group of records.
#pragma once

#include <span>

#include "core/adapter_shared.h"

// Lays the groups out and marks every record done. False when the miniport has provided no page.
bool InitStatusRecords(AdapterShared& shared);

std::span<StatusRecord> StatusRecords(const AdapterShared& shared, StatusGroup group);

// The two flip records alternate. Waits until one of them is done.
StatusRecord& AcquireStatusRecordA(AdapterShared& shared);

// The first record of its group that is done, or null. They never wait: the caller skips its request.
StatusRecord* FindFreeStatusRecordB(const AdapterShared& shared);  // second-CRTC starts
StatusRecord* FindFreeStatusRecordC(const AdapterShared& shared);  // waits for the pending flip
StatusRecord* FindFreeStatusRecordD(const AdapterShared& shared);  // overlay flips

// Waits until the ring's next record is done.
StatusRecord& NextStatusRecordRing(AdapterShared& shared);
