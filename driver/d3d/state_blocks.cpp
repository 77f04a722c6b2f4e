/*
 * Records state changes into blocks, replays a block into the context, or refreshes a block from
 * it. BeginStateBlock picks the block and the states its kind allows, the Record functions fill
 * it, and present bits mark what ExecuteStateBlock and CaptureStateBlock will touch. A block hangs
 * in a linked list that owns it and in a slot found by its handle, so both have to change
 * together. The table also counts the blocks still recording, and whatever ends, clears or deletes
 * a block has to keep that count right.
 */
#include "d3d/state_blocks.h"

#include <bit>
#include <cstring>

#include "core/singly_linked_list.h"
#include "d3d/context.h"
#include "d3d/system_memory.h"
#include "vertex_engine/shader_record.h"

namespace {

namespace group = state_group;

// The states that each kind of block may replay. Those in neither list, such as the texture handle, are
// stored but never replayed, whatever the kind.
constexpr DWORD kVertexRenderStates[] = {
    D3DRENDERSTATE_SHADEMODE,
    D3DRENDERSTATE_SPECULARENABLE,
    D3DRENDERSTATE_CULLMODE,
    D3DRENDERSTATE_FOGENABLE,
    D3DRENDERSTATE_FOGCOLOR,
    D3DRENDERSTATE_FOGTABLEMODE,
    D3DRENDERSTATE_FOGSTART,
    D3DRENDERSTATE_FOGEND,
    D3DRENDERSTATE_FOGDENSITY,
    D3DRENDERSTATE_RANGEFOGENABLE,
    D3DRENDERSTATE_AMBIENT,
    D3DRENDERSTATE_COLORVERTEX,
    D3DRENDERSTATE_FOGVERTEXMODE,
    D3DRENDERSTATE_CLIPPING,
    D3DRENDERSTATE_LIGHTING,
    D3DRENDERSTATE_NORMALIZENORMALS,
    D3DRENDERSTATE_LOCALVIEWER,
    D3DRENDERSTATE_EMISSIVEMATERIALSOURCE,
    D3DRENDERSTATE_AMBIENTMATERIALSOURCE,
    D3DRENDERSTATE_DIFFUSEMATERIALSOURCE,
    D3DRENDERSTATE_SPECULARMATERIALSOURCE,
    D3DRENDERSTATE_VERTEXBLEND,
    D3DRENDERSTATE_CLIPPLANEENABLE,
    D3DRS_SOFTWAREVERTEXPROCESSING,
    D3DRS_POINTSIZE,
    D3DRS_POINTSIZE_MIN,
    D3DRS_POINTSPRITEENABLE,
    D3DRS_POINTSCALEENABLE,
    D3DRS_POINTSCALE_A,
    D3DRS_POINTSCALE_B,
    D3DRS_POINTSCALE_C,
    D3DRS_MULTISAMPLEANTIALIAS,
    D3DRS_MULTISAMPLEMASK,
    D3DRS_PATCHEDGESTYLE,
    D3DRS_PATCHSEGMENTS,
    D3DRS_POINTSIZE_MAX,
    D3DRS_INDEXEDVERTEXBLENDENABLE,
    D3DRS_TWEENFACTOR,
};

// Shade mode and the fog start, end and density are in the vertex list too, so either kind of
// block replays them. A state added here has to stay below kRecordedRenderStates, because its
// number indexes the arrays of the block without a check.
constexpr DWORD kPixelRenderStates[] = {
    D3DRENDERSTATE_ZENABLE,
    D3DRENDERSTATE_FILLMODE,
    D3DRENDERSTATE_SHADEMODE,
    D3DRENDERSTATE_LINEPATTERN,
    D3DRENDERSTATE_ZWRITEENABLE,
    D3DRENDERSTATE_ALPHATESTENABLE,
    D3DRENDERSTATE_LASTPIXEL,
    D3DRENDERSTATE_SRCBLEND,
    D3DRENDERSTATE_DESTBLEND,
    D3DRENDERSTATE_ZFUNC,
    D3DRENDERSTATE_ALPHAREF,
    D3DRENDERSTATE_ALPHAFUNC,
    D3DRENDERSTATE_DITHERENABLE,
    D3DRENDERSTATE_STIPPLEDALPHA,
    D3DRENDERSTATE_FOGSTART,
    D3DRENDERSTATE_FOGEND,
    D3DRENDERSTATE_FOGDENSITY,
    D3DRENDERSTATE_EDGEANTIALIAS,
    D3DRENDERSTATE_ALPHABLENDENABLE,
    D3DRENDERSTATE_ZBIAS,
    D3DRENDERSTATE_STENCILENABLE,
    D3DRENDERSTATE_STENCILFAIL,
    D3DRENDERSTATE_STENCILZFAIL,
    D3DRENDERSTATE_STENCILPASS,
    D3DRENDERSTATE_STENCILFUNC,
    D3DRENDERSTATE_STENCILREF,
    D3DRENDERSTATE_STENCILMASK,
    D3DRENDERSTATE_STENCILWRITEMASK,
    D3DRENDERSTATE_TEXTUREFACTOR,
    D3DRENDERSTATE_WRAP0,
    D3DRENDERSTATE_WRAP1,
    D3DRENDERSTATE_WRAP2,
    D3DRENDERSTATE_WRAP3,
    D3DRENDERSTATE_WRAP4,
    D3DRENDERSTATE_WRAP5,
    D3DRENDERSTATE_WRAP6,
    D3DRENDERSTATE_WRAP7,
    D3DRS_COLORWRITEENABLE,
    D3DRS_BLENDOP,
};

// Both are in the pixel list as well. Stage state numbers serve as shifts within the one word
// dwAllowedTSS, so they have to be below 32.
constexpr DWORD kVertexStageStates[] = {D3DTSS_TEXCOORDINDEX, D3DTSS_TEXTURETRANSFORMFLAGS};

// All but the texture and the old form of the addressing modes.
constexpr DWORD kPixelStageStates[] = {
    D3DTSS_COLOROP,
    D3DTSS_COLORARG1,
    D3DTSS_COLORARG2,
    D3DTSS_ALPHAOP,
    D3DTSS_ALPHAARG1,
    D3DTSS_ALPHAARG2,
    D3DTSS_BUMPENVMAT00,
    D3DTSS_BUMPENVMAT01,
    D3DTSS_BUMPENVMAT10,
    D3DTSS_BUMPENVMAT11,
    D3DTSS_TEXCOORDINDEX,
    D3DTSS_ADDRESSU,
    D3DTSS_ADDRESSV,
    D3DTSS_BORDERCOLOR,
    D3DTSS_MAGFILTER,
    D3DTSS_MINFILTER,
    D3DTSS_MIPFILTER,
    D3DTSS_MIPMAPLODBIAS,
    D3DTSS_MAXMIPLEVEL,
    D3DTSS_MAXANISOTROPY,
    D3DTSS_BUMPENVLSCALE,
    D3DTSS_BUMPENVLOFFSET,
    D3DTSS_TEXTURETRANSFORMFLAGS,
    D3DTSS_ADDRESSW,
    D3DTSS_COLORARG0,
    D3DTSS_ALPHAARG0,
    D3DTSS_RESULTARG,
};

// Bits count from the low end of word 0: bit 37 is bit 5 of word 1, since 37 / 32 is 1 with 5 left
// over. There is no range check, so the caller has to keep iBit within the array.
template <std::size_t cWords>
constexpr void SetBit(DWORD (&adwBits)[cWords], ULONG iBit) {
    adwBits[iBit / kBitsPerStateWord] |= 1u << iBit % kBitsPerStateWord;
}

template <std::size_t cWords>
constexpr bool HasBit(const DWORD (&adwBits)[cWords], ULONG iBit) {
    return adwBits[iBit / kBitsPerStateWord] & 1u << iBit % kBitsPerStateWord;
}

// In increasing order, a word of bits at a time, so that a block of a few states costs little.
template <typename Visit>
void ForEachBit(std::span<const DWORD> bits, Visit visit) {
    for (ULONG iWord = 0; iWord < bits.size(); ++iWord) {
        // Subtracting 1 and masking drops the lowest set bit: 0x28 visits 3, becomes 0x20, visits
        // 5 and ends. The walk runs on a copy of the word, so a visit may change the bits of that
        // word without disturbing it.
        for (DWORD dwLeft = bits[iWord]; dwLeft; dwLeft &= dwLeft - 1) {
            visit(iWord * kBitsPerStateWord + std::countr_zero(dwLeft));
        }
    }
}

void AllowStates(StateBlock& block, std::span<const DWORD> renderStates, std::span<const DWORD> stageStates) {
    for (const DWORD dwState : renderStates) SetBit(block.adwAllowedRS, dwState);
    for (const DWORD dwState : stageStates) block.dwAllowedTSS |= 1u << dwState;
}

// A type other than the two named ones counts as a full block. Only that block gets kOther, so
// viewports, z ranges, materials, transforms and clip planes are not recorded into pixel or vertex
// blocks.
DWORD GroupsOfType(DWORD dwType) {
    if (dwType == D3DSBT_PIXELSTATE) return group::kPixel;
    if (dwType == D3DSBT_VERTEXSTATE) return group::kVertex;
    return group::kAll;
}

using StateBlockList = SinglyLinkedList<StateBlock>;
using LightList = SinglyLinkedList<RecordedLight>;
using ChunkList = SinglyLinkedList<StateBlockChunk, &StateBlockChunk::pNextChunk>;

void FreeRecordedLights(StateBlock& block) {
    LightList lights{block.pFirstLight};
    while (RecordedLight* const pLight = lights.PopFront()) D3DFreeMem(pLight);
    // The list does not know the tail. Left as it was, it would make the next RecordLight append
    // behind freed memory.
    block.pLastLight = nullptr;
}

// A block that stops recording leaves the count, which must stay that of the blocks still recording.
void StopRecording(StateBlockTable& table, StateBlock& block) {
    // Ending a block twice, or deleting one already ended, must not lower the count again: from 0
    // it would wrap round, and IsRecording would stay true.
    if (!block.bRecording) return;
    block.bRecording = FALSE;
    --table.dwRecordingCount;
}

// The block keeps its place in the list.
void ClearStateBlock(StateBlockTable& table, StateBlock& block) {
    // Both calls need what the memset wipes: StopRecording reads bRecording, and the lights are
    // reached through their head pointer.
    StopRecording(table, block);
    FreeRecordedLights(block);
    StateBlock* const pNext = block.pNext;
    const DWORD dwHandle = block.dwHandle;
    // The block stays at its address, so its table slot remains right. The zeros drop the type,
    // allowed and present bits, and nothing from the earlier recording is replayed.
    std::memset(&block, 0, sizeof block);
    block.pNext = pNext;
    block.dwHandle = dwHandle;
}

void FreeStateBlock(StateBlock& block) {
    FreeRecordedLights(block);
    D3DFreeMem(&block);
}

// Null for a handle at or above the capacity.
StateBlock** SlotOf(StateBlockTable& table, DWORD dwHandle) {
    if (dwHandle >= table.dwCapacity) return nullptr;
    // Handle 1300 lies in chunk 1300 / 512 = 2 at slot 276. The loop steps twice, to the first
    // linked chunk and then to the second. A handle below 512 skips the loop and uses the slots
    // inside the table.
    StateBlock** ppChunkSlots = table.apSlot;
    StateBlockChunk* pChunk = table.pNextChunk;
    for (DWORD iChunk = dwHandle / kStateBlockChunkSlots; iChunk > 0;
         --iChunk, pChunk = ChunkList::Next(*pChunk)) {
        ppChunkSlots = pChunk->apSlot;
    }
    return &ppChunkSlots[dwHandle % kStateBlockChunkSlots];
}

// Frees the chunks beyond the first `dwCapacity` slots.
void ShrinkStateBlockTable(StateBlockTable& table, DWORD dwCapacity) {
    ChunkList chunks{table.pNextChunk};
    StateBlockChunk* pLastKept = nullptr;
    // With 1024 the loop runs once and keeps one linked chunk beside the table's own 512 slots.
    // With 512 or 0 all linked chunks go. Blocks in the freed slots are not looked at, so none may
    // be left there.
    for (DWORD dwKept = kStateBlockChunkSlots; dwKept < dwCapacity; dwKept += kStateBlockChunkSlots) {
        pLastKept = pLastKept ? ChunkList::Next(*pLastKept) : chunks.First();
    }
    while (StateBlockChunk* const pChunk = chunks.RemoveAfter(pLastKept)) D3DFreeMem(pChunk);
    table.dwCapacity = dwCapacity;
}

// The hooks record into the block begun last while it is still recording, and only what its kind allows.
StateBlock* RecordingBlock(StateBlockTable& table, DWORD dwGroup) {
    // When a second block is begun before the first has ended, both count as recording but the
    // second alone is filled. Ending the second does not return to the first.
    StateBlock* const pBlock = table.pRecording;
    // One shared group bit is enough, so kAll admits a block of any kind and kOther only a full
    // one.
    return pBlock && pBlock->bRecording && pBlock->dwTypeBits & dwGroup ? pBlock : nullptr;
}

void ExecuteRenderStates(D3DContext& ctx, const StateBlock& block) {
    // The states go out by ascending number, not in the order of recording, and a state recorded
    // twice has kept only its last value.
    ForEachBit(block.adwRSPresent, [&](ULONG dwState) {
        const D3DHAL_DP2RENDERSTATE state{dwState, block.adwRenderState[dwState]};
        SetRenderStates(ctx, {&state, 1});
    });
}

void ExecuteStageStates(D3DContext& ctx, const StateBlock& block) {
    for (WORD iStage = 0; iStage < kTextureStages; ++iStage) {
        ForEachBit({&block.adwTSSPresent[iStage], 1}, [&](ULONG iState) {
            const D3DHAL_DP2TEXTURESTAGESTATE state{iStage, static_cast<WORD>(iState),
                                                    block.adwTSS[iStage][iState]};
            SetTextureStageStates(ctx, {&state, 1});
        });
    }
}

void ExecuteLights(D3DContext& ctx, StateBlock& block) {
    // Lights keep their order of recording, because one light can appear several times, as with
    // its data followed by an enable.
    for (const RecordedLight& light : LightList{block.pFirstLight}) {
        // An enable or disable record holds no light data, so it passes null instead of the unused
        // member.
        const D3DLIGHT7* const pData = light.dwDataType == D3DHAL_SETLIGHT_DATA ? &light.light : nullptr;
        SetLight(ctx, light.dwIndex, light.dwDataType, pData);
        SwTnLSetLight(ctx, light.dwIndex, light.dwDataType, pData);
    }
}

void ExecuteTransforms(D3DContext& ctx, const StateBlock& block) {
    ForEachBit(block.adwTransformPresent, [&](ULONG dwType) {
        SetTransformSlot(ctx, dwType, block.afTransform[dwType]);
        SwTnLSetTransform(ctx, dwType, block.afTransform[dwType]);
    });
}

void ExecuteClipPlanes(D3DContext& ctx, const StateBlock& block) {
    ForEachBit({&block.dwClipPlanePresent, 1}, [&](ULONG iPlane) {
        const Vector4& plane = block.afClipPlane[iPlane];
        SetClipPlane(ctx, {iPlane, {plane[0], plane[1], plane[2], plane[3]}});
    });
}

void ExecuteShaderState(D3DContext& ctx, const StateBlock& block) {
    if (block.bShaderPresent) SetVertexShader(ctx, block.dwVertexShader);
    if (block.bStreamPresent) SetStreamSource(ctx, {0, block.dwStreamHandle, block.dwStreamStride});
    if (block.bIndicesPresent) SetIndices(ctx, {block.dwIndexHandle, block.dwIndexStride});
    ForEachBit(block.adwConstPresent, [&](ULONG iRegister) {
        SetVertexShaderConstant(ctx, iRegister, {&block.afShaderConst[iRegister], 1});
    });
}

// A light that the context does not have, which a recorded index can name, is left as it was recorded.
void CaptureLights(const D3DContext& ctx, StateBlock& block) {
    const LightState& lights = ctx.lights;
    for (RecordedLight& light : LightList{block.pFirstLight}) {
        if (light.dwIndex >= lights.dwLightCapacity) continue;
        const D3DLightRecord& current = lights.pLights[light.dwIndex];
        if (light.dwDataType == D3DHAL_SETLIGHT_DATA) {
            light.light = current.Light;
        } else if (light.dwDataType == D3DHAL_SETLIGHT_ENABLE ||
                   light.dwDataType == D3DHAL_SETLIGHT_DISABLE) {
            // The switch is held in the record type itself. A light recorded as enabled and
            // switched off since then becomes D3DHAL_SETLIGHT_DISABLE, and the next execution
            // turns it off.
            light.dwDataType = current.bEnabled ? D3DHAL_SETLIGHT_ENABLE : D3DHAL_SETLIGHT_DISABLE;
        }
    }
}

void CaptureStates(const D3DContext& ctx, StateBlock& block) {
    ForEachBit(block.adwRSPresent, [&](ULONG dwState) { block.adwRenderState[dwState] = ctx.rs[dwState]; });
    for (ULONG iStage = 0; iStage < kTextureStages; ++iStage) {
        ForEachBit({&block.adwTSSPresent[iStage], 1},
                   [&](ULONG iState) { block.adwTSS[iStage][iState] = ctx.stages.adwTSS[iStage][iState]; });
    }
}

void CaptureTransformState(const D3DContext& ctx, StateBlock& block) {
    const TransformState& transforms = ctx.transforms;
    if (block.bViewportPresent) block.viewport = transforms.viewport;
    if (block.bMaterialPresent) block.material = transforms.material;
    if (block.bZRangePresent) block.zRange = {transforms.fMinZ, transforms.fMaxZ};
    ForEachBit(block.adwTransformPresent,
               [&](ULONG dwType) { block.afTransform[dwType] = transforms.aMatrixSlots[dwType]; });
    ForEachBit({&block.dwClipPlanePresent, 1},
               [&](ULONG iPlane) { block.afClipPlane[iPlane] = transforms.afClipPlane[iPlane]; });
}

void CaptureShaderState(const D3DContext& ctx, StateBlock& block) {
    const Dx8ShaderState& shaders = ctx.shaders;
    if (block.bShaderPresent) {
        // A fixed-function shader has no record, only its vertex format.
        const DWORD dwHandle = GetShaderHandle(shaders.pCurrentShader);
        block.dwVertexShader = dwHandle ? dwHandle : shaders.dwCurrentHandle;
    }
    if (block.bStreamPresent) {
        block.dwStreamHandle = shaders.stream.dwHandle;
        block.dwStreamStride = shaders.stream.dwStride;
    }
    if (block.bIndicesPresent) {
        block.dwIndexHandle = shaders.indices.dwHandle;
        block.dwIndexStride = shaders.indices.dwStride;
    }
    ForEachBit(block.adwConstPresent,
               [&](ULONG iRegister) { block.afShaderConst[iRegister] = shaders.afConstants[iRegister]; });
}

}  // namespace

void InitStateBlockTable(StateBlockTable& table) {
    std::memset(&table, 0, sizeof table);
    // The first 512 slots lie in the table itself, so it can hold blocks before a chunk is
    // allocated.
    table.dwCapacity = kStateBlockChunkSlots;
}

void DestroyStateBlockTable(StateBlockTable& table) {
    StateBlockList blocks{table.pFirstBlock};
    while (StateBlock* const pBlock = blocks.PopFront()) FreeStateBlock(*pBlock);
    // The blocks are gone by now, reached through the list and not the slots. The memset below
    // then clears the table's own slots and pRecording, which can still point at freed blocks.
    ShrinkStateBlockTable(table, 0);
    std::memset(&table, 0, sizeof table);
}

bool GrowStateBlockTable(StateBlockTable& table) {
    // Near the top of the range another 512 would wrap the capacity to a small number while the
    // chain of chunks stayed long.
    if (table.dwCapacity > ~DWORD{0} - kStateBlockChunkSlots) return false;
    // The slots are not filled here, so the code relies on D3DAllocMem to hand out zeroed memory,
    // as it does for new blocks.
    auto* const pChunk = static_cast<StateBlockChunk*>(D3DAllocMem(sizeof(StateBlockChunk)));
    if (!pChunk) return false;

    ChunkList chunks{table.pNextChunk};
    // A chunk's place in the chain decides its handles, so a new one goes last; anywhere else it
    // would shift the slots of existing handles.
    chunks.InsertAfter(chunks.Last(), *pChunk);
    table.dwCapacity += kStateBlockChunkSlots;
    return true;
}

StateBlock* StateBlockLookup(const StateBlockTable& table, DWORD dwHandle) {
    // The cast lets a reader share SlotOf, and nothing is written through the result.
    StateBlock* const* const ppSlot = SlotOf(const_cast<StateBlockTable&>(table), dwHandle);
    return ppSlot ? *ppSlot : nullptr;
}

void SetStateBlockSlot(StateBlockTable& table, DWORD dwHandle, StateBlock* pBlock) {
    if (StateBlock** const ppSlot = SlotOf(table, dwHandle)) *ppSlot = pBlock;
}

// The slots come first, so that a block is never linked into a table that cannot find it.
StateBlock* CreateStateBlock(StateBlockTable& table, DWORD dwHandle) {
    // Does not look for a block that already has this handle, so the caller has to: a second one
    // would take the slot while the first stayed in the list.
    if (dwHandle >= kStateBlockHandleLimit) return nullptr;
    auto* const pBlock = static_cast<StateBlock*>(D3DAllocMem(sizeof(StateBlock)));
    if (!pBlock) return nullptr;

    const DWORD dwCapacity = table.dwCapacity;
    while (dwHandle >= table.dwCapacity) {
        if (GrowStateBlockTable(table)) continue;
        // Only the chunks added by this call go, and they hold no blocks yet.
        ShrinkStateBlockTable(table, dwCapacity);
        D3DFreeMem(pBlock);
        return nullptr;
    }
    pBlock->dwHandle = dwHandle;
    StateBlockList{table.pFirstBlock}.PushFront(*pBlock);
    SetStateBlockSlot(table, dwHandle, pBlock);
    ++table.dwBlockCount;
    return pBlock;
}

void BeginStateBlock(StateBlockTable& table, DWORD dwHandle, DWORD dwType) {
    StateBlock* pBlock = StateBlockLookup(table, dwHandle);
    if (pBlock) {
        // A block begun again is wiped, not replaced. If it was still recording, this lowers the
        // count that the end of the function raises, so beginning the same handle twice counts
        // once.
        ClearStateBlock(table, *pBlock);
    } else if (!(pBlock = CreateStateBlock(table, dwHandle))) {
        return;
    }
    table.pRecording = pBlock;
    // The type bits are zero here, from the clear or the allocation. A full block passes both
    // tests below and gets both lists.
    pBlock->dwTypeBits |= GroupsOfType(dwType);
    if (pBlock->dwTypeBits & group::kVertex) AllowStates(*pBlock, kVertexRenderStates, kVertexStageStates);
    if (pBlock->dwTypeBits & group::kPixel) AllowStates(*pBlock, kPixelRenderStates, kPixelStageStates);
    pBlock->bRecording = TRUE;
    ++table.dwRecordingCount;
}

void EndStateBlock(StateBlockTable& table, DWORD dwHandle) {
    // An unknown handle is ignored. pRecording still points at the block, and it is the cleared
    // bRecording that stops further recording.
    if (StateBlock* const pBlock = StateBlockLookup(table, dwHandle)) StopRecording(table, *pBlock);
}

void DeleteStateBlock(StateBlockTable& table, DWORD dwHandle) {
    StateBlockList blocks{table.pFirstBlock};
    StateBlock* const pBlock =
        blocks.Find([=](const StateBlock& block) { return block.dwHandle == dwHandle; });
    if (!pBlock) return;

    StopRecording(table, *pBlock);
    blocks.Remove(*pBlock);
    // Otherwise the next Record call would read bRecording from freed memory.
    if (table.pRecording == pBlock) table.pRecording = nullptr;
    FreeStateBlock(*pBlock);
    // Uses the argument, as the block is freed by now. A slot left behind would let
    // StateBlockLookup return the freed block.
    SetStateBlockSlot(table, dwHandle, nullptr);
    --table.dwBlockCount;
}

void ExecuteStateBlock(D3DContext& ctx, DWORD dwHandle) {
    StateBlock* const pBlock = StateBlockLookup(ctx.stateBlocks, dwHandle);
    if (!pBlock) return;
    StateBlock& block = *pBlock;

    ExecuteRenderStates(ctx, block);
    ExecuteStageStates(ctx, block);
    if (block.bViewportPresent) SetViewportInfo(ctx, block.viewport);
    ExecuteLights(ctx, block);
    if (block.bMaterialPresent) {
        SetMaterial(ctx, block.material);
        SwTnLSetMaterial(ctx, block.material);
    }
    if (block.bZRangePresent) SetZRange(ctx, block.zRange);
    ExecuteTransforms(ctx, block);
    ExecuteClipPlanes(ctx, block);
    ExecuteShaderState(ctx, block);
}

// Keeps the present bits and replaces the values behind them, so a later execution brings back the
// context as it is now, for the recorded states only.
void CaptureStateBlock(D3DContext& ctx, DWORD dwHandle) {
    StateBlock* const pBlock = StateBlockLookup(ctx.stateBlocks, dwHandle);
    if (!pBlock) return;
    CaptureStates(ctx, *pBlock);
    CaptureTransformState(ctx, *pBlock);
    CaptureLights(ctx, *pBlock);
    CaptureShaderState(ctx, *pBlock);
}

// Only the states that the context mirrors can be captured.
void RecordRenderState(StateBlockTable& table, const D3DHAL_DP2RENDERSTATE& state) {
    StateBlock* const pBlock = RecordingBlock(table, group::kAll);
    const DWORD dwState = state.RenderState;
    if (!pBlock || dwState >= kMirroredRenderStates) return;
    // Stored even when the kind of block does not allow the state. Without its present bit the
    // value is neither replayed nor captured.
    pBlock->adwRenderState[dwState] = state.dwState;
    if (HasBit(pBlock->adwAllowedRS, dwState)) SetBit(pBlock->adwRSPresent, dwState);
}

void RecordTextureStageState(StateBlockTable& table, const D3DHAL_DP2TEXTURESTAGESTATE& state) {
    StateBlock* const pBlock = RecordingBlock(table, group::kAll);
    if (!pBlock || state.wStage >= kTextureStages || state.TSState >= kRecordedStageStates) return;
    pBlock->adwTSS[state.wStage][state.TSState] = state.dwValue;
    // The mask does the test and the marking at once: D3DTSS_COLOROP in a vertex block is not
    // allowed, so the result is 0 and no bit is added.
    pBlock->adwTSSPresent[state.wStage] |= pBlock->dwAllowedTSS & 1u << state.TSState;
}

void RecordViewport(StateBlockTable& table, const D3DHAL_DP2VIEWPORTINFO& viewport) {
    if (StateBlock* const pBlock = RecordingBlock(table, group::kOther)) {
        pBlock->viewport = viewport;
        pBlock->bViewportPresent = TRUE;
    }
}

void RecordZRange(StateBlockTable& table, const D3DHAL_DP2ZRANGE& range) {
    if (StateBlock* const pBlock = RecordingBlock(table, group::kOther)) {
        pBlock->zRange = range;
        pBlock->bZRangePresent = TRUE;
    }
}

void RecordMaterial(StateBlockTable& table, const D3DMATERIAL7& material) {
    if (StateBlock* const pBlock = RecordingBlock(table, group::kOther)) {
        pBlock->material = material;
        pBlock->bMaterialPresent = TRUE;
    }
}

// A light that finds no memory is not recorded.
void RecordLight(StateBlockTable& table, const D3DHAL_DP2SETLIGHT& change, const D3DLIGHT7* pLight) {
    StateBlock* const pBlock = RecordingBlock(table, group::kVertex);
    if (!pBlock) return;
    auto* const pRecorded = static_cast<RecordedLight*>(D3DAllocMem(sizeof(RecordedLight)));
    if (!pRecorded) return;

    pRecorded->dwIndex = change.dwIndex;
    pRecorded->dwDataType = change.dwDataType;
    if (change.dwDataType == D3DHAL_SETLIGHT_DATA && pLight) pRecorded->light = *pLight;
    // The tail spares a walk through the list and keeps the order of the changes. It is null for
    // an empty list, and the new light then becomes the first.
    LightList{pBlock->pFirstLight}.InsertAfter(pBlock->pLastLight, *pRecorded);
    pBlock->pLastLight = pRecorded;
}

void RecordTransform(StateBlockTable& table, const D3DHAL_DP2SETTRANSFORM& transform) {
    StateBlock* const pBlock = RecordingBlock(table, group::kOther);
    if (!pBlock || transform.xfrmType >= kRecordedTransforms) return;
    pBlock->afTransform[transform.xfrmType] = transform.matrix;
    // Transform 259 marks bit 3 of word 8, since 259 is 8 * 32 + 3.
    SetBit(pBlock->adwTransformPresent, transform.xfrmType);
}

void RecordClipPlane(StateBlockTable& table, const D3DHAL_DP2SETCLIPPLANE& plane) {
    StateBlock* const pBlock = RecordingBlock(table, group::kOther);
    if (!pBlock || plane.dwIndex >= kUserClipPlanes) return;
    pBlock->afClipPlane[plane.dwIndex] = std::to_array(plane.plane);
    pBlock->dwClipPlanePresent |= 1u << plane.dwIndex;
}

// Only stream 0 is replayed, so only its binding is kept.
void RecordStreamSource(StateBlockTable& table, const D3DHAL_DP2SETSTREAMSOURCE& source) {
    StateBlock* const pBlock = RecordingBlock(table, group::kVertex);
    if (!pBlock || source.dwStream != 0) return;
    pBlock->dwStreamHandle = source.dwVBHandle;
    pBlock->dwStreamStride = source.dwStride;
    pBlock->bStreamPresent = TRUE;
}

void RecordIndices(StateBlockTable& table, const D3DHAL_DP2SETINDICES& indices) {
    if (StateBlock* const pBlock = RecordingBlock(table, group::kVertex)) {
        pBlock->dwIndexHandle = indices.dwVBHandle;
        pBlock->dwIndexStride = indices.dwStride;
        pBlock->bIndicesPresent = TRUE;
    }
}

void RecordVertexShader(StateBlockTable& table, const D3DHAL_DP2VERTEXSHADER& shader) {
    if (StateBlock* const pBlock = RecordingBlock(table, group::kVertex)) {
        pBlock->dwVertexShader = shader.dwHandle;
        pBlock->bShaderPresent = TRUE;
    }
}

// A range that leaves the registers is not recorded at all.
void RecordShaderConstants(StateBlockTable& table, DWORD iFirst, std::span<const Vector4> constants) {
    StateBlock* const pBlock = RecordingBlock(table, group::kVertex);
    // The size is tested first so that the subtraction cannot wrap, and comparing iFirst with the
    // difference avoids a sum that could. Four constants fit up to iFirst = kShaderConstants - 4.
    // An empty range marks nothing.
    if (!pBlock || constants.size() > kShaderConstants || iFirst > kShaderConstants - constants.size())
        return;
    for (ULONG i = 0; i < constants.size(); ++i) {
        pBlock->afShaderConst[iFirst + i] = constants[i];
        SetBit(pBlock->adwConstPresent, iFirst + i);
    }
}
