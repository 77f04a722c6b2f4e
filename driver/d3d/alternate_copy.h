// The copy of a texture that unit 1 samples in place of the texture itself under some blending operations.
#pragma once

#include "platform/types.h"

struct D3DContext;

void PrepareAlternateCopy(D3DContext& ctx);

// Around an emission: they put the copy's values into the stage's register images, and take them out again.
void SubstituteAlternateTexture(D3DContext& ctx, ULONG iStage);
void RestoreAlternateTexture(D3DContext& ctx, ULONG iStage);

// TODO: the copy's memory and its register words.
struct AlternateCopyRecord {
    DWORD dwState;  // nonzero while the copy must be drawn again
    bool bStale;
    bool bBinaryAlpha;  // every texel is known to be either opaque or clear
};

// For whoever changes the texture's pixels.
inline void MarkAlternateCopyStale(AlternateCopyRecord& copy) {
    copy.dwState = 1;
    copy.bStale = true;
    copy.bBinaryAlpha = false;
}
