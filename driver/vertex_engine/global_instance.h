// The pipeline builder's one instance for the whole driver, and the memory that holds the programs it builds.
#pragma once

#include "platform/types.h"

struct PipelineClient;

// Memory from which the vertex engine can fetch.
struct ProgramMemory {
    void* pvMemory;
    ULONG ulBusAddress;
    ULONG cjSize;
};

enum class PipelineOption : ULONG { InstanceCount = 7 };

// The builder reads and writes its options through this miniport.
void SP_SetRegistryHandle(HANDLE hDriver);
void SP_ResetOption(PipelineOption option);

// Whether the programs may take a large share of AGP memory.
bool SP_QueryAGP();

// The result is NO_ERROR, and the memory is the instance's from then on, or an error code.
DWORD SP_CreateGlobal(const ProgramMemory& memory);

// Null while there is no instance.
PipelineClient* SP_OpenGlobal();
void SP_CloseGlobal(PipelineClient& client);

// When the driver is unloaded.
void SP_FreeGlobal();
