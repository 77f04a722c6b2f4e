// A context's hold on what all contexts share: the adapter's Direct3D stream and the pipeline builder.
#pragma once

#include "platform/types.h"

struct D3DContext;

// The adapter's first context creates the stream and its last destroys it.
bool OpenContextStream(D3DContext& ctx);
void CloseContextStream(D3DContext& ctx);

// Attaches to the pipeline builder, and starts the vertex engine up for its first client.
bool AcquireContextVertexEngine(D3DContext& ctx);
void ReleaseContextVertexEngine(D3DContext& ctx);

// The contexts of all boards that are attached.
ULONG VertexEngineUsers();

// Sends the start-up program again if the chip has lost it, as it does at a mode change.
void RestoreStartupProgram(D3DContext& ctx);
