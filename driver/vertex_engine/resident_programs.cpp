#include "vertex_engine/resident_programs.h"

#include <algorithm>

#include "core/align.h"
#include "vertex_engine/microcode.h"

namespace {

constexpr ULONG kTailWords = 2;

// Each unit of the trampoline branches to the next one, so that running it fetches a whole page.
constexpr ULONG kTrampolineHopWords = 1016;
constexpr VeWord kHop = ve::Branch(ve::SignTest::NotNegative, ve::kZero, kUnitWords - 1);
constexpr VeWord kTrampolineEnd[] = {ve::kStopWord, ve::kLibraryNop, ve::kBlockEnd};

ULONG AddressOfWord(ULONG ulProgram, ULONG iWord) {
    return ulProgram + iWord * sizeof(VeWord);
}

ULONG AddressOfLabel(const MicrocodeRecord& program, ULONG ulProgram, USHORT usLabel) {
    const MicrocodeLabel* const pLabel = SP_FindLabel(SP_RecordLabels(program), usLabel);
    return pLabel ? AddressOfWord(ulProgram, pLabel->wWord) : kNoEntry;
}

// The filler follows the code at least once, and up to the end of its unit.
CodePlacement PlaceProgram(ProgramHeap& heap, const MicrocodeRecord& program, VeWord filler) {
    if (program.wKind != RecordKind::Resident) return {};

    const ULONG cWords = AlignUp(program.wCodeDwords + 1, kUnitWords);
    const CodePlacement placement = SP_PlaceCode(heap, cWords, RecordKind::Resident);
    if (placement) {
        std::fill(std::copy_n(program.pCode, program.wCodeDwords, placement.pCode), placement.pCode + cWords,
                  filler);
    }
    return placement;
}

bool PlaceEntryProgram(ProgramHeap& heap, ResidentAddresses& resident) {
    const MicrocodeRecord& program = ResidentEntryProgram();
    if (program.wLabelCount == 0 || program.wLabelCount > kServices) return false;
    const CodePlacement placement = PlaceProgram(heap, program, ve::kBlockEnd);
    resident.ulEntry = AddressOfWord(placement.ulBusAddress, SP_RecordLabels(program).front().wWord);
    resident.ulEntryTail = AddressOfWord(resident.ulEntry, program.wCodeDwords - kTailWords);
    return bool{placement};
}

bool PlaceServiceProgram(ProgramHeap& heap, ResidentAddresses& resident) {
    const MicrocodeRecord& program = ResidentServiceProgram();
    if (program.wLabelCount > kServices) return false;
    const CodePlacement placement = PlaceProgram(heap, program, ve::kLibraryNop);
    for (ULONG i = 0; i < kServices; ++i) {
        resident.aulService[i] = AddressOfLabel(program, placement.ulBusAddress, label::kFirstService + i);
    }
    return bool{placement};
}

bool PlaceTrampoline(ProgramHeap& heap) {
    const CodePlacement placement =
        SP_PlaceCode(heap, kTrampolineHopWords + std::size(kTrampolineEnd), RecordKind::Resident);
    if (!placement) return false;

    for (ULONG i = 0; i < kTrampolineHopWords; ++i) {
        placement.pCode[i] = i % kUnitWords == 0 ? kHop : ve::kLibraryNop;
    }
    std::ranges::copy(kTrampolineEnd, placement.pCode + kTrampolineHopWords);
    return true;
}

bool PlaceStageProgram(ProgramHeap& heap, ResidentAddresses& resident) {
    const CodePlacement placement = PlaceProgram(heap, ResidentStageProgram(), ve::kBlockEnd);
    resident.dwStageProgramAddr = placement.ulBusAddress;
    return bool{placement};
}

}  // namespace

bool SP_PlaceResidentPrograms(ProgramHeap& heap, ResidentAddresses& resident) {
    return PlaceEntryProgram(heap, resident) && PlaceServiceProgram(heap, resident) &&
           PlaceTrampoline(heap) && PlaceStageProgram(heap, resident);
}

ULONG ResidentStageEntry(const ResidentAddresses& resident, USHORT usLabel) {
    return AddressOfLabel(ResidentStageProgram(), resident.dwStageProgramAddr, usLabel);
}
