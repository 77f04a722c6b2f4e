// A Direct3D context's attachment to the pipeline builder. Results are NO_ERROR or an sp_error.
#pragma once

#include <span>

#include "vertex_engine/microcode.h"
#include "vertex_engine/results.h"

struct SoftPipeGlobal;

constexpr DWORD kSoftPipeMagic = 0x2D4822;

struct SoftPipeClient {
    DWORD dwMagic;  // while attached
    DWORD dwSlot;
    SoftPipeGlobal* pInstance;
    const RecordTable* pRecordTable;
    void* pProgramBase;
};

// The instance's first client is handed words that start the vertex engine up, for it to send. A client
// that leaves is handed the words to send as it goes, which this builder never needs.
DWORD SP_AttachClient(SoftPipeClient& client, std::span<const ULONG>& startupProgram);
DWORD SP_DetachClient(const SoftPipeClient& client, std::span<const ULONG>& shutdownProgram);

// Fills the caches from the file at the path, or else from the one that the option "Dataset" names.
DWORD SP_LoadDataset(const SoftPipeClient& client, const char* pszPath = nullptr);

// The same from the file's contents, which it changes. What was stored before a failure stays.
DWORD SP_LoadDatasetImage(const SoftPipeClient& client, std::span<ULONG> image);
