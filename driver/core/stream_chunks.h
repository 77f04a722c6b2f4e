// The memory of a command stream: its ring of chunks.
#pragma once

#include "core/command_stream.h"

// A bus-master stream needs every chunk that it asked for; through the register window one will do.
// Nothing is left on failure.
bool AllocateStreamChunks(CommandStream& stream, HANDLE hDriver);
void FreeStreamChunks(CommandStream& stream, HANDLE hDriver);
