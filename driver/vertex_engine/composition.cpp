#include "vertex_engine/composition.h"

#include <algorithm>
#include <cstring>

#include "vertex_engine/light_interleaving.h"
#include "vertex_engine/program_heap.h"
#include "vertex_engine/stage_builders.h"

namespace {

constexpr ULONG kCompositeDwords = sizeof(Composite) / sizeof(ULONG);

bool CheckRoom(CompositionScratch& scratch, bool bFits) {
    scratch.bOverflowed |= !bFits;
    return bFits;
}

Composite* BeginComposite(CompositionScratch& scratch) {
    if (!CheckRoom(scratch, scratch.cUsedWords + kCompositeDwords <= CompositionScratch::kWords))
        return nullptr;

    Composite& composite = *reinterpret_cast<Composite*>(&scratch.aulWords[scratch.cUsedWords]) = {};
    composite.wHeaderDwords = kCompositeDwords;
    composite.pLabels = composite.aLabels.data();
    composite.pRelocs = composite.aiRelocs.data();
    composite.pLive = composite.aReleases.data();
    composite.pPieces = composite.apPieces.data();
    composite.pCode = reinterpret_cast<VeWord*>(&composite + 1);
    return &composite;
}

ULONG EndOfCode(const CompositionScratch& scratch, const Composite& composite) {
    return composite.pCode + composite.wCodeDwords - scratch.aulWords;
}

// The words may lie further on in the scratch area.
void AppendCode(CompositionScratch& scratch, Composite& composite, std::span<const VeWord> words) {
    if (!CheckRoom(scratch, EndOfCode(scratch, composite) + words.size() <= CompositionScratch::kWords))
        return;
    std::memmove(composite.pCode + composite.wCodeDwords, words.data(), words.size_bytes());
    composite.wCodeDwords += words.size();
}

template <typename Entry, std::size_t cCapacity>
void AppendEntry(CompositionScratch& scratch, std::array<Entry, cCapacity>& region, USHORT& cEntries,
                 std::type_identity_t<Entry> entry) {
    if (CheckRoom(scratch, cEntries < cCapacity)) region[cEntries++] = entry;
}

bool EndsInsideUnit(const Composite& composite) {
    return composite.wCodeDwords % kUnitWords != 0;
}

void EndBlock(CompositionScratch& scratch, Composite& composite) {
    if (EndsInsideUnit(composite)) AppendCode(scratch, composite, {&ve::kBlockEnd, 1});
}

// For a record whose code is to start at the composite's word `iStart`.
void AppendRegions(CompositionScratch& scratch, Composite& composite, const MicrocodeRecord& record,
                   ULONG iStart) {
    for (MicrocodeLabel entry : std::span{record.pLabels, record.wLabelCount}) {
        entry.wWord += iStart;
        AppendEntry(scratch, composite.aLabels, composite.wLabelCount, entry);
    }
    for (const ULONG iWord : std::span{record.pRelocs, record.wRelocCount}) {
        AppendEntry(scratch, composite.aiRelocs, composite.wRelocCount, iStart + iWord);
    }
    for (const MicrocodeRecord* pPiece : std::span{record.pPieces, record.wPieceCount}) {
        AppendEntry(scratch, composite.apPieces, composite.wPieceCount, pPiece);
    }
}

// The resident stage program takes the primitives and calls the shader for their vertices.
bool AdoptShader(CompositionScratch& scratch, Composite& composite, const MicrocodeRecord& shader) {
    SetSubKey(composite, {RecordKind::TransformStage, SubKeyOf(shader).fields});
    composite.dwLevel = shader.dwLevel;
    AppendRegions(scratch, composite, shader, 0);
    for (const MicrocodeLabel entry : SP_RecordLabels(ResidentStageProgram())) {
        if (SP_FindLabel(SP_RecordLabels(shader), entry.wLabel)) continue;
        AppendEntry(scratch, composite.aLabels, composite.wLabelCount, {entry.wLabel, kNoWord});
    }
    AppendCode(scratch, composite, {shader.pCode, shader.wCodeDwords});
    return !scratch.bOverflowed;
}

// The index of the first word of the first such piece, or -1.
LONG FindPieceStart(const Composite& composite, ULONG dwId) {
    LONG iStart = 0;
    for (const MicrocodeRecord* pPiece : std::span{composite.pPieces, composite.wPieceCount}) {
        if (pPiece->dwId == dwId) return iStart;
        iStart += pPiece->wCodeDwords;
    }
    return -1;
}

bool ResolveLink(Composite& composite, LONG iWord) {
    VeWord& word = composite.pCode[iWord];
    const LONG iTarget = FindPieceStart(composite, word & ve::field::kImmediateMask);
    word = ve::WithLowHalf(word, iTarget - (iWord + 1));
    return iTarget >= 0;
}

bool SP_ResolveLinks(CompositionScratch& scratch, Composite& composite) {
    ULONG iStart = 0;
    for (const MicrocodeRecord* pPiece : std::span{composite.pPieces, composite.wPieceCount}) {
        for (const ULONG iWord : std::span{pPiece->pRelocs, pPiece->wRelocCount}) {
            AppendEntry(scratch, composite.aiRelocs, composite.wRelocCount, iStart + iWord);
        }
        if (pPiece->wLinkWord != kNoWord && !ResolveLink(composite, iStart + pPiece->wLinkWord)) return false;
        iStart += pPiece->wCodeDwords;
    }
    return !scratch.bOverflowed;
}

bool ComposeFromLibrary(CompositionScratch& scratch, Composite& composite, const StageSources& sources,
                        const SubKey& subKey, ULONG ulLevel) {
    SetSubKey(composite, subKey);
    composite.wFlags = record_flag::kComposite;
    composite.dwLevel = ulLevel;

    StageWriter out{scratch, composite, sources.table};
    switch (subKey.kind) {
        case RecordKind::TransformStage: SP_BuildTransformStage(out, subKey.fields, ulLevel); break;
        case RecordKind::ColourStage: SP_BuildColourStage(out, subKey.fields); break;
        case RecordKind::ClipStage: SP_BuildClipStage(out, subKey.fields); break;
        default: out.Fail();
    }
    if (out.Failed()) return false;

    if (subKey.kind == RecordKind::ColourStage && sources.bOptimize && ulLevel == kLastLevel) {
        SP_InterleaveLights(composite, scratch.interleaved);
    }
    return SP_ResolveLinks(scratch, composite);
}

}  // namespace

void StageWriter::SP_AppendPiece(Piece piece) {
    const MicrocodeRecord* const pPiece = SP_FindRecord(table_, piece);
    if (!pPiece) Fail();
    if (Failed()) return;

    AppendCode(scratch_, composite_, {pPiece->pCode, pPiece->wCodeDwords});
    AppendEntry(scratch_, composite_.apPieces, composite_.wPieceCount, pPiece);
    bPieceSinceLabel_ = true;
}

void StageWriter::SP_AddLabel(USHORT usLabel) {
    if (Failed()) return;

    if (bPieceSinceLabel_) EndBlock(scratch_, composite_);
    AppendEntry(scratch_, composite_.aLabels, composite_.wLabelCount, {usLabel, composite_.wCodeDwords});
    bPieceSinceLabel_ = false;
}

Composite* SP_ComposeStage(CompositionScratch& scratch, const StageSources& sources, const SubKey& subKey,
                           ULONG ulLevel) {
    Composite* const pComposite = BeginComposite(scratch);
    if (!pComposite) return nullptr;

    const bool bComposed = sources.pShader && subKey.kind == RecordKind::TransformStage
                               ? AdoptShader(scratch, *pComposite, *sources.pShader)
                               : ComposeFromLibrary(scratch, *pComposite, sources, subKey, ulLevel);
    if (!bComposed) return nullptr;

    scratch.cUsedWords = EndOfCode(scratch, *pComposite);
    return pComposite;
}

bool SP_MergeComposites(CompositionScratch& scratch, Composite& first, const Composite& second) {
    // The first's code grows over the second's header, so that is read first.
    const std::span<const VeWord> code{second.pCode, second.wCodeDwords};
    AppendRegions(scratch, first, second, first.wCodeDwords + EndsInsideUnit(first));
    EndBlock(scratch, first);
    AppendCode(scratch, first, code);

    first.wKind = RecordKind::MergedStages;
    scratch.cUsedWords = EndOfCode(scratch, first);
    return !scratch.bOverflowed;
}
