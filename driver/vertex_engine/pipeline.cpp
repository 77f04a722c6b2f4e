/*
 * Answers a request for a state with setup packets from the state cache, and makes them on a miss.
 * For that it looks for a stored record of the whole pipeline, or else for records of the vertex
 * and clip stages; a missing stage is composed in scratch memory and stored. The records' code
 * addresses go into the state's layout, from which the setup words are written last. A reset
 * empties the caches and the program heap together, because cached layouts hold addresses of code
 * in that heap.
 */
#include "vertex_engine/pipeline.h"

#include <algorithm>

#include "chip/vertex_packets.h"
#include "vertex_engine/caches.h"
#include "vertex_engine/instance_record.h"
#include "vertex_engine/setup_words.h"

namespace {

// In code words. A transform and a colour stage that keep to their shares fit the engine's cache together.
constexpr ULONG kTransformShare = 424;
constexpr ULONG kColourShare = 600;
// 1024 words, the limit to which merged stages are cut down as well.
constexpr ULONG kCacheWords = kTransformShare + kColourShare;

// Where merging starts when it is the colour stage that is too long.
constexpr ULONG kLevelForLongColour = 3;

constexpr ULONG kFlushProgram[] = {VePacketHeader(VePacket::Flush, 0)};

// A triangle without new vertices runs only the end of the resident entry program.
constexpr bool RunsEntryTail(USHORT usLabel) {
    return usLabel == label::kTriangleNoneNewUnlit || usLabel == label::kTriangleNoneNew;
}

// Writes over what earlier records entered, so when two records share a label the one used last
// wins. A label that resolves to no address leaves the earlier entry as it was.
void SP_SetLayout(ProgramLayout& layout, const CachedRecord& record, const ResidentAddresses& resident) {
    layout[label::kTriangleNoneNewUnlit] = layout[label::kTriangleNoneNew] = resident.ulEntryTail;
    for (const auto [usLabel, iWord] : record.Labels()) {
        if (usLabel < label::kTriangle || usLabel > label::kShader || RunsEntryTail(usLabel)) continue;

        // A label that the record lists without code of its own falls back on a resident stage,
        // which may have no entry either.
        const ULONG ulEntry = iWord == kNoWord ? ResidentStageEntry(resident, usLabel)
                                               : record.CodeAddress() + iWord * sizeof(VeWord);
        if (ulEntry == kNoEntry) continue;
        layout[usLabel] = ulEntry;
        if (usLabel == label::kTriangle) layout[label::kTriangleThreeNew] = ulEntry;
    }
}

// Finds or makes the stage programs of one state and enters them in its layout.
class StateBuilder {
public:
    // Keeps references to the client, the key and the state, so all three must outlive the
    // builder.
    StateBuilder(const SoftPipeClient& client, const StateKey& key, const MicrocodeRecord* pShader,
                 CachedState& state)
        : client_{client},
          instance_{*client.pInstance},
          key_{key},
          sources_{*client.pRecordTable, pShader, instance_.bOptimizer},
          state_{state} {}

    bool ProvideStages() {
        const ResidentAddresses& resident = instance_.resident;
        state_.aulResidentEntries[label::kResidentEntry] = resident.ulEntry;
        std::ranges::copy(resident.aulService, &state_.aulResidentEntries[label::kFirstService]);
        state_.layout.aulEntry.fill(kNoEntry);
        ClearScratch(instance_.scratch);
        // The order counts: a whole pipeline makes the stages needless, and the clip stage is not
        // tried once the vertex stages have failed.
        return Use(Cached(RecordKind::WholePipeline)) || (ProvideVertexStages() && ProvideClipStage());
    }

    // After a failure: whether a reset could help.
    bool RanOutOfSpace() const { return bStoreFailed_ || instance_.scratch.bOverflowed; }

private:
    const CachedRecord* Cached(RecordKind kind, ULONG ulLevel = 0) const {
        return SP_LookupRecord(client_, SP_MakeSubKey(kind, key_, ulLevel));
    }

    // Starts at level 0, so that of several stored versions the one that leaves out least is
    // taken.
    const CachedRecord* CachedAtAnyLevel(RecordKind kind) const {
        for (ULONG ulLevel = 0; ulLevel <= kLastLevel; ++ulLevel) {
            if (const CachedRecord* const pRecord = Cached(kind, ulLevel)) return pRecord;
        }
        return nullptr;
    }

    Composite* Compose(RecordKind kind, ULONG ulLevel = 0) {
        return SP_ComposeStage(instance_.scratch, sources_, SP_MakeSubKey(kind, key_, ulLevel), ulLevel);
    }

    // Clears the scratch memory first, so a composite made earlier must not be used after this
    // call. The colour stage is merged into the transform composite, which is the one returned.
    Composite* ComposeMerged(ULONG ulLevel, ULONG ulColourLevel) {
        ClearScratch(instance_.scratch);
        Composite* const pMerged = Compose(RecordKind::TransformStage, ulLevel);
        const Composite* const pColour = pMerged ? Compose(RecordKind::ColourStage, ulColourLevel) : nullptr;
        if (!pColour || !SP_MergeComposites(instance_.scratch, *pMerged, *pColour)) return nullptr;

        // Until here the composite has the key of a plain transform stage. Under the new key a
        // later search for merged stages finds it.
        SetSubKey(*pMerged, SP_MakeSubKey(RecordKind::MergedStages, key_, ulLevel));
        return pMerged;
    }

    // Each level leaves out more of the transform stage. The last one is taken even if it is too long.
    Composite* ComposeMergedToFit(ULONG ulFirstLevel, bool bColourFollowsLevel) {
        // Ends at the first version of at most 1024 words, at a failure, or at the last level.
        // With a first level of 0, lengths of 1200, 1100 and 1000 words would stop it at level 2.
        for (ULONG ulLevel = ulFirstLevel;; ++ulLevel) {
            Composite* const pMerged = ComposeMerged(ulLevel, bColourFollowsLevel ? ulLevel : 0);
            if (!pMerged || pMerged->wCodeDwords <= kCacheWords || ulLevel == kLastLevel) return pMerged;
        }
    }

    // A null composite passes through without setting the failure flag. That is how a stage that
    // could not be composed is told from one for which there was no room.
    const CachedRecord* Store(const Composite* pComposite) {
        if (!pComposite) return nullptr;
        const CachedRecord* const pRecord = SP_FindOrStoreRecord(client_, *pComposite, &state_);
        bStoreFailed_ = !pRecord;
        return pRecord;
    }

    bool Use(const CachedRecord* pRecord) {
        if (pRecord) SP_SetLayout(state_.layout, *pRecord, instance_.resident);
        return pRecord != nullptr;
    }

    // Lengths matter only when the instance uses AGP. A null stage does not exceed its share, so
    // it goes on to Store, which hands the null back.
    bool Exceeds(const Composite* pStage, ULONG cShare) const {
        return pStage && instance_.bAgp && pStage->wCodeDwords > cShare;
    }

    // A stage of 424 words still stands alone. One of 425 is given up for a merged version, in
    // which the transform and colour levels rise together, so the result may already contain the
    // colour stage.
    const CachedRecord* BuildTransformStage() {
        const Composite* const pStage = Compose(RecordKind::TransformStage);
        return Store(Exceeds(pStage, kTransformShare) ? ComposeMergedToFit(0, true) : pStage);
    }

    // Takes the length of the transform record already in use. A colour stage of 700 words is over
    // its share: beside a transform of 300 the sum is 1000, and both are merged in full. Beside
    // one of 324 the sum is 1024, which is not below the limit, so merging starts at level 3 with
    // the colour stage kept at level 0. The merged record's entries then replace the transform's
    // in the layout.
    const CachedRecord* BuildColourStage(ULONG cTransformWords) {
        const Composite* const pStage = Compose(RecordKind::ColourStage);
        if (!Exceeds(pStage, kColourShare)) return Store(pStage);
        if (cTransformWords + pStage->wCodeDwords < kCacheWords) return Store(ComposeMerged(0, 0));
        return Store(ComposeMergedToFit(kLevelForLongColour, false));
    }

    // Merged stages are looked for before a lone transform stage, since they spare the search for
    // a colour stage.
    bool ProvideVertexStages() {
        const CachedRecord* pFirst = CachedAtAnyLevel(RecordKind::MergedStages);
        if (!pFirst) pFirst = CachedAtAnyLevel(RecordKind::TransformStage);
        if (!pFirst) pFirst = BuildTransformStage();
        if (!Use(pFirst)) return false;

        // The kind is tested on the record and not on the way it was found, because building a
        // transform stage can also yield merged stages.
        return pFirst->wKind == RecordKind::MergedStages || Use(Cached(RecordKind::ColourStage)) ||
               Use(BuildColourStage(pFirst->wCodeDwords));
    }

    bool ProvideClipStage() {
        return Use(Cached(RecordKind::ClipStage)) || Use(Store(Compose(RecordKind::ClipStage)));
    }

    const SoftPipeClient& client_;
    SoftPipeGlobal& instance_;
    const StateKey& key_;
    const StageSources sources_;
    CachedState& state_;
    bool bStoreFailed_ = false;
};

// Null when space has run out. A state that the library cannot serve is cached too, without words.
CachedState* SP_BuildPipeline(const SoftPipeClient& client, const StateKey& key,
                              const MicrocodeRecord* pShader) {
    CachedState* const pState = SP_FindOrCreateState(client, key);
    if (!pState) return nullptr;

    StateBuilder builder{client, key, pShader, *pState};
    // Null makes the caller report lack of space, while a state without words makes it report an
    // empty program, again on later requests that find it in the cache.
    if (!builder.ProvideStages()) return builder.RanOutOfSpace() ? nullptr : pState;

    pState->cWords = WriteSetupWords(pState->aulWords, client.pInstance->resident, pState->layout, key);
    return pState;
}

// The history is a ring: the count runs on and its remainder picks the slot, so the oldest note is
// overwritten. The caller adds outcome bits through the reference.
RequestNote& NoteRequest(const SoftPipeClient& client, const StateKey& key) {
    RequestHistory& history = client.pInstance->History;
    return history.aNotes[history.cNoted++ % RequestHistory::kCapacity] = {
               0, static_cast<USHORT>(client.dwSlot), key};
}

// The program is emptied first, so it stays empty on each error. A request without an instance
// leaves no note, as the history belongs to the instance.
DWORD Request(const SoftPipeClient& client, const StateKey& key, const MicrocodeRecord* pShader,
              std::span<const ULONG>& program) {
    program = {};
    if (!client.pInstance) return sp_error::kNoInstance;

    USHORT& flOutcome = NoteRequest(client, key).flOutcome;
    if (!client.pProgramBase) {
        flOutcome |= request_outcome::kNoProgramMemory;
        return sp_error::kNoInstance;
    }

    CachedState* pState = SP_LookupState(client, key);
    if (!pState) {
        flOutcome |= request_outcome::kBuilt;
        pState = SP_BuildPipeline(client, key, pShader);
    }
    if (!pState) {
        flOutcome |= request_outcome::kOutOfSpace;
        return sp_error::kOutOfSpace;
    }

    // Requests that end in an empty program are counted here too, but those that ran out of space
    // are not.
    ++client.pInstance->dwRequests;
    if (pState->cWords == 0) {
        flOutcome |= request_outcome::kEmpty;
        return sp_error::kEmptyProgram;
    }

    ++pState->cUses;
    // The span points into the cached state and is no copy, which is why it lasts only until a
    // reset.
    program = {pState->aulWords, pState->cWords};
    return NO_ERROR;
}

}  // namespace

DWORD SP_GetPipeline(const SoftPipeClient& client, const StateKey& key, std::span<const ULONG>& program) {
    return Request(client, key, nullptr, program);
}

DWORD SP_GetPipelineEx(const SoftPipeClient& client, const StateKey& key, const MicrocodeRecord& shader,
                       std::span<const ULONG>& program) {
    if (shader.wKind != RecordKind::Shader) return sp_error::kBadArgument;

    // The shader's id is a mere sum of its tokens. A serial number, where the record's key carries one,
    // tells it from all others.
    const ULONG ulSerial = ShaderSerialOf(SubKeyOf(shader).fields);
    // The serial goes into a copy, so the caller's key stays as it was and states of different
    // shaders stay apart in the cache.
    StateKey shaderKey = key;
    SetShaderSerial(shaderKey, ulSerial != 0 ? ulSerial : shader.dwId);
    return Request(client, shaderKey, &shader, program);
}

// The client must have an instance. Spans handed out earlier are void afterwards, but the returned
// one refers to constant data and survives.
std::span<const ULONG> SP_ResetPipelines(const SoftPipeClient& client) {
    SoftPipeGlobal& instance = *client.pInstance;
    InitCacheHalf(instance.RecordCache);
    InitCacheHalf(instance.StateCache);
    ResetProgramHeap(instance.heap);
    instance.History.cNoted = 0;
    return kFlushProgram;
}
