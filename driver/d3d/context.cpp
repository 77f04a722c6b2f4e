#include "d3d/context.h"

// TODO: the life of a context.

DWORD APIENTRY ContextCreate(D3DNTHAL_CONTEXTCREATEDATA*) {
    return DDHAL_DRIVER_NOTHANDLED;
}

DWORD APIENTRY ContextDestroy(D3DNTHAL_CONTEXTDESTROYDATA*) {
    return DDHAL_DRIVER_NOTHANDLED;
}

const HandleTable<D3DContext>* ContextTable() {
    return {};
}

void SetSceneCapture(D3DContext&, bool) {}
