// Program requests: from a state key to the packets that make the vertex engine run that state. Results
// are NO_ERROR or an sp_error, and the words last until the next reset.
#pragma once

#include <span>

#include "vertex_engine/client.h"
#include "vertex_engine/state_key.h"

DWORD SP_GetPipeline(const SoftPipeClient& client, const StateKey& key, std::span<const ULONG>& program);

// A compiled vertex shader takes the place of the transform stage.
DWORD SP_GetPipelineEx(const SoftPipeClient& client, const StateKey& key, const MicrocodeRecord& shader,
                       std::span<const ULONG>& program);

// Forgets all programs but the resident ones; the engine must be idle. The result is for the engine, which
// may still hold some of the old code.
std::span<const ULONG> SP_ResetPipelines(const SoftPipeClient& client);
