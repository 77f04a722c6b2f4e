#include "d3d/device.h"

// TODO: Direct3D. It is not offered yet, so there are no routines to choose, no buffers and no contexts.

void D3DResetPdev(PDEV&, PDEV&) {}
