/*
 * Interprets the command buffer of a DrawPrimitives2 call. Interpret finds the target, the
 * commands and the vertices, brings the chip's state up to date, and lets a CommandWalk step
 * through the buffer. Each step looks up a command's row, measures its body against the bytes
 * left, and only then runs its handler. A Replay can send the walk back over a stretch of
 * commands, so commands with effects outside the context are kept out of such stretches. Commands
 * without a row go to the runtime's parser.
 */
#include "d3d/dp2.h"

#include "d3d/buffers.h"
#include "d3d/context.h"
#include "d3d/dp2_command.h"
#include "d3d/draw.h"
#include "d3d/engine_attachment.h"
#include "d3d/fvf.h"
#include "d3d/replay.h"
#include "d3d/stamps.h"
#include "d3d/state_emission.h"
#include "directdraw/callback_scope.h"
#include "directdraw/flip_status.h"

namespace {

// The position moves on only after a command has succeeded, so after a failure it still marks the
// command at fault for ErrorOffset. The members are initialised from one another in declaration
// order, so the surface, the position and the end must stay in that order.
class CommandWalk {
public:
    CommandWalk(Dp2Call& call, const BYTE* pjSurface)
        : call_{call},
          replay_{call.ctx},
          pjSurface_{pjSurface},
          pjCommand_{pjSurface + call.data.dwCommandOffset},
          pjEnd_{pjCommand_ + call.data.dwCommandLength} {}

    HRESULT Run() {
        replay_.Begin(pjCommand_);
        // The replay is asked only once the end is reached; if it moves the position back, the
        // loop goes on from there. An empty buffer asks it at once.
        while (pjCommand_ != pjEnd_ || StartsOver()) {
            if (const HRESULT hr = Step(); hr != DD_OK) {
                replay_.Abandon();
                return hr;
            }
        }
        return DD_OK;
    }

    // Of the command that failed. For one that was cut short it counts from the first command.
    DWORD ErrorOffset() const {
        // With commands starting at byte 16 and the walk halted at byte 48, a refused command
        // reports 48 and one that was cut short reports 32.
        return pjCommand_ - pjSurface_ - (bCutShort_ ? call_.data.dwCommandOffset : 0);
    }

private:
    // Ends the replay's stretch here; true when that sends the walk back for the second time.
    bool StartsOver() {
        const BYTE* const pjHere = pjCommand_;
        // Getting the same position back means that no further walk over the stretch is due.
        pjCommand_ = replay_.EndBefore(pjHere);
        return pjCommand_ != pjHere;
    }

    HRESULT CutShort() {
        bCutShort_ = true;
        return D3DERR_COMMAND_UNPARSED;
    }

    HRESULT Step() {
        const ULONG cjLeft = pjEnd_ - pjCommand_;
        if (cjLeft < sizeof(D3DHAL_DP2COMMAND)) return CutShort();
        const auto header = *reinterpret_cast<const D3DHAL_DP2COMMAND*>(pjCommand_);
        const Dp2Row* const pRow = FindDp2Row(header.bCommand);
        if (!pRow) return HandToRuntime();

        const Dp2Command command{header.wStateCount, pjCommand_ + sizeof header};
        const ULONGLONG cjBody = pRow->handler.Measure(call_, command, cjLeft - sizeof header);
        // The header is known to fit, so the subtraction cannot wrap. With 20 bytes left and a
        // 4-byte header, a body of 16 bytes passes and one of 18 is cut short.
        if (cjBody > cjLeft - sizeof header) return CutShort();

        const BYTE* const pjNext = command.pjBody + cjBody;
        return pRow->flTraits & dp2::kOnce ? RunOnce(*pRow, command, pjNext)
                                           : RunRepeatable(*pRow, command, pjNext);
    }

    HRESULT RunRepeatable(const Dp2Row& row, const Dp2Command& command, const BYTE* pjNext) {
        // A skipped draw counts as a success and is stepped over by its measured length.
        const bool bSkipped = row.flTraits & dp2::kDraws && !call_.ctx.target.pRTRecord;
        if (const HRESULT hr = bSkipped ? DD_OK : row.handler.Run(call_, command); hr != DD_OK) return hr;
        // Such a command may change where the walk goes on, so the replay chooses the next
        // position.
        pjCommand_ = row.flTraits & dp2::kSteersReplay ? replay_.AfterStageStates(pjNext) : pjNext;
        return DD_OK;
    }

    // Such a command lies between two stretches of a replay, and in neither.
    HRESULT RunOnce(const Dp2Row& row, const Dp2Command& command, const BYTE* pjNext) {
        if (call_.ctx.replayWalk != ReplayWalk::None) {
            // If the walk goes back, the command is left unrun; it is reached again at the end of
            // the next walk. Otherwise the stretch is over, and the context's state is emitted
            // before the command runs.
            if (StartsOver()) return DD_OK;
            EmitContextState(call_.ctx);
        }
        if (const HRESULT hr = row.handler.Run(call_, command); hr != DD_OK) return hr;
        pjCommand_ = pjNext;
        // The new stretch opens behind the command, so going back to its start cannot run the
        // command again.
        replay_.Begin(pjNext);
        return DD_OK;
    }

    // The runtime does not know where the buffer ends.
    HRESULT HandToRuntime() {
        const PFND3DPARSEUNKNOWNCOMMAND pfnParse = call_.ctx.pPDev->d3d.pfnParseUnknownCommand;
        if (!pfnParse) return D3DERR_COMMAND_UNPARSED;

        void* pvNext = nullptr;
        if (const HRESULT hr = pfnParse(const_cast<BYTE*>(pjCommand_), &pvNext); hr != DD_OK) return hr;
        // The parser must move forward and stay within the buffer. The same position would loop
        // forever, and one past the end would slip by the loop's test for equality. Landing
        // exactly on the end is fine.
        if (pvNext <= pjCommand_ || pvNext > pjEnd_) return CutShort();
        pjCommand_ = static_cast<const BYTE*>(pvNext);
        return DD_OK;
    }

    Dp2Call& call_;
    Replay replay_;
    const BYTE* const pjSurface_;
    const BYTE* pjCommand_;
    const BYTE* const pjEnd_;
    bool bCutShort_ = false;
};

// A bus-master channel can leave the waiting to the chip.
HRESULT WaitForTarget(const D3DContext& ctx) {
    const D3DSurfaceRecord* const pTarget = ctx.target.pRTRecord;
    if (!pTarget) return DD_OK;
    return (ctx.Settings().bBusMasterChannel ? QueryFlipStatus : WaitForFlipDone)(*ctx.pPDev,
                                                                                  pTarget->pCpuAddress);
}

const BYTE* MemoryOf(const DD_SURFACE_LOCAL* pSurface) {
    return pSurface ? reinterpret_cast<const BYTE*>(pSurface->lpGbl->fpVidMem) : nullptr;
}

// False when the call names no vertices at all. With a format that cannot be drawn, its states still count.
bool FindVertices(Dp2Call& call) {
    const D3DNTHAL_DRAWPRIMITIVES2DATA& data = call.data;
    const bool bUserMemory = data.dwFlags & D3DHALDP2_USERMEMVERTICES;
    const BYTE* pjMemory = bUserMemory ? call.UserVertices() : MemoryOf(data.lpDDVertex);
    if (!pjMemory) return false;

    D3DBufferRecord* const pBuffer = bUserMemory ? nullptr : OwnBufferOf(*data.lpDDVertex);
    // One of the driver's own buffers supplies its own memory and a chip address. A null vertex
    // surface has already returned above, so OwnBufferOf is not reached with one.
    if (pBuffer) pjMemory = pBuffer->pData;
    if (!pjMemory) return false;

    call.vertices = {
        .pjFirst = pjMemory + data.dwVertexOffset,
        .dwChipAddr = pBuffer ? pBuffer->dwChipAddr + data.dwVertexOffset : 0,
        .pBuffer = pBuffer,
        .cVertices = data.dwVertexLength,
        .dwFVF = data.dwVertexType,
        .cjStride = IsDrawableFvf(data.dwVertexType) ? UseVertexFormat(call.ctx, data.dwVertexType) : 0,
    };
    return true;
}

HRESULT Interpret(D3DContext& ctx, D3DNTHAL_DRAWPRIMITIVES2DATA& data) {
    const DdCallbackScope scope{*ctx.pPDev};
    if (const HRESULT hr = WaitForTarget(ctx); hr != DD_OK) return hr;

    Dp2Call call{ctx, data, {}};
    const BYTE* const pjSurface = MemoryOf(data.lpDDCommands);
    // Both checks come before the engine is taken, so a call without commands or vertices emits
    // nothing.
    if (!pjSurface || (!ctx.IsDirectX8() && !FindVertices(call))) return E_INVALIDARG;
    RenewUserStream(ctx, call.UserVertices(), data.dwVertexLength);

    TakeEngineFor3D(ctx);
    RestoreStartupProgram(ctx);
    EmitContextState(ctx);
    StampBoundSurfaces(ctx);

    CommandWalk walk{call, pjSurface};
    const HRESULT hr = walk.Run();
    if (hr != DD_OK) data.dwErrorOffset = walk.ErrorOffset();
    // Also needed after a failure, because the commands before the failing one may already be in
    // the stream.
    EmitContextFence(ctx);
    return hr;
}

}  // namespace

DWORD APIENTRY DrawPrimitives2(D3DNTHAL_DRAWPRIMITIVES2DATA* pData) {
    D3DContext* const pContext = FindContext(pData->dwhContext);
    const bool bDrawable = pContext && pContext->pCmdStream;
    pData->ddrval = bDrawable ? Interpret(*pContext, *pData) : D3DHAL_CONTEXT_BAD;
    return DDHAL_DRIVER_HANDLED;
}
