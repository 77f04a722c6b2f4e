// The pipeline builder's registry values, in the section "SoftPipe" of the driver's key.
#pragma once

#include <optional>
#include <span>

#include "platform/types.h"

enum class PipelineOption : ULONG {
    ClassName,
    Status,
    Optimizer,
    Dataset,
    Agp,
    PostMortem,
    Verbose,
    InstanceCount,  // of the instances in the system that have clients
};

// The builder reads and writes its options through this miniport.
void SP_SetRegistryHandle(HANDLE hDriver);

std::optional<ULONG> SP_ReadOption(PipelineOption option);
ULONG SP_ReadOptionOrDefault(PipelineOption option);

// The default stands in for a text that cannot be read. The result is always terminated.
void SP_ReadTextOption(PipelineOption option, std::span<char> text);

bool SP_WriteOption(PipelineOption option, ULONG ulValue);

// Writes the default, a text with its terminating zero. Asked to spare what the repair of the options
// leaves alone, it writes nothing for the instance count and succeeds.
bool SP_WriteDefaultOption(PipelineOption option, bool bSpareInRepair);

// Writes the default.
bool SP_ResetOption(PipelineOption option);

// Puts back values that are missing. False when the registry does not take them.
bool SP_CheckOptions();

// Whether the programs may take a large share of AGP memory.
bool SP_QueryAGP();
