// The record in which every vertex-engine program travels, and the microcode that the driver carries:
// the library of pieces, the resident programs and the setup programs, all generated at build time.
#pragma once

#include <array>
#include <span>

#include "platform/types.h"
#include "vertex_engine/microcode_format.h"

// The library's ids by name, such as Piece::END_LIGHT_LOOP, are in the generated "vertex_engine/pieces.h".
enum class Piece : ULONG;

// The members of a family have consecutive ids.
constexpr Piece operator+(Piece piece, ULONG iMember) {
    return Piece{static_cast<ULONG>(piece) + iMember};
}

// Labels, relocations, releases, the name and the code follow in that order. Stored pointers are null.
struct MicrocodeRecord : MicrocodeHeader {
    MicrocodeLabel* pLabels;
    ULONG* pRelocs;
    RegisterRelease* pLive;
    const MicrocodeRecord** pPieces;
    VeWord* pCode;
};
ASSERT_SIZE(MicrocodeRecord, kRecordFixedDwords * sizeof(ULONG));

using RecordTable = std::array<const MicrocodeRecord*, kRecordTableSlots>;

constexpr ULONG RecordDwords(const MicrocodeRecord& record) {
    return record.wHeaderDwords + record.wCodeDwords;
}

// Points a record in its stored form at its own regions.
void LocateRegions(MicrocodeRecord& record);

// Each refills the driver's one table. Null when an id is taken or out of range, or when the records
// don't end exactly with the block.
RecordTable* SP_IndexLibrary();
RecordTable* SP_IndexLibrary(std::span<ULONG> library);

// The table after indexing the built-in library, whatever the outcome.
RecordTable& SP_IndexedTable();

// Null for an id that the library lacks.
const MicrocodeRecord* SP_FindRecord(const RecordTable& table, Piece piece);

std::span<const MicrocodeLabel> SP_RecordLabels(const MicrocodeRecord& record);
const MicrocodeLabel* SP_FindLabel(std::span<const MicrocodeLabel> labels, USHORT usLabel);

MicrocodeRecord& ResidentEntryProgram();
MicrocodeRecord& ResidentServiceProgram();
MicrocodeRecord& ResidentStageProgram();

// The data of VePacket::AllSlots: one table for pre-transformed vertices and shaders, four for one to four
// matrices, and four for one to four indexed matrices.
using VertexLayoutTable = std::array<ULONG, 2 * ve::kSlots>;

// The generated data. Indexing writes to the records.
namespace built_in {
extern const std::span<ULONG> kLibrary;
extern const std::span<ULONG> kResidentEntry;
extern const std::span<ULONG> kResidentService;
extern const std::span<ULONG> kResidentStage;
extern const std::array<VertexLayoutTable, kVertexLayoutTables> kVertexLayouts;
extern const std::span<const ULONG> kSetupPrograms;  // laid out as in chip/setup_programs.h
}  // namespace built_in
