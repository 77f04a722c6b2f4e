// The copy of a texture that unit 1 samples in place of the texture itself under some blending operations.
// The drawing engine makes it, with the alpha multiplied into the colour.
#pragma once

#include "d3d/surface_record.h"

struct D3DContext;
struct VidMemAllocation;

constexpr ULONG kAlternateLevels = 11;

struct AlternateCopyRecord {
    bool bRedraw;
    bool bStale;        // the texels have changed, and may now need a copy of the other width
    bool bBinaryAlpha;  // every texel is known to be either opaque or clear

    bool bActive;  // the stage's combiner word is substituted
    bool bShared;  // and nothing else: a texture without alpha is its own copy
    bool bWide;    // 32 bits a texel, for a 4-4-4-4 texture whose alpha is not binary

    VidMemAllocation* pAllocation;
    ULONG cjLevel0;
    ULONG cLevelsHeld;
    DWORD dwLevels;                        // below the first, as far as the chip can sample them
    DWORD adwLevelAddr[kAlternateLevels];  // tagged
};

// When the texture's pixels change: the first if the processor may have changed them, the second if the chip
// has. The texture need not have a copy.
void MarkAlternateCopyStale(const DdSurfaceRecord& texture);
void RedrawAlternateCopy(const DdSurfaceRecord& texture);

// Brings the copy of the texture whose coordinates unit 1 takes up to date.
void PrepareAlternateCopy(D3DContext& ctx);

// Gives the video memory back; the record stays.
void FreeAlternateCopy(PDEV& pdev, AlternateCopyRecord& copy);

// The register images of a stage that the copy replaces.
struct SubstitutedImages {
    DWORD dwCombiner;
    DWORD adwOrigins[kLevelOrigins];
    DWORD dwFilter;
    DWORD dwControl;
};

// Around an emission: the first puts the copy's values, if there is a copy, into the stage's images, and
// returns what the second puts back.
SubstitutedImages SubstituteAlternateTexture(D3DContext& ctx, ULONG iStage);
void RestoreAlternateTexture(D3DContext& ctx, ULONG iStage, const SubstitutedImages& images);
