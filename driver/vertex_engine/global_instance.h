// The pipeline builder's one instance for the whole driver. It lives, with its program memory, from the
// first surface or context that can get the memory until the driver is unloaded.
#pragma once

#include "vertex_engine/client.h"
#include "vertex_engine/options.h"
#include "vertex_engine/program_heap.h"

// The result is NO_ERROR, and the memory is the instance's from then on, or an error code.
DWORD SP_CreateGlobal(const ProgramMemory& memory);

// The instance's own client record; null while there is no instance. Each opening is closed again.
const SoftPipeClient* SP_OpenGlobal();
void SP_CloseGlobal(const SoftPipeClient* pInstance);

// NO_ERROR, or kClientsRemain while a client still holds a slot: the maker of the instance gives its memory
// back only when none does. A context that made no instance asks with null, and is told that clients remain.
// The record itself stays until SP_FreeGlobal.
constexpr DWORD kClientsRemain = 1;
DWORD SP_DestroyGlobal(SoftPipeGlobal* pInstance);

// When the driver is unloaded.
void SP_FreeGlobal();
