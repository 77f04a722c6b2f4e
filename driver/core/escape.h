// DrvEscape: how user-mode programs reach the driver. The OpenGL client driver uses the standard OpenGL
// escapes and the client services; the configuration tools send one private request, which the display
// configuration answers. Each code has one row that carries its rules, so that input is checked in one place.
#pragma once

#include <span>

#include "platform/gdi.h"

struct PDEV;

// The escape codes that this driver serves besides the standard ones.
namespace escape {
constexpr ULONG kPrivateRequest = 0x8009;  // the configuration tools' request, answered by EscDispatch
constexpr ULONG kPrivateRequestSupport = 0xFFFF8009;  // what QUERYESCSUPPORT answers for it

// OPENGL_GETINFO's reply: the version, the client driver's version and its name in 16 bytes.
constexpr ULONG kOpenGlInfoBytes = 24;

// The OpenGL client's services.
constexpr ULONG kOglOpenClient = 0x5A4C4D20;
constexpr ULONG kOglCloseClient = 0x5A4C4D21;
constexpr ULONG kOglAllocBuffer = 0x5A4C4D24;
constexpr ULONG kOglFreeBuffer = 0x5A4C4D25;
constexpr ULONG kOglAcquireChunk = 0x5A4C4D29;
constexpr ULONG kOglReleaseChunk = 0x5A4C4D2A;
constexpr ULONG kOglSubmit = 0x5A4C4D2E;
constexpr ULONG kOglWaitStream = 0x5A4C4D30;
constexpr ULONG kOglLoadRegisterLists = 0x5A4C4D31;
constexpr ULONG kOglFlushAndSync = 0x5A4C4D33;
constexpr ULONG kOglGetAgpBases = 0x5A4C4D34;
}  // namespace escape

// One escape as the graphics engine hands it over. The engine has copied the buffers into kernel memory;
// a missing buffer is an empty span.
struct EscapeCall {
    SURFOBJ* pso;
    std::span<const BYTE> in;
    std::span<BYTE> out;

    // Word i of the input, or 0 when the input ends before it.
    ULONG InWord(ULONG i) const;
    // Writes word i of the output when the output holds it.
    void PutOutWord(ULONG i, ULONG ulValue) const;
};

// Nonzero on success; the value is the escape's result.
using EscapeHandler = ULONG (*)(PDEV& pdev, const EscapeCall& call);

// How QUERYESCSUPPORT answers for a code.
enum class EscapeSupport : UCHAR { NotReported, WithOpenGl, Private };

struct EscapeRow {
    ULONG iEsc;
    ULONG cjLeastIn;   // a shorter input is refused with 0 before the handler runs
    ULONG cjLeastOut;  // the same for the output
    bool bDrainFirst;  // the channel goes idle before the handler runs
    EscapeSupport support;
    EscapeHandler pfnHandle;
};

// The row of a code, or null.
const EscapeRow* FindEscapeRow(ULONG iEsc);

// Every row, for those who must reach each code.
std::span<const EscapeRow> EscapeRows();
