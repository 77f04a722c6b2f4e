// Page-locked memory that the OpenGL client asks for: the chip reads it, and the client writes it through
// a mapping into its process. The driver keeps a record of each block that it has handed out, so that a
// client can give back only what it was given.
#pragma once

#include "platform/types.h"

struct AdapterShared;

// At unload the records go; the blocks stay with the clients that hold them.
void ForgetLockedBuffers();
