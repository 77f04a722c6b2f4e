// The last step before a batch: the textures of its pass, the program for its key, and the constants.
#include "chip/vertex_packets.h"
#include "d3d/ample_room.h"
#include "d3d/context.h"
#include "d3d/state_emission.h"
#include "d3d/two_pass.h"
#include "vertex_engine/pipeline.h"
#include "vertex_engine/results.h"

namespace {

constexpr TextureKey kFirstPassBufferKey = [] {
    TextureKey key{};
    key.generation = TexGen::FirstPassBuffer;
    return key;
}();

// The program that was last asked for, and whose vertex engine it went to.
struct LastProgram {
    const AdapterShared* pAdapter;
    StateKey key;

    bool operator==(const LastProgram&) const = default;
};

LastProgram g_lastProgram;
MultiPassSaveArea g_multiPassSaveArea;

struct PassTextures {
    ULONG aiStage[kTextureUnits];
    ULONG cTextures;

    std::span<const ULONG> Stages() const { return {aiStage, cTextures}; }
};

void EnterPass(D3DContext& ctx, DrawPass pass) {
    const auto run = [&](PassPhase phase) { MultiPassPhase(ctx, g_multiPassSaveArea, phase); };
    if (pass == DrawPass::First) {
        run(PassPhase::Save);
        run(PassPhase::SetUpFirst);
    } else {
        run(pass == DrawPass::Second ? PassPhase::SetUpSecond : PassPhase::Restore);
    }

    // The passes differ in their textures.
    ctx.ve.dwVeDirty |= upload::kTextures;
}

PassTextures TexturesOfPass(const D3DContext& ctx, DrawPass pass) {
    const DWORD flMode = ctx.hw.dwModeWord;
    if (flMode & mode_word::kTwoPass) {
        // By the stages that the pass's registers draw: a bump map in stage 0 leaves them in their order.
        const ULONG iFirst = (pass == DrawPass::Second) != IsBumpVariant(ctx) ? 1 : 0;
        return {{iFirst, iFirst + 1}, kTextureUnits};
    }
    if (flMode & mode_word::kTwoTextures) return {{0, 1}, kTextureUnits};
    return {{0}, ctx.stages.dwTextureCount ? 1u : 0u};
}

void PutTexturesInKey(const D3DContext& ctx, StateKey& key, const PassTextures& textures, DrawPass pass) {
    key.bTextured = textures.cTextures != 0;
    for (ULONG iUnit = 0; iUnit < kTextureUnits; ++iUnit) {
        key.aTexture[iUnit] =
            iUnit < textures.cTextures ? ctx.ve.aStageKey[textures.aiStage[iUnit]] : TextureKey{};
    }
    const DWORD flMode = ctx.hw.dwModeWord;
    if (flMode & mode_word::kTwoPass && pass == DrawPass::Second) {
        key.aTexture[flMode & mode_word::kBufferInUnit1 ? 1 : 0] = kFirstPassBufferKey;
    }
}

// Where the fetch finds a stage's coordinates, and which components they become. All 0 for an absent set.
struct FetchedSet {
    ULONG ulOffset;
    ULONG flComponents;
};

// The texture is the one that the key has for the stage: in the second pass the first-pass buffer stands in
// for one of them, and is never projected.
FetchedSet FetchedSetOf(const D3DContext& ctx, ULONG iStage, TextureKey texture) {
    constexpr ULONG kComponentW = 0x8;
    const ULONG iSet = ctx.stages.CoordSet(iStage);
    const ULONG cComponents = ctx.ve.SetSize(iSet);
    if (cComponents == 0) return {};

    const ULONG flAll = (1u << cComponents) - 1;
    const bool bLastIsDivisor = texture.bProjected && cComponents >= ctx.stages.TransformCount(iStage);
    return {ctx.ve.adwTexCoordOffset[iSet], bLastIsDivisor ? flAll >> 1 | kComponentW : flAll};
}

// The fetch only moves forward, so the set that lies first in the vertex is described first.
void PutSetsInCoordWord(D3DContext& ctx, const StateKey& key, const PassTextures& textures) {
    using namespace ve_format;
    ULONG aiUnit[kTextureUnits] = {0, 1};
    const bool bBoth = textures.cTextures == kTextureUnits;
    const bool bSwapped =
        bBoth && ctx.stages.CoordSet(textures.aiStage[1]) < ctx.stages.CoordSet(textures.aiStage[0]);
    if (bSwapped) std::swap(aiUnit[0], aiUnit[1]);
    const auto fetched = [&](ULONG iUnit) {
        return FetchedSetOf(ctx, textures.aiStage[iUnit], key.aTexture[iUnit]);
    };
    const FetchedSet first = textures.cTextures ? fetched(aiUnit[0]) : FetchedSet{};
    const FetchedSet second = bBoth ? fetched(aiUnit[1]) : FetchedSet{};

    DWORD& dwWord = ctx.ve.dwCoordWord;
    SetFlags(dwWord, kSetsSwapped, bSwapped);
    SetFlags(dwWord, kSetsInOrder, !bSwapped);
    kFirstOffset.Set(dwWord, first.ulOffset);
    kFirstMask.Set(dwWord, first.flComponents);
    kSecondOffset.Set(dwWord, second.flComponents ? second.ulOffset - first.ulOffset : 0);
    kSecondMask.Set(dwWord, second.flComponents);
}

// The size and the colours behind it are fetched as the first set, and the texture's as the second. The key
// remembers the colours for the next batch, whose word no longer has them.
void PutPointSizeInCoordWord(DWORD& dwWord, StateKey& key) {
    using namespace ve_format;
    key.bPackedDiffuse |= TakeFlags(dwWord, kDiffuse.Mask());
    key.bPackedSpecular |= TakeFlags(dwWord, kSpecular.Mask());
    const ULONG flComponents = 1 | key.bPackedDiffuse << 1 | key.bPackedSpecular << 2;
    kSecondMask.Set(dwWord, kFirstMask.Of(dwWord));
    kSecondOffset.Set(dwWord, std::popcount(flComponents));
    kFirstMask.Set(dwWord, flComponents);
    kFirstOffset.Set(dwWord, 0);
    ReplaceField(dwWord, kSetsSwapped | kSetsInOrder, kSetsInOrder);
}

// A shader brings its own word, unless it has two textures. The point size moves into a word whose sets
// were just placed: a word that already has it would lose the texture's mask.
void CompleteCoordWord(D3DContext& ctx, StateKey& key, const PassTextures& textures) {
    VertexEngineState& ve = ctx.ve;
    const DWORD dwBefore = ve.dwCoordWord;
    const bool bGiven = IsShader(key.transform) && textures.cTextures < kTextureUnits;
    const bool bPlaced = ve.dwVeDirty & upload::kTextures && !bGiven;
    if (bPlaced) PutSetsInCoordWord(ctx, key, textures);
    if (ve.bPointSizeInCoords && (bPlaced || bGiven)) PutPointSizeInCoordWord(ve.dwCoordWord, key);
    if (ve.dwCoordWord != dwBefore) ve.dwVeDirty |= upload::kCoordWord;
}

// Only the derivation finds that points have a size, after their setup program was chosen.
void EmitSizedPointState(D3DContext& ctx, DrawPass pass) {
    if (pass != DrawPass::Second) {
        ctx.hw.dwHwDirty |= HWDIRTY_MODE;
        EmitContextState(ctx);
    }
    EmitDrawControl(ctx, ctx.hw.dwPointDrawCtl);
}

DWORD RequestProgram(const D3DContext& ctx, const StateKey& key, std::span<const ULONG>& program) {
    if (key.transform != TransformKind::EngineShader) return SP_GetPipeline(ctx.spClient, key, program);
    const MicrocodeRecord* const pShader = GetShaderProgram(ctx.shaders.pCurrentShader);
    return pShader ? SP_GetPipelineEx(ctx.spClient, key, *pShader, program) : sp_error::kBadArgument;
}

void WriteProgram(StreamWriter& out, std::span<const ULONG> program) {
    if (!program.empty()) ReserveAmply(out, program.size()).Copy(program);
}

bool LoadProgram(StreamWriter& out, D3DContext& ctx, const StateKey& key) {
    std::span<const ULONG> program;
    DWORD dwResult = RequestProgram(ctx, key, program);
    if (dwResult == sp_error::kOutOfSpace) {
        StreamWaitIdle(*ctx.pCmdStream);
        WriteProgram(out, SP_ResetPipelines(ctx.spClient));
        dwResult = RequestProgram(ctx, key, program);
        if (dwResult == NO_ERROR) ctx.ve.dwVeDirty = upload::kAll;
    }
    if (dwResult != NO_ERROR) return false;
    WriteProgram(out, program);
    return true;
}

bool SelectProgram(StreamWriter& out, D3DContext& ctx, const StateKey& key) {
    const LastProgram wanted{ctx.pPDev->pAdapterShared, key};
    if (wanted == g_lastProgram && !(ctx.ve.dwVeDirty & upload::kProgram)) return true;

    // Even if it fails: asking again would reset the builder's caches at every batch.
    g_lastProgram = wanted;
    if (!LoadProgram(out, ctx, key)) return false;
    ctx.ve.dwVeDirty &= ~upload::kProgram;
    return true;
}

}  // namespace

bool ValidateHwState(D3DContext& ctx, DrawPass pass) {
    if (ctx.hw.dwModeWord & mode_word::kTwoPass) {
        EnterPass(ctx, pass);
        if (pass == DrawPass::Done) return true;
    }

    VertexEngineState& ve = ctx.ve;
    StateKey& key = ve.bVeTnL || IsShader(ve.keyA.transform) ? ve.keyA : ve.keyB;
    const PassTextures textures = TexturesOfPass(ctx, pass);
    PutTexturesInKey(ctx, key, textures, pass);
    CompleteCoordWord(ctx, key, textures);
    if (key.primitive == PrimitiveMode::SizedPoints || key.primitive == PrimitiveMode::Sprites)
        EmitSizedPointState(ctx, pass);

    StreamWriter out{*ctx.pCmdStream, stream_tag::kVertexEngine};
    if (!SelectProgram(out, ctx, key)) return false;
    UploadVertexConstants(out, ctx, key, textures.Stages());
    out.Submit();
    return true;
}
