// The pipeline builder's two caches: the stage programs that it has placed, by their sub-keys, and the
// states that it was asked for, each with the packets that make the engine run its programs.
#pragma once

#include <array>
#include <span>

#include "vertex_engine/client.h"
#include "vertex_engine/microcode.h"
#include "vertex_engine/sub_key.h"

// What is kept of a record whose code is in program memory. Its regions follow, labels first, and then a
// readable tag for each piece.
struct CachedRecord : MicrocodeHeader {
    ULONG iLabels;  // in dwords from the start of this record
    ULONG iRelocs;
    ULONG iLive;
    ULONG iPieces;
    ULONG ulReserved;

    // The address, in dwords, takes the place of two fields that only a library piece needs.
    ULONG CodeAddress() const { return (ULONG{wLinkWord} << 16 | wHeadWords) * sizeof(VeWord); }

    std::span<const MicrocodeLabel> Labels() const {
        return {reinterpret_cast<const MicrocodeLabel*>(this + 1), wLabelCount};
    }
};
ASSERT_SIZE(CachedRecord, sizeof(MicrocodeRecord));

// The entry points of a state's stage programs.
struct ProgramLayout {
    std::array<ULONG, label::kShader - label::kTriangle + 1> aulEntry;

    ULONG& operator[](USHORT usLabel) { return aulEntry[usLabel - label::kTriangle]; }
    ULONG operator[](USHORT usLabel) const { return aulEntry[usLabel - label::kTriangle]; }
};

struct CachedState {
    static constexpr ULONG kMaxWords = 85;

    KeyDwords key;
    ULONG cWords;  // 0 for a state that has no program
    ULONG aulWords[kMaxWords];
    std::array<ULONG, label::kLastService + 1> aulResidentEntries;  // by label: the entry, then the services
    ProgramLayout layout;
    ULONG cUses;
    std::array<ULONG, 4> aiRecordNodes;  // those stored for this state, then kNoNode
};
ASSERT_OFFSET(CachedState, aulResidentEntries, 90 * sizeof(ULONG));
ASSERT_OFFSET(CachedState, layout, 99 * sizeof(ULONG));
ASSERT_OFFSET(CachedState, aiRecordNodes, 114 * sizeof(ULONG));

// The lookups give null for what is not cached, the others when space has run out.
const CachedRecord* SP_LookupRecord(const SoftPipeClient& client, const SubKey& subKey);
const CachedRecord* SP_FindOrStoreRecord(const SoftPipeClient& client, const MicrocodeRecord& record,
                                         CachedState* pUser);
CachedState* SP_LookupState(const SoftPipeClient& client, const StateKey& key);
CachedState* SP_FindOrCreateState(const SoftPipeClient& client, const StateKey& key);

// Forgets the references that the client's slot holds.
void SP_ReleaseSlot(const SoftPipeClient& client);
