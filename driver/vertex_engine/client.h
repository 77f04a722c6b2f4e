// A Direct3D context's attachment to the pipeline builder. Results are NO_ERROR or an error code.
#pragma once

#include <span>

#include "platform/types.h"

struct RecordTable;
struct SoftPipeGlobal;

constexpr DWORD kSoftPipeMagic = 0x2D4822;

struct SoftPipeClient {
    DWORD dwMagic;  // while attached
    DWORD dwSlot;
    SoftPipeGlobal* pInstance;
    RecordTable* pRecordTable;
    void* pProgramBase;
};

// The instance's first client is handed words that start the vertex engine up, for it to send.
DWORD SP_AttachClient(SoftPipeClient& client, std::span<const ULONG>& startupProgram);
DWORD SP_DetachClient(const SoftPipeClient& client);

DWORD SP_LoadDataset(const SoftPipeClient& client);
