#include "d3d/register_images.h"

// TODO: the start values of the register images and of the vertex engine's state.

void InitRegisterImages(D3DContext&) {}

bool InitContextHwState(D3DContext&) {
    return true;
}
