// Every command that the driver knows, and the few lines that lead from each to its setter.
#include <algorithm>
#include <array>
#include <cstring>

#include "d3d/buffers.h"
#include "d3d/clear.h"
#include "d3d/context.h"
#include "d3d/dp2_primitives.h"
#include "d3d/dp2_records.h"
#include "d3d/dx8_draw.h"
#include "d3d/stamps.h"
#include "d3d/state_emission.h"
#include "d3d/texture_blit.h"

namespace {

// An execute buffer can ask for the states up to the end of the stipple pattern.
constexpr ULONG kExecuteBufferStates = D3DRENDERSTATE_STIPPLEPATTERN31 + 1;

// While a state block is being recorded, the record goes there and is not applied.
template <auto Record, auto Set>
constexpr auto RecordOr = [](D3DContext& ctx, const auto& record) {
    // The test is made for each record, not once for the command, and the same record goes to
    // either side. Recording needs only the state blocks, while applying needs the whole context.
    if (ctx.stateBlocks.IsRecording()) {
        Record(ctx.stateBlocks, record);
    } else {
        Set(ctx, record);
    }
};

// Kind and place are template arguments, so neither lambda captures anything and each pairing in
// the table gets a measuring and a running routine of its own. Both pass the same layout, so the
// size measured and the vertices drawn rest on one description.
template <PrimitiveKind kind, VertexPlace place>
constexpr Dp2Handler Draw = {
    [](const Dp2Call& call, const Dp2Command& command, ULONG) {
        return MeasureDraw(call, command, {kind, place});
    },
    [](Dp2Call& call, const Dp2Command& command) {
        return RunDraw(call, command, {kind, place});
    },
};

// All states of the command are set before anything is emitted, so a command with many records
// costs one emission.
HRESULT Dp2RenderState(Dp2Call& call, const Dp2Command& command) {
    D3DContext& ctx = call.ctx;
    SetRenderStates(ctx, command.Records<D3DHAL_DP2RENDERSTATE>());
    if (call.data.dwFlags & D3DHALDP2_EXECUTEBUFFER && call.data.lpdwRStates) {
        // The copy comes after the new states are set, so the caller gets them back as this
        // command leaves them. It starts at state 0, which is why the count is the last index plus
        // one.
        std::copy_n(ctx.rs.afRenderState, kExecuteBufferStates, call.data.lpdwRStates);
    }

    // The states may have undone what the second walk has set up.
    if (ctx.replayWalk == ReplayWalk::Second) {
        // In the second walk this takes the place of the ordinary emission and is not added to it.
        SetupThirdStagePass(ctx);
    } else {
        EmitContextState(ctx);
    }
    return DD_OK;
}

// The replay emits the state afterwards.
HRESULT Dp2TextureStageState(Dp2Call& call, const Dp2Command& command) {
    // Unlike the render states, these are only stored here, and the row in the table carries
    // kSteersReplay.
    SetTextureStageStates(call.ctx, command.Records<D3DHAL_DP2TEXTURESTAGESTATE>());
    return DD_OK;
}

// The software transform route is told of the material as well, so a later draw finds it whichever
// route ctx.bSwTnL selects. Transforms and lights are doubled in the same way.
void Dp2SetMaterial(D3DContext& ctx, const D3DMATERIAL7& material) {
    SetMaterial(ctx, material);
    SwTnLSetMaterial(ctx, material);
}

void Dp2SetTransform(D3DContext& ctx, const D3DHAL_DP2SETTRANSFORM& transform) {
    SetTransformSlot(ctx, transform.xfrmType, transform.matrix);
    SwTnLSetTransform(ctx, transform.xfrmType, transform.matrix);
}

// There is no recording branch here: a light is created at once even while a state block is being
// recorded.
void Dp2CreateLight(D3DContext& ctx, const D3DHAL_DP2CREATELIGHT& light) {
    CreateLight(ctx, light.dwIndex);
    SwTnLCreateLight(ctx, light.dwIndex);
}

void Dp2SetLight(D3DContext& ctx, const D3DHAL_DP2SETLIGHT& change) {
    const auto light = TailOf<D3DLIGHT7>(change);
    // A change that carries no light data has an empty tail, but the span's pointer would still
    // point just past the record, where the next record may begin. Null keeps the setters from
    // taking those bytes for a light.
    const D3DLIGHT7* const pLight = light.empty() ? nullptr : light.data();
    // RecordOr does not fit here, because both sides need the pointer to the tail besides the
    // record.
    if (ctx.stateBlocks.IsRecording()) {
        RecordLight(ctx.stateBlocks, change, pLight);
    } else {
        SetLight(ctx, change.dwIndex, change.dwDataType, pLight);
        SwTnLSetLight(ctx, change.dwIndex, change.dwDataType, pLight);
    }
}

// One record, whatever the count says.
constexpr Dp2Handler kUpdatePalette = {
    [](const Dp2Call& call, const Dp2Command& command, ULONG cjLeft) {
        // A command with the count set to 1 is measured in place of the real one, so that only one
        // header and its entries are counted. With 16 entries the tail is 16 * 4 = 64 bytes. If
        // not even the header fits in cjLeft, the result is the header's size, which is larger
        // than cjLeft.
        return MeasureRecords<D3DHAL_DP2UPDATEPALETTE>(call, {1, command.pjBody}, cjLeft);
    },
    [](Dp2Call& call, const Dp2Command& command) {
        const auto& update = command.At<D3DHAL_DP2UPDATEPALETTE>();
        Dp2UpdatePalette(call.ctx, update, TailOf<DWORD>(update));
        return DD_OK;
    },
};

// Beginning, ending and deleting touch only the stored blocks. Executing and capturing take the
// context, since they move state between a block and the current settings. An operation not listed
// does nothing.
void Dp2StateSetRecord(D3DContext& ctx, const D3DHAL_DP2STATESET& change) {
    switch (change.dwOperation) {
        case D3DHAL_STATESETBEGIN: return BeginStateBlock(ctx.stateBlocks, change.dwParam, change.sbType);
        case D3DHAL_STATESETEND: return EndStateBlock(ctx.stateBlocks, change.dwParam);
        case D3DHAL_STATESETDELETE: return DeleteStateBlock(ctx.stateBlocks, change.dwParam);
        case D3DHAL_STATESETEXECUTE: return ExecuteStateBlock(ctx, change.dwParam);
        case D3DHAL_STATESETCAPTURE: return CaptureStateBlock(ctx, change.dwParam);
    }
}

HRESULT Dp2StateSet(Dp2Call& call, const Dp2Command& command) {
    for (const auto& change : command.Records<D3DHAL_DP2STATESET>()) Dp2StateSetRecord(call.ctx, change);
    // One emission after the loop covers every block that the command has executed; the records
    // themselves are handled in order.
    EmitContextState(call.ctx);
    return DD_OK;
}

// After work that has used up the coming fence and loaded registers of its own.
void ResumeDrawing(D3DContext& ctx) {
    StampBoundSurfaces(ctx);
    EmitContextState(ctx);
}

// The draws so far are stamped with a fence that a copy by the processor may have to wait for.
HRESULT Dp2TexBlts(Dp2Call& call, const Dp2Command& command) {
    // The fence goes out once, ahead of the first blit, and the bound surfaces are stamped anew
    // only after the last one.
    EmitContextFence(call.ctx);
    for (const auto& blit : command.Records<D3DHAL_DP2TEXBLT>()) Dp2TexBlt(call.ctx, blit);
    ResumeDrawing(call.ctx);
    return DD_OK;
}

HRESULT Dp2ChangeTarget(D3DContext& ctx, const D3DHAL_DP2SETRENDERTARGET& handles) {
    // On failure neither the stamps nor the emitted state are touched, and the error goes back to
    // the caller. The row uses Last, so of several target changes in one command only the final
    // one is carried out.
    if (const HRESULT hr = Dp2SetRenderTarget(ctx, handles); hr != DD_OK) return hr;
    StampTargets(ctx);
    EmitContextState(ctx);
    return DD_OK;
}

// One record, and the count is that of the rectangles.
constexpr Dp2Handler kClear = {
    [](const Dp2Call& call, const Dp2Command& command, ULONG cjLeft) {
        // RECTL has no tail, so its part is simply the count times 16 bytes: three rectangles add
        // 48. With a count of zero the fixed part is still there and is still measured.
        return sizeof(D3DHAL_DP2CLEAR) + MeasureRecords<RECTL>(call, command, cjLeft);
    },
    [](Dp2Call& call, const Dp2Command& command) {
        Dp2Clear(call.ctx, command.At<D3DHAL_DP2CLEAR>(), command.Records<RECTL>(sizeof(D3DHAL_DP2CLEAR)));
        ResumeDrawing(call.ctx);
        return DD_OK;
    },
};

// The tail holds the declaration first and the code directly after it, both sized in bytes. A
// declaration of 20 bytes and code of 48 make 17 tokens, of which the first 5 are the declaration
// and the other 12 the code.
HRESULT Dp2CreateVertexShader(D3DContext& ctx, const D3DHAL_DP2CREATEVERTEXSHADER& shader) {
    const auto tokens = TailOf<DWORD>(shader);
    const ULONG cDeclaration = shader.dwDeclSize / sizeof(DWORD);
    // The low two bits of the combined value are clear only if both sizes are multiples of 4.
    // Testing the sum would not do: 6 and 2 add up to 8, yet 6 | 2 is 6 and is refused.
    const bool bWholeTokens = (shader.dwDeclSize | shader.dwCodeSize) % sizeof(DWORD) == 0;
    // The sizes are tested first, so a declaration that ends inside a token never reaches
    // CreateVertexShader. Either failure returns an error, at which ApplyEach leaves the remaining
    // records undone.
    const bool bCreated = bWholeTokens && CreateVertexShader(ctx, shader.dwHandle, tokens.first(cDeclaration),
                                                             tokens.subspan(cDeclaration));
    return bCreated ? DD_OK : D3DERR_DRIVERINTERNALERROR;
}

void Dp2DeleteVertexShader(D3DContext& ctx, const D3DHAL_DP2VERTEXSHADER& shader) {
    DeleteVertexShader(ctx, shader.dwHandle);
}

// Unpacks the handle, so that RecordOr can pair this setter with a recorder that takes the whole
// record.
void Dp2SetVertexShader(D3DContext& ctx, const D3DHAL_DP2VERTEXSHADER& shader) {
    SetVertexShader(ctx, shader.dwHandle);
}

// The tail has one Vector4 for each constant, so a count of 4 brings 64 bytes. The test for
// recording is written out because both sides take the register and the span, not the record.
void Dp2SetShaderConstants(D3DContext& ctx, const D3DHAL_DP2SETVERTEXSHADERCONST& range) {
    if (ctx.stateBlocks.IsRecording()) {
        RecordShaderConstants(ctx.stateBlocks, range.dwRegister, TailOf<Vector4>(range));
    } else {
        SetVertexShaderConstant(ctx, range.dwRegister, TailOf<Vector4>(range));
    }
}

// This one takes the whole call, because the user's vertices and their length belong to the call
// and not to the context. ApplyRecord picks the argument by what the routine accepts.
void Dp2SetUserStream(Dp2Call& call, const D3DHAL_DP2SETSTREAMSOURCEUM& source) {
    SetUserStreamSource(call.ctx, source, call.UserVertices(), call.data.dwVertexLength);
}

// Null unless the surface is a buffer that holds the whole range.
BYTE* BufferRange(const D3DSurfaceRecord* pRecord, DWORD dwOffset, DWORD cj) {
    // The sum is made in 64 bits. In 32 bits an offset of 0xFFFFFFF0 and a size of 0x20 would wrap
    // to 0x10 and pass. A range that ends exactly at cjBuffer is allowed.
    if (!pRecord || !pRecord->fpBuffer || ULONGLONG{dwOffset} + cj > pRecord->cjBuffer) return nullptr;
    // Where there is a private record its data is used in place of fpBuffer, though fpBuffer must
    // be set even then.
    return (pRecord->pBufferPrivate ? pRecord->pBufferPrivate->pData : pRecord->fpBuffer) + dwOffset;
}

void Dp2BufferBlt(D3DContext& ctx, const D3DHAL_DP2BUFFERBLT& blit) {
    const D3DSurfaceRecord* const pDestination = ctx.FindSurface(blit.dwDDDestSurface);
    BYTE* const pjTo = BufferRange(pDestination, blit.dwOffset, blit.rSrc.Size);
    const BYTE* const pjFrom =
        BufferRange(ctx.FindSurface(blit.dwDDSrcSurface), blit.rSrc.Offset, blit.rSrc.Size);
    // Both ranges are checked before a byte is written, so a bad blit is dropped whole and the
    // following records still run.
    if (!pjTo || !pjFrom) return;

    // Earlier draws may still be reading the destination, so its stamp is waited for before the
    // bytes change. pDestination cannot be null here, since pjTo would then be null too.
    if (const D3DBufferRecord* const pBuffer = pDestination->pBufferPrivate) {
        SpinUntil([&] { return !IsStampBusy(*ctx.pCmdStream, pBuffer->stamp); });
    }
    // Source and destination may be the same buffer with overlapping ranges, which memcpy does not
    // permit.
    std::memmove(pjTo, pjFrom, blit.rSrc.Size);
}

using enum PrimitiveKind;
using enum VertexPlace;
using namespace dp2;

// Each row joins an operation to its handler and, where needed, flags. The order of the rows is
// free, as the lookup goes by operation, but an operation listed twice would keep only its later
// row. The record type must match what the routine reads, because the same type also decides how
// far the command extends.
constexpr Dp2Row kDp2Rows[] = {
    {D3DDP2OP_POINTS, All<D3DHAL_DP2POINTS, Dp2Points>, kDraws},
    {D3DDP2OP_LINELIST, Draw<LineList, FromStart>, kDraws},
    {D3DDP2OP_LINELIST_IMM, Draw<LineList, Inline>, kDraws},
    {D3DDP2OP_LINESTRIP, Draw<LineStrip, FromStart>, kDraws},
    {D3DDP2OP_INDEXEDLINELIST, Draw<IndexedLineList, FromZero>, kDraws},
    {D3DDP2OP_INDEXEDLINELIST2, Draw<IndexedLineList, FromStart>, kDraws},
    {D3DDP2OP_INDEXEDLINESTRIP, Draw<IndexedLineStrip, FromStart>, kDraws},
    {D3DDP2OP_TRIANGLELIST, Draw<TriangleList, FromStart>, kDraws},
    {D3DDP2OP_TRIANGLESTRIP, Draw<TriangleStrip, FromStart>, kDraws},
    {D3DDP2OP_TRIANGLEFAN, Draw<TriangleFan, FromStart>, kDraws},
    {D3DDP2OP_TRIANGLEFAN_IMM, Draw<TriangleFan, Inline>, kDraws},
    {D3DDP2OP_INDEXEDTRIANGLELIST, Draw<IndexedTriangleList, FromZero>, kDraws},
    {D3DDP2OP_INDEXEDTRIANGLELIST2, Draw<IndexedTriangleList2, FromStart>, kDraws},
    {D3DDP2OP_INDEXEDTRIANGLESTRIP, Draw<IndexedTriangleStrip, FromStart>, kDraws},
    {D3DDP2OP_INDEXEDTRIANGLEFAN, Draw<IndexedTriangleFan, FromStart>, kDraws},

    {D3DDP2OP_RENDERSTATE, All<D3DHAL_DP2RENDERSTATE, Dp2RenderState>},
    {D3DDP2OP_TEXTURESTAGESTATE, All<D3DHAL_DP2TEXTURESTAGESTATE, Dp2TextureStageState>, kSteersReplay},
    {D3DDP2OP_VIEWPORTINFO, First<D3DHAL_DP2VIEWPORTINFO, RecordOr<RecordViewport, SetViewportInfo>>},
    {D3DDP2OP_WINFO, First<D3DHAL_DP2WINFO, SetWInfo>},
    {D3DDP2OP_ZRANGE, First<D3DHAL_DP2ZRANGE, RecordOr<RecordZRange, SetZRange>>},
    {D3DDP2OP_SETMATERIAL, First<D3DMATERIAL7, RecordOr<RecordMaterial, Dp2SetMaterial>>},
    {D3DDP2OP_SETTRANSFORM, Each<D3DHAL_DP2SETTRANSFORM, RecordOr<RecordTransform, Dp2SetTransform>>},
    {D3DDP2OP_SETCLIPPLANE, Each<D3DHAL_DP2SETCLIPPLANE, RecordOr<RecordClipPlane, SetClipPlane>>},
    {D3DDP2OP_CREATELIGHT, Each<D3DHAL_DP2CREATELIGHT, Dp2CreateLight>, kOnce},
    {D3DDP2OP_SETLIGHT, Each<D3DHAL_DP2SETLIGHT, Dp2SetLight>, kOnce},
    {D3DDP2OP_STATESET, All<D3DHAL_DP2STATESET, Dp2StateSet>, kOnce},

    {D3DDP2OP_SETPALETTE, Each<D3DHAL_DP2SETPALETTE, Dp2SetPalette>, kOnce},
    {D3DDP2OP_UPDATEPALETTE, kUpdatePalette, kOnce},
    {D3DDP2OP_TEXBLT, All<D3DHAL_DP2TEXBLT, Dp2TexBlts>, kOnce},
    {D3DDP2OP_BUFFERBLT, Each<D3DHAL_DP2BUFFERBLT, Dp2BufferBlt>, kOnce},
    {D3DDP2OP_SETRENDERTARGET, Last<D3DHAL_DP2SETRENDERTARGET, Dp2ChangeTarget>, kOnce},
    {D3DDP2OP_CLEAR, kClear, kOnce},

    {D3DDP2OP_CREATEVERTEXSHADER, Each<D3DHAL_DP2CREATEVERTEXSHADER, Dp2CreateVertexShader>, kOnce},
    {D3DDP2OP_DELETEVERTEXSHADER, Each<D3DHAL_DP2VERTEXSHADER, Dp2DeleteVertexShader>, kOnce},
    {D3DDP2OP_SETVERTEXSHADER,
     Last<D3DHAL_DP2VERTEXSHADER, RecordOr<RecordVertexShader, Dp2SetVertexShader>>},
    {D3DDP2OP_SETVERTEXSHADERCONST, Each<D3DHAL_DP2SETVERTEXSHADERCONST, Dp2SetShaderConstants>},
    {D3DDP2OP_SETSTREAMSOURCE,
     Each<D3DHAL_DP2SETSTREAMSOURCE, RecordOr<RecordStreamSource, SetStreamSource>>},
    {D3DDP2OP_SETSTREAMSOURCEUM, First<D3DHAL_DP2SETSTREAMSOURCEUM, Dp2SetUserStream>},
    {D3DDP2OP_SETINDICES, First<D3DHAL_DP2SETINDICES, RecordOr<RecordIndices, SetIndices>>},
    {D3DDP2OP_DRAWPRIMITIVE, Each<D3DHAL_DP2DRAWPRIMITIVE, DX8DrawPrimitive>, kDraws},
    {D3DDP2OP_DRAWINDEXEDPRIMITIVE, Each<D3DHAL_DP2DRAWINDEXEDPRIMITIVE, DX8DrawIndexedPrimitive>, kDraws},
    {D3DDP2OP_DRAWPRIMITIVE2, Each<D3DHAL_DP2DRAWPRIMITIVE2, DX8DrawPrimitive2>, kDraws},
    {D3DDP2OP_DRAWINDEXEDPRIMITIVE2, Each<D3DHAL_DP2DRAWINDEXEDPRIMITIVE2, DX8DrawIndexedPrimitive2>, kDraws},
    {D3DDP2OP_CLIPPEDTRIANGLEFAN, Each<D3DHAL_CLIPPEDTRIANGLEFAN, DX8ClippedTriangleFan>, kDraws},

    // The chip has no pixel shaders, patches or volume textures.
    {D3DDP2OP_CREATEPIXELSHADER, Skipped<D3DHAL_DP2CREATEPIXELSHADER>},
    {D3DDP2OP_DELETEPIXELSHADER, Skipped<D3DHAL_DP2PIXELSHADER>},
    {D3DDP2OP_SETPIXELSHADER, Skipped<D3DHAL_DP2PIXELSHADER>},
    {D3DDP2OP_SETPIXELSHADERCONST, Skipped<D3DHAL_DP2SETVERTEXSHADERCONST>},
    {D3DDP2OP_DRAWRECTPATCH, Each<D3DHAL_DP2DRAWRECTPATCH, DrawRectPatch>},
    {D3DDP2OP_VOLUMEBLT, Skipped<D3DHAL_DP2VOLUMEBLT>},
};

// Built at compile time, so that a lookup is a single index. Operations without a row stay null.
// D3DDP2OP_BUFFERBLT must remain the highest operation in the table: a row beyond it would index
// outside the array, which a constant expression does not allow.
constexpr auto kRowOfOperation = [] {
    std::array<const Dp2Row*, D3DDP2OP_BUFFERBLT + 1> apRows{};
    for (const Dp2Row& row : kDp2Rows) apRows[row.dwOperation] = &row;
    return apRows;
}();

}  // namespace

// Null comes back both for a byte past the end of the array and for a gap within it, so the caller
// must test the result.
const Dp2Row* FindDp2Row(BYTE bCommand) {
    return bCommand < kRowOfOperation.size() ? kRowOfOperation[bCommand] : nullptr;
}
