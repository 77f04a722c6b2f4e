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

// The group's first record that is done, or null. Never waits.
StatusRecord* FindFreeStatusRecord(const AdapterShared& shared, StatusGroup group);

// Waits until the ring's next record is done.
StatusRecord& NextStatusRecordRing(AdapterShared& shared);
