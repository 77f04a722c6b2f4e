/*
 * Serves DrvEscape from one constant table: a code's row gives its least buffer sizes, whether the
 * channel is drained first, and the handler. DrvEscape finds the row, drains if told to, wraps the
 * raw buffers in an EscapeCall and returns what the handler returns. Support queries read the same
 * table, so a new row settles both how a code is served and how it is reported.
 */
#include "core/escape.h"

#include <cstring>

#include "core/channel.h"
#include "core/opengl_client.h"
#include "core/pdev.h"
#include "display_config/private_escape.h"
#include "platform/ddi.h"

namespace {

// The code asked about is the first input word. A code without a row and one marked NotReported
// both give 0, so QUERYESCSUPPORT asked about itself answers 0.
ULONG QueryEscapeSupport(PDEV& pdev, const EscapeCall& call) {
    const EscapeRow* pRow = FindEscapeRow(call.InWord(0));
    if (!pRow) return 0;
    switch (pRow->support) {
        case EscapeSupport::WithOpenGl: return pdev.identity.bOpenGL ? 1 : 0;
        case EscapeSupport::Private: return escape::kPrivateRequestSupport;
        case EscapeSupport::NotReported: break;
    }
    return 0;
}

// The tools' request carries its own sizes; the dispatcher keeps them within the escape's buffers.
ULONG ForwardPrivateEscape(PDEV& pdev, const EscapeCall& call) {
    // Stored before the dispatch, because EscDispatch is given the PDEV but not the surface.
    pdev.pointer.psoSaved = call.pso;
    return EscDispatch(pdev, call.in.data(), call.in.size(), call.out.data(), call.out.size());
}

using enum EscapeSupport;

// The client's own waits and submissions must not wait for the channel: it may be the client's
// unsubmitted work that keeps the channel busy.
constexpr EscapeRow kEscapes[] = {
    {QUERYESCSUPPORT, sizeof(ULONG), 0, true, NotReported, QueryEscapeSupport},
    {OPENGL_CMD, 0, 0, true, WithOpenGl, OpenGlCommand},
    {OPENGL_GETINFO, sizeof(ULONG), escape::kOpenGlInfoBytes, true, WithOpenGl, OpenGlGetInfo},
    {escape::kPrivateRequest, 0, 0, true, Private, ForwardPrivateEscape},
    {escape::kOglOpenClient, 0, sizeof(ULONG), true, WithOpenGl, OglOpenClient},
    {escape::kOglCloseClient, sizeof(ULONG), 0, true, WithOpenGl, OglCloseClient},
    {escape::kOglAllocBuffer, 3 * sizeof(ULONG), sizeof(ULONG), true, WithOpenGl, OglAllocBuffer},
    {escape::kOglFreeBuffer, sizeof(ULONG), 0, true, WithOpenGl, OglFreeBuffer},
    {escape::kOglAcquireChunk, 0, 3 * sizeof(ULONG), false, WithOpenGl, OglAcquireChunk},
    {escape::kOglReleaseChunk, 2 * sizeof(ULONG), 0, false, WithOpenGl, OglReleaseChunk},
    {escape::kOglSubmit, 4 * sizeof(ULONG), 0, false, WithOpenGl, OglSubmit},
    {escape::kOglWaitStream, 0, 0, false, WithOpenGl, OglWaitStream},
    {escape::kOglLoadRegisterLists, 2 * sizeof(ULONG), 0, true, WithOpenGl, OglLoadRegisterLists},
    {escape::kOglFlushAndSync, 0, 0, false, WithOpenGl, OglFlushAndSync},
    {escape::kOglGetAgpBases, 0, 4 * sizeof(ULONG), true, WithOpenGl, OglGetAgpBases},
};

void DrainChannel(const PDEV& pdev) {
    if (DmaChannel* pChannel = pdev.pAdapterShared->pChannel) WaitIdle(*pChannel);
}

}  // namespace

ULONG EscapeCall::InWord(ULONG i) const {
    ULONG ulWord = 0;
    // The division drops a trailing part of a word: 7 bytes hold word 0 only, and word 1 reads as
    // 0. Dividing the size rather than multiplying the index keeps a huge index from wrapping past
    // the test.
    if (in.size() / sizeof ulWord > i) std::memcpy(&ulWord, in.data() + i * sizeof ulWord, sizeof ulWord);
    return ulWord;
}

void EscapeCall::PutOutWord(ULONG i, ULONG ulValue) const {
    if (out.size() / sizeof ulValue > i)
        std::memcpy(out.data() + i * sizeof ulValue, &ulValue, sizeof ulValue);
}

std::span<const EscapeRow> EscapeRows() {
    return kEscapes;
}

const EscapeRow* FindEscapeRow(ULONG iEsc) {
    for (const EscapeRow& row : kEscapes) {
        if (row.iEsc == iEsc) return &row;
    }
    return nullptr;
}

ULONG APIENTRY DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, void* pvIn, ULONG cjOut, void* pvOut) {
    PDEV& pdev = *pso->dhpdev;
    if (!pdev.bSurfaceEnabled) return 0;

    const EscapeRow* pRow = FindEscapeRow(iEsc);
    // An unknown code also drains the channel before it is refused, and so does a call whose
    // buffers turn out too short for a draining row.
    if (!pRow || pRow->bDrainFirst) DrainChannel(pdev);
    if (!pRow) return 0;

    // A null pointer gives an empty span whatever length came with it, so the size test below also
    // refuses a missing buffer when the row asks for bytes.
    const EscapeCall call{pso,
                          {static_cast<const BYTE*>(pvIn), pvIn ? cjIn : 0},
                          {static_cast<BYTE*>(pvOut), pvOut ? cjOut : 0}};
    if (call.in.size() < pRow->cjLeastIn || call.out.size() < pRow->cjLeastOut) return 0;
    return pRow->pfnHandle(pdev, call);
}
