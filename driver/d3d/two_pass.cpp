#include "d3d/two_pass.h"

// TODO: the two passes and their buffer.

void MultiPassPhase(D3DContext&, MultiPassSaveArea&, PassPhase) {}

void FreeMultiPassBuffer(PDEV&) {}
