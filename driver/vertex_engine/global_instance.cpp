#include "vertex_engine/global_instance.h"

#include "platform/io_control.h"

// TODO: the pipeline builder. So far its instance only holds on to the program memory, and has no options.
struct PipelineClient {
    ProgramMemory memory;
};

namespace {

constexpr ULONG kMinProgramMemory = 64 * 1024;

PipelineClient g_instance;

}  // namespace

void SP_SetRegistryHandle(HANDLE) {}

void SP_ResetOption(PipelineOption) {}

bool SP_QueryAGP() {
    return true;
}

DWORD SP_CreateGlobal(const ProgramMemory& memory) {
    if (memory.cjSize < kMinProgramMemory) return ERROR_INSUFFICIENT_BUFFER;
    g_instance.memory = memory;
    return NO_ERROR;
}

PipelineClient* SP_OpenGlobal() {
    return g_instance.memory.pvMemory ? &g_instance : nullptr;
}

void SP_CloseGlobal(PipelineClient&) {}

void SP_FreeGlobal() {
    g_instance = {};
}
