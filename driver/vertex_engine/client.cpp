/*
 * Attaches clients to the one instance that they share and detaches them again. Attaching claims
 * the first free slot and counts the client; detaching forgets the slot's references, frees the
 * slot and counts down. The first client in gets the start-up words, and the last one out lowers a
 * count of instances that lives in the pipeline options, outside this instance.
 */
#include "vertex_engine/client.h"

#include <algorithm>

#include "vertex_engine/caches.h"
#include "vertex_engine/global_instance.h"
#include "vertex_engine/instance_record.h"
#include "vertex_engine/setup_words.h"

namespace {

// The words for the instance's first client; none when the system's instances cannot be counted.
std::span<const ULONG> StartInstance(SoftPipeGlobal& instance) {
    // An unreadable count is reset and then taken as 0, so this instance stores 1 and its start-up
    // words are written as for the first. Only a failed reset gives up.
    const std::optional<ULONG> counted = SP_ReadOption(PipelineOption::InstanceCount);
    if (!counted && !SP_ResetOption(PipelineOption::InstanceCount)) return {};
    const ULONG cOtherInstances = counted.value_or(0);

    instance.bOptimizer = SP_ReadOptionOrDefault(PipelineOption::Optimizer) != 0;
    SP_WriteOption(PipelineOption::InstanceCount, cOtherInstances + 1);
    return {instance.aulStartupProgram,
            WriteStartupWords(instance.aulStartupProgram, instance.resident, cOtherInstances == 0)};
}

// A stored 2 becomes 1, while a stored 0 stays 0 instead of wrapping round.
bool StopInstance() {
    const std::optional<ULONG> cInstances = SP_ReadOption(PipelineOption::InstanceCount);
    if (!cInstances) return false;

    // Another board's surface may have reset the count in the meantime.
    SP_WriteOption(PipelineOption::InstanceCount, std::max<ULONG>(*cInstances, 1) - 1);
    return true;
}

}  // namespace

DWORD SP_AttachClient(SoftPipeClient& client, std::span<const ULONG>& startupProgram) {
    client = {};
    startupProgram = {};
    const SoftPipeClient* const pSelf = SP_OpenGlobal();
    if (!pSelf) return sp_error::kNothingToAttachTo;

    SoftPipeGlobal& instance = *pSelf->pInstance;
    instance.dwStatus |= sp_status::kAttaching;
    bool* const pbSlot = std::ranges::find(instance.abSlotTaken, false);
    if (pbSlot == std::end(instance.abSlotTaken)) return sp_error::kNoFreeSlot;

    // This comes before the slot is marked and the client counted, so a failed start leaves both
    // as they were.
    if (instance.dwClients == 0) {
        startupProgram = StartInstance(instance);
        if (startupProgram.empty()) return sp_error::kOptionsUnusable;
    }

    *pbSlot = true;
    // The copy overwrites the whole client, so its own slot and table have to be filled in
    // afterwards.
    client = *pSelf;
    client.dwSlot = pbSlot - instance.abSlotTaken;
    client.pRecordTable = &SP_IndexedTable();
    ++instance.dwClients;
    instance.dwStatus |= sp_status::kAttached;
    return NO_ERROR;
}

DWORD SP_DetachClient(const SoftPipeClient& client, std::span<const ULONG>& shutdownProgram) {
    shutdownProgram = {};
    if (!client.pInstance) return sp_error::kNoInstance;

    SoftPipeGlobal& instance = *client.pInstance;
    instance.dwStatus |= sp_status::kDetaching;
    if (instance.dwClients == 0) return sp_error::kNoClient;

    SP_ReleaseSlot(client);
    if (client.dwSlot == 0) return sp_error::kRefused;
    if (!instance.abSlotTaken[client.dwSlot]) return sp_error::kSlotNotAttached;

    instance.abSlotTaken[client.dwSlot] = false;
    if (--instance.dwClients != 0) return NO_ERROR;
    if (!StopInstance()) return sp_error::kCounterUnreadable;

    instance.dwStatus |= sp_status::kDetached;
    return NO_ERROR;
}
