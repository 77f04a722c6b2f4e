// The services through which the OpenGL client driver gets a command stream on the board's channel,
// page-locked memory that the chip can read, chunks of the stream mapped into its process, and the
// submission of its command buffers. Both heads share the board's client stream and one table of clients.
#pragma once

#include "core/escape.h"

// The standard OpenGL escapes.
ULONG OpenGlCommand(PDEV& pdev, const EscapeCall& call);
ULONG OpenGlGetInfo(PDEV& pdev, const EscapeCall& call);

// The client services, one for each code of escape::.
ULONG OglOpenClient(PDEV& pdev, const EscapeCall& call);
ULONG OglCloseClient(PDEV& pdev, const EscapeCall& call);
ULONG OglAllocBuffer(PDEV& pdev, const EscapeCall& call);
ULONG OglFreeBuffer(PDEV& pdev, const EscapeCall& call);
ULONG OglAcquireChunk(PDEV& pdev, const EscapeCall& call);
ULONG OglReleaseChunk(PDEV& pdev, const EscapeCall& call);
ULONG OglSubmit(PDEV& pdev, const EscapeCall& call);
ULONG OglWaitStream(PDEV& pdev, const EscapeCall& call);
ULONG OglLoadRegisterLists(PDEV& pdev, const EscapeCall& call);
ULONG OglFlushAndSync(PDEV& pdev, const EscapeCall& call);
ULONG OglGetAgpBases(PDEV& pdev, const EscapeCall& call);
