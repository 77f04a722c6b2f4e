#include "vertex_engine/microcode_pool.h"

// TODO: the setup programs.

void OpenMicrocodePool(PDEV&) {}

void CloseMicrocodePool(PDEV&) {}

bool SelectVertexProgram(D3DContext&) {
    return {};
}
