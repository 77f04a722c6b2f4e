// How library pieces become a stage program: they are appended to a composite in the scratch area, entry
// points are labelled, and the branches between pieces are resolved.
#pragma once

#include <array>

#include "vertex_engine/microcode.h"
#include "vertex_engine/sub_key.h"

// A record with room for its regions to grow. Its code follows it.
struct Composite : MicrocodeRecord {
    std::array<MicrocodeLabel, 16> aLabels;
    std::array<ULONG, 16> aiRelocs;
    std::array<RegisterRelease, 32> aReleases;
    std::array<const MicrocodeRecord*, 128> apPieces;
};
ASSERT_SIZE(Composite, 210 * sizeof(ULONG));

// Stands in a composite's piece list for the light pieces that the optimizer has woven together.
struct InterleavedPiece : MicrocodeRecord {
    char szName[1024];
};

struct CompositionScratch {
    static constexpr ULONG kWords = 12288;

    ULONG cUsedWords;
    bool bOverflowed;  // a composition failed for lack of room, here or in a composite's regions
    ULONG aulWords[kWords];
    InterleavedPiece interleaved;
};

inline void ClearScratch(CompositionScratch& scratch) {
    scratch.cUsedWords = 0;
    scratch.bOverflowed = false;
}

// What a stage builder writes to. After the first failure it takes nothing more, so the builders need
// not check every step.
class StageWriter {
public:
    // The composite is the last in the scratch area.
    StageWriter(CompositionScratch& scratch, Composite& composite, const RecordTable& table)
        : scratch_{scratch}, composite_{composite}, table_{table} {}

    template <typename... Pieces>
    void Append(Pieces... pieces) {
        (SP_AppendPiece(pieces), ...);
    }

    // Entry points at the code that comes next.
    template <typename... Labels>
    void Label(Labels... usLabels) {
        (SP_AddLabel(usLabels), ...);
    }

    // For a state that the library has no code for.
    void Fail() { bFailed_ = true; }
    bool Failed() const { return bFailed_ || scratch_.bOverflowed; }

private:
    void SP_AppendPiece(Piece piece);
    void SP_AddLabel(USHORT usLabel);

    CompositionScratch& scratch_;
    Composite& composite_;
    const RecordTable& table_;
    bool bPieceSinceLabel_ = false;
    bool bFailed_ = false;
};

struct StageSources {
    const RecordTable& table;
    const MicrocodeRecord* pShader;  // if there is one, it is the transform stage
    bool bOptimize;
};

// Null when a piece is missing, a branch has no target or there is no room.
Composite* SP_ComposeStage(CompositionScratch& scratch, const StageSources& sources, const SubKey& subKey,
                           ULONG ulLevel);

// The two are the last in the scratch area, and the second is gone afterwards. False when there is no room.
bool SP_MergeComposites(CompositionScratch& scratch, Composite& first, const Composite& second);
