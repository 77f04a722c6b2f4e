// The programs that stay at the start of the program memory for as long as the pipeline builder lives.
#pragma once

#include <array>

#include "vertex_engine/program_heap.h"

// In place of the address of an entry point that does not exist.
constexpr ULONG kNoEntry = 0xFFFFFFFF;

// The engine is told of such an entry point as address 0.
constexpr ULONG EntryForEngine(ULONG ulEntry) {
    return ulEntry == kNoEntry ? 0 : ulEntry;
}

constexpr ULONG kServices = label::kLastService - label::kFirstService + 1;

// Bus addresses.
struct ResidentAddresses {
    ULONG ulEntry;
    ULONG ulEntryTail;  // all that a primitive without new vertices runs
    std::array<ULONG, kServices> aulService;
    ULONG dwStageProgramAddr;
};

// False when one of them is damaged or does not fit.
bool SP_PlaceResidentPrograms(ProgramHeap& heap, ResidentAddresses& resident);

// kNoEntry for a label that the resident stage program lacks.
ULONG ResidentStageEntry(const ResidentAddresses& resident, USHORT usLabel);
