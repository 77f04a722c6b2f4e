// The copy of a texture that unit 1 samples in place of the texture itself under some blending operations.
// The drawing engine fills it from the texture with fixed combiner words.
#pragma once

#include <cstddef>

#include "d3d/surface_record.h"

struct D3DContext;
struct VidMemAllocation;

constexpr ULONG kAlternateLevels = 11;

// AlternateCopyRecord::dwState.
namespace copy_state {
constexpr DWORD kCurrent = 0;
constexpr DWORD kToDraw = 1;
}  // namespace copy_state

// What the stage's register images become while it samples the copy: the five level origins, then the
// level bits of its filter word.
constexpr ULONG kCopyLevelBits = kLevelOrigins;
constexpr ULONG kSubstitutedRegs = kLevelOrigins + 1;

// DirectDraw's marks of a change of the texels fall on the first word and on the twenty-eighth and
// twenty-ninth, so the fields keep their places.
struct AlternateCopyRecord {
    DWORD dwState;
    BOOL bActive;     // the stage's combiner word is substituted
    BOOL bShared;     // and nothing else: a texture without alpha is its own copy
    BOOL bWide;       // 32 bits a texel, for a 4-4-4-4 texture whose alpha is not binary
    BOOL bAllocated;  // video memory is held

    VidMemAllocation* pAllocation;
    DWORD dwAgpMarker;                     // the bits that the chip takes for AGP memory; 0 in local memory
    DWORD dwLevels;                        // below the first, as far as the chip can sample them
    LONG lPitch;                           // of the first level, in bytes
    DWORD dwBase;                          // of the first level, tagged
    DWORD adwLevelAddr[kAlternateLevels];  // tagged
    DWORD adwRegs[kSubstitutedRegs];

    BOOL bStale;        // the texels have changed, and may now need a copy of the other width
    BOOL bBinaryAlpha;  // every texel is known to be either opaque or clear

    ULONG cLevelsHeld;  // that have a place, the first included
};
static_assert(offsetof(AlternateCopyRecord, bStale) == 27 * sizeof(DWORD));
static_assert(offsetof(AlternateCopyRecord, bBinaryAlpha) == 28 * sizeof(DWORD));

// When the texture's pixels change: the first if the processor may have changed them, the second if the chip
// has. The texture need not have a copy.
void MarkAlternateCopyStale(const DdSurfaceRecord& texture);
void RedrawAlternateCopy(const DdSurfaceRecord& texture);

// Brings the copy of the texture whose coordinates unit 1 takes up to date. True when it was drawn.
bool PrepareAlternateCopy(D3DContext& ctx);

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
