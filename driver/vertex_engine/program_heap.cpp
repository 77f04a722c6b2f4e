/*
 * Places code either in lanes that repeat from page to page or, without lanes, one program after
 * another. In lanes, a request takes the first page with room, and its size decides whether it
 * stays in its lane, runs on through the following ones or claims whole pages. The lanes begin
 * where the resident code ends, so they are laid out anew whenever that end moves, which also
 * forgets what was placed in them.
 */
#include "vertex_engine/program_heap.h"

#include <algorithm>
#include <optional>
#include <span>

#include "core/align.h"

namespace {

constexpr ULONG kPageUnits = kPageSize / kProgramUnit;

enum Lane : ULONG { kTransformLane, kColourLane, kClipLane };
// In units and in the order of Lane. They fill a page exactly, so the lanes join without gaps from
// one page to the next.
constexpr PageLanes kLaneCapacity = {53, 45, 30};
static_assert(kLaneCapacity[0] + kLaneCapacity[1] + kLaneCapacity[2] == kPageUnits);

struct LanePlace {
    ULONG iPage;
    ULONG iLane;
};

// Merged stages and whole pipelines share the transform lane.
constexpr Lane LaneOf(RecordKind kind) {
    if (kind == RecordKind::ColourStage) return kColourLane;
    return kind == RecordKind::ClipStage ? kClipLane : kTransformLane;
}

ULONG FirstUnit(const ProgramHeap& heap, LanePlace place) {
    return place.iPage * kPageUnits + heap.aiLaneStart[place.iLane];
}

// The lane that begins where this one ends.
LanePlace Following(const ProgramHeap& heap, LanePlace place) {
    // With 100 resident units, the transform lane of page 0 covers units 100 to 152. Its end, 153,
    // lies in page 1, where the colour lane starts at unit 25.
    const ULONG iEnd = FirstUnit(heap, place) + kLaneCapacity[place.iLane];
    return {iEnd / kPageUnits, (place.iLane + 1) % kLanes};
}

BYTE& FreeUnits(const ProgramHeap& heap, LanePlace place) {
    return heap.pPageLanes[place.iPage][place.iLane];
}

void SetUpLanes(ProgramHeap& heap) {
    const ULONG cResidentUnits = heap.cjResident / kProgramUnit;
    for (ULONG iLane = 0, iStart = cResidentUnits; iLane < kLanes; iStart += kLaneCapacity[iLane++]) {
        heap.aiLaneStart[iLane] = iStart % kPageUnits;
        for (LanePlace place{0, iLane}; place.iPage < heap.dwLanePages; ++place.iPage) {
            // A lane that starts below the resident end is given no free units. With 100 resident
            // units that holds for the colour and clip lanes of page 0, at 25 and 70.
            FreeUnits(heap, place) = FirstUnit(heap, place) < cResidentUnits ? 0 : kLaneCapacity[iLane];
        }
    }
}

// Each of the three ways to take units from a page on gives the first unit taken.
std::optional<ULONG> TakeWithinLane(ProgramHeap& heap, LanePlace place, ULONG cUnits) {
    BYTE& cFree = FreeUnits(heap, place);
    if (cFree < cUnits) return std::nullopt;

    // Units are taken from the front, so the free ones are at the lane's end. With 40 of 53 free,
    // a request for 10 starts 13 units into the lane and leaves 30.
    const ULONG iUnit = FirstUnit(heap, place) + kLaneCapacity[place.iLane] - cFree;
    cFree -= cUnits;
    return iUnit;
}

// Sixty units from a transform lane take all its 53 and the first 7 of the colour lane, whose
// other 38 stay usable. All lanes are checked before one is changed, so a failure takes nothing.
std::optional<ULONG> TakeFollowingLanes(ProgramHeap& heap, LanePlace first, ULONG cUnits) {
    const ULONG iFirstUnit = FirstUnit(heap, first);
    const ULONG iEnd = iFirstUnit + cUnits;
    for (LanePlace place = first; FirstUnit(heap, place) < iEnd; place = Following(heap, place)) {
        const bool bUntouched =
            place.iPage < heap.dwLanePages && FreeUnits(heap, place) == kLaneCapacity[place.iLane];
        if (!bUntouched) return std::nullopt;
    }
    for (LanePlace place = first; FirstUnit(heap, place) < iEnd; place = Following(heap, place)) {
        FreeUnits(heap, place) -= std::min<ULONG>(iEnd - FirstUnit(heap, place), kLaneCapacity[place.iLane]);
    }
    return iFirstUnit;
}

std::optional<ULONG> TakeWholePages(ProgramHeap& heap, LanePlace first, ULONG cUnits) {
    // The offset of the lane counts too: 200 units from unit 100 touch three pages. These are then
    // marked full, including lanes the code does not reach.
    const ULONG cPages = DivideRoundingUp(heap.aiLaneStart[first.iLane] + cUnits, kPageUnits);
    if (first.iPage + cPages >= heap.dwLanePages) return std::nullopt;

    const std::span pages{heap.pPageLanes + first.iPage, cPages};
    if (!std::ranges::all_of(pages, [](const PageLanes& page) { return page == kLaneCapacity; })) {
        return std::nullopt;
    }
    std::ranges::fill(pages, PageLanes{});
    return FirstUnit(heap, first);
}

CodePlacement PlacementAt(const ProgramHeap& heap, ULONG ulOffset) {
    return {static_cast<VeWord*>(heap.memory.pvMemory) + ulOffset / sizeof(VeWord),
            heap.memory.ulBusAddress + ulOffset};
}

CodePlacement PlaceInLanes(ProgramHeap& heap, ULONG cUnits, Lane lane) {
    const auto take = cUnits <= kLaneCapacity[lane] ? TakeWithinLane
                      : cUnits <= kPageUnits        ? TakeFollowingLanes
                                                    : TakeWholePages;
    for (LanePlace place{0, lane}; place.iPage < heap.dwLanePages; ++place.iPage) {
        if (const auto iUnit = take(heap, place, cUnits)) return PlacementAt(heap, *iUnit * kProgramUnit);
    }
    return {};
}

CodePlacement PlaceInOrder(ProgramHeap& heap, ULONG cUnits) {
    const ULONG ulOffset = heap.cjUsed;
    // Dividing the room, where multiplying the request could overflow, also ignores a rest smaller
    // than a unit.
    if (cUnits > (heap.memory.cjSize - ulOffset) / kProgramUnit) return {};
    heap.cjUsed += cUnits * kProgramUnit;
    return PlacementAt(heap, ulOffset);
}

}  // namespace

void InitProgramHeap(ProgramHeap& heap, const ProgramMemory& memory, PageLanes* pPageLanes) {
    // Clearing sets the resident size to 0, so the reset below starts from an empty heap.
    heap = {};
    heap.memory = memory;
    heap.pPageLanes = pPageLanes;
    heap.dwLanePages = pPageLanes ? LanePagesOf(memory) : 0;
    ResetProgramHeap(heap);
}

void ResetProgramHeap(ProgramHeap& heap) {
    heap.cjUsed = heap.cjResident;
    SetUpLanes(heap);
}

CodePlacement SP_PlaceCode(ProgramHeap& heap, ULONG cWords, RecordKind kind) {
    const ULONG cUnits = DivideRoundingUp(cWords, kUnitWords);
    if (kind != RecordKind::Resident) {
        return heap.pPageLanes ? PlaceInLanes(heap, cUnits, LaneOf(kind)) : PlaceInOrder(heap, cUnits);
    }

    // Resident code goes in order even when there are lanes. It must precede other code, whose
    // claims on the lanes the new setup would forget.
    const CodePlacement placement = PlaceInOrder(heap, cUnits);
    heap.cjResident = heap.cjUsed;
    SetUpLanes(heap);
    return placement;
}
