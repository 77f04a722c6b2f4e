// The services through which the OpenGL client driver gets a command stream on the board's channel,
// page-locked memory that the chip can read, chunks of the stream mapped into its process, and the
// submission of its command buffers. Both heads share the board's client stream and one table of clients.
// Only a head at the desktop's origin serves the client.
#pragma once

#include "core/escape.h"

struct CommandStream;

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

// One entry of a submission.
struct SubmitEntry {
    ULONG ulChunk;
    ULONG ulStart;  // the address of the first dword, as the chunk's trailer gives it; 0 ends the list
    ULONG cDwords;
    FLONG flFlags;  // bits 24-30 say what the range holds
};
static_assert(sizeof(SubmitEntry) == 16);

// Sends one entry that OglSubmit has checked; an entry of a kind that has no list is passed over.
void OglSubmitEntry(PDEV& pdev, CommandStream& stream, const SubmitEntry& entry);

// At unload.
void FreeOpenGlClients();
