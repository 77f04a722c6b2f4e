// Hands out the memory from which the vertex engine fetches its programs. Nothing is freed singly: a
// reset takes back all but the resident programs.
#pragma once

#include <array>

#include "platform/types.h"
#include "vertex_engine/microcode_format.h"

// Whole pages from which the vertex engine can fetch.
struct ProgramMemory {
    void* pvMemory;
    ULONG ulBusAddress;
    ULONG cjSize;
};

struct CodePlacement {
    VeWord* pCode;
    ULONG ulBusAddress;

    explicit operator bool() const { return pCode != nullptr; }
};

// Every program starts on a unit, the line of the engine's fetch.
constexpr ULONG kProgramUnit = 32;
constexpr ULONG kUnitWords = kProgramUnit / sizeof(VeWord);

// Each page is cut into a lane for each stage, so that the stages of one draw lie at different offsets
// within their pages. This is the number of free units in each lane.
constexpr ULONG kLanes = 3;
using PageLanes = std::array<BYTE, kLanes>;

struct ProgramHeap {
    ProgramMemory memory;
    ULONG cjResident;

    // Without lanes, programs simply follow one another.
    ULONG cjUsed;

    PageLanes* pPageLanes;  // null without lanes
    ULONG dwLanePages;
    BYTE aiLaneStart[kLanes];  // in units from the start of a page; a lane may run on into the next page
};

// The last page only takes what runs over from the one before.
constexpr ULONG LanePagesOf(const ProgramMemory& memory) {
    return memory.cjSize / kPageSize - 1;
}

// `pPageLanes` is null, or has room for LanePagesOf(memory). The resident programs are placed first.
void InitProgramHeap(ProgramHeap& heap, const ProgramMemory& memory, PageLanes* pPageLanes);
void ResetProgramHeap(ProgramHeap& heap);

// Empty when there is no room.
CodePlacement SP_PlaceCode(ProgramHeap& heap, ULONG cWords, RecordKind kind);
