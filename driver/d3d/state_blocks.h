// State blocks: sets of states that are recorded in place of being applied, and executed or captured later.
// The blocks of a context are found by their handles through a table of 512-slot chunks.
#pragma once

#include <span>

#include "d3d/capacity.h"
#include "d3d/matrix.h"
#include "platform/d3d.h"
#include "platform/d3d_commands.h"

struct D3DContext;

// Render states from 172 on share their place with the stage states, and are never recorded.
constexpr ULONG kRecordedRenderStates = 172;
constexpr ULONG kRecordedStageStates = D3DTSS_RESULTARG + 1;
constexpr ULONG kRecordedTransforms = 1024;

constexpr ULONG kBitsPerStateWord = 32;

constexpr ULONG BitWordsFor(ULONG cBits) {
    return (cBits + kBitsPerStateWord - 1) / kBitsPerStateWord;
}

// StateBlock::dwTypeBits.
namespace state_group {
constexpr DWORD kPixel = 0x1;
constexpr DWORD kVertex = 0x2;
constexpr DWORD kOther = 0x4;
constexpr DWORD kAll = kPixel | kVertex | kOther;
}  // namespace state_group

struct RecordedLight {
    DWORD dwIndex;
    DWORD dwDataType;
    D3DLIGHT7 light;  // with D3DHAL_SETLIGHT_DATA only
    RecordedLight* pNext;
};
static_assert(sizeof(RecordedLight) == 116);

// What a block recorded is replayed only where its present bit is set.
struct StateBlock {
    DWORD dwHandle;
    DWORD dwTypeBits;  // state_group::
    DWORD bRecording;
    DWORD adwRenderState[kRecordedRenderStates];
    DWORD adwTSS[kTextureStages][kRecordedStageStates];
    DWORD adwAllowedRS[BitWordsFor(kRecordedRenderStates)];
    DWORD dwAllowedTSS;
    D3DHAL_DP2VIEWPORTINFO viewport;
    D3DHAL_DP2ZRANGE zRange;
    D3DMATERIAL7 material;
    RecordedLight* pFirstLight;
    RecordedLight* pLastLight;
    D3DMATRIX afTransform[kRecordedTransforms];
    Vector4 afClipPlane[kUserClipPlanes];
    DWORD dwStreamHandle;
    DWORD dwStreamStride;
    DWORD dwIndexHandle;
    DWORD dwIndexStride;
    DWORD dwVertexShader;
    Vector4 afShaderConst[kShaderConstants];
    DWORD adwRSPresent[BitWordsFor(kRecordedRenderStates)];
    DWORD adwTSSPresent[kTextureStages];
    DWORD bViewportPresent;
    DWORD bZRangePresent;
    DWORD bMaterialPresent;
    DWORD adwTransformPresent[BitWordsFor(kRecordedTransforms)];
    DWORD dwClipPlanePresent;
    DWORD bStreamPresent;
    DWORD bIndicesPresent;
    DWORD bShaderPresent;
    DWORD adwConstPresent[BitWordsFor(kShaderConstants)];
    StateBlock* pNext;
};
static_assert(sizeof(StateBlock) == 68'572);

constexpr ULONG kStateBlockChunkSlots = 512;

// The runtime numbers its blocks from 1. A handle from beyond this would make the table grow chunk after
// chunk through all of pool memory, so it is refused as a block that cannot be made.
constexpr ULONG kStateBlockHandleLimit = 0x10000;

// The slots of the handles beyond the first chunk.
struct StateBlockChunk {
    StateBlock* apSlot[kStateBlockChunkSlots];
    StateBlockChunk* pNextChunk;
};
static_assert(sizeof(StateBlockChunk) == 2052);

// All zeros is a table without blocks and without slots; InitStateBlockTable gives it its first chunk.
struct StateBlockTable {
    StateBlock* pFirstBlock;
    DWORD dwBlockCount;
    DWORD dwRecordingCount;  // of the blocks whose bRecording is set
    StateBlock* apSlot[kStateBlockChunkSlots];
    StateBlockChunk* pNextChunk;
    DWORD dwCapacity;
    StateBlock* pRecording;  // the block begun last, which may have been ended since

    bool IsRecording() const { return dwRecordingCount != 0; }
};

void InitStateBlockTable(StateBlockTable& table);
void DestroyStateBlockTable(StateBlockTable& table);

void BeginStateBlock(StateBlockTable& table, DWORD dwHandle, DWORD dwType);
void EndStateBlock(StateBlockTable& table, DWORD dwHandle);
void DeleteStateBlock(StateBlockTable& table, DWORD dwHandle);
void ExecuteStateBlock(D3DContext& ctx, DWORD dwHandle);
void CaptureStateBlock(D3DContext& ctx, DWORD dwHandle);

// Null when memory is short, and the table is then as it was.
StateBlock* CreateStateBlock(StateBlockTable& table, DWORD dwHandle);
bool GrowStateBlockTable(StateBlockTable& table);
StateBlock* StateBlockLookup(const StateBlockTable& table, DWORD dwHandle);
void SetStateBlockSlot(StateBlockTable& table, DWORD dwHandle, StateBlock* pBlock);

// They take the records as the application sent them, unchecked.
void RecordRenderState(StateBlockTable& table, const D3DHAL_DP2RENDERSTATE& state);
void RecordTextureStageState(StateBlockTable& table, const D3DHAL_DP2TEXTURESTAGESTATE& state);
void RecordViewport(StateBlockTable& table, const D3DHAL_DP2VIEWPORTINFO& viewport);
void RecordZRange(StateBlockTable& table, const D3DHAL_DP2ZRANGE& range);
void RecordMaterial(StateBlockTable& table, const D3DMATERIAL7& material);
void RecordLight(StateBlockTable& table, const D3DHAL_DP2SETLIGHT& change, const D3DLIGHT7* pLight);
void RecordTransform(StateBlockTable& table, const D3DHAL_DP2SETTRANSFORM& transform);
void RecordClipPlane(StateBlockTable& table, const D3DHAL_DP2SETCLIPPLANE& plane);
void RecordStreamSource(StateBlockTable& table, const D3DHAL_DP2SETSTREAMSOURCE& source);
void RecordIndices(StateBlockTable& table, const D3DHAL_DP2SETINDICES& indices);
void RecordVertexShader(StateBlockTable& table, const D3DHAL_DP2VERTEXSHADER& shader);
void RecordShaderConstants(StateBlockTable& table, DWORD iFirst, std::span<const Vector4> constants);
