#include "d3d/combiner.h"

// TODO: the combiner words and their validation.

void BuildTextureCombiners(D3DContext&) {}

void MergeCombinerWords(D3DContext&, ULONG, ULONG) {}

DWORD APIENTRY ValidateTextureStageState(D3DHAL_VALIDATETEXTURESTAGESTATEDATA*) {
    return DDHAL_DRIVER_NOTHANDLED;
}
