#include "vertex_engine/client.h"

// TODO: client slots, the start-up program and the dataset.

DWORD SP_AttachClient(SoftPipeClient&, std::span<const ULONG>&) {
    return {};
}

DWORD SP_DetachClient(const SoftPipeClient&) {
    return {};
}

DWORD SP_LoadDataset(const SoftPipeClient&) {
    return {};
}
