#include "d3d/alternate_copy.h"

// TODO: alternate copies. Unit 1 always samples the texture itself.

void PrepareAlternateCopy(D3DContext&) {}

void SubstituteAlternateTexture(D3DContext&, ULONG) {}

void RestoreAlternateTexture(D3DContext&, ULONG) {}
