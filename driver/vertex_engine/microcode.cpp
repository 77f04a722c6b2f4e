#include "vertex_engine/microcode.h"

#include <algorithm>

namespace {

RecordTable recordTable;

template <typename Entry>
Entry* TakeRegion(ULONG*& pulNext, ULONG cEntries) {
    // A region of piece pointers is one word an entry too, in this 32-bit image.
    static_assert(sizeof(Entry) == sizeof(ULONG));  // NOLINT(bugprone-sizeof-expression)
    Entry* const pRegion = cEntries ? reinterpret_cast<Entry*>(pulNext) : nullptr;
    pulNext += cEntries;
    return pRegion;
}

MicrocodeRecord& RecordAt(std::span<ULONG> block) {
    return *reinterpret_cast<MicrocodeRecord*>(block.data());
}

bool BeginsWithRecord(std::span<ULONG> block) {
    if (block.size() < kRecordFixedDwords) return false;
    const MicrocodeRecord& record = RecordAt(block);
    return record.wHeaderDwords >= kRecordFixedDwords && RecordDwords(record) <= block.size();
}

MicrocodeRecord& Located(std::span<ULONG> block) {
    LocateRegions(RecordAt(block));
    return RecordAt(block);
}

}  // namespace

void LocateRegions(MicrocodeRecord& record) {
    ULONG* const pulRecord = reinterpret_cast<ULONG*>(&record);
    ULONG* pulNext = pulRecord + kRecordFixedDwords;
    record.pLabels = TakeRegion<MicrocodeLabel>(pulNext, record.wLabelCount);
    record.pRelocs = TakeRegion<ULONG>(pulNext, record.wRelocCount);
    record.pLive = TakeRegion<RegisterRelease>(pulNext, record.wLiveCount);
    record.pPieces = TakeRegion<const MicrocodeRecord*>(pulNext, record.wPieceCount);
    record.pCode = pulRecord + record.wHeaderDwords;
}

RecordTable* SP_IndexLibrary(std::span<ULONG> library) {
    recordTable.fill(nullptr);
    while (!library.empty()) {
        if (!BeginsWithRecord(library)) return nullptr;
        const MicrocodeRecord& record = Located(library);
        if (record.dwId >= recordTable.size() || recordTable[record.dwId]) return nullptr;
        recordTable[record.dwId] = &record;
        library = library.subspan(RecordDwords(record));
    }
    return &recordTable;
}

RecordTable* SP_IndexLibrary() {
    return SP_IndexLibrary(built_in::kLibrary);
}

RecordTable& SP_IndexedTable() {
    SP_IndexLibrary();
    return recordTable;
}

const MicrocodeRecord* SP_FindRecord(const RecordTable& table, Piece piece) {
    const ULONG iSlot = static_cast<ULONG>(piece);
    return iSlot < table.size() ? table[iSlot] : nullptr;
}

std::span<const MicrocodeLabel> SP_RecordLabels(const MicrocodeRecord& record) {
    return {reinterpret_cast<const MicrocodeLabel*>(&record + 1), record.wLabelCount};
}

const MicrocodeLabel* SP_FindLabel(std::span<const MicrocodeLabel> labels, USHORT usLabel) {
    const auto found = std::ranges::find(labels, usLabel, &MicrocodeLabel::wLabel);
    return found == labels.end() ? nullptr : &*found;
}

MicrocodeRecord& ResidentEntryProgram() {
    return Located(built_in::kResidentEntry);
}

MicrocodeRecord& ResidentServiceProgram() {
    return Located(built_in::kResidentService);
}

MicrocodeRecord& ResidentStageProgram() {
    return Located(built_in::kResidentStage);
}
