// The copy of a texture that unit 1 samples in place of the texture itself under some blending operations.
// The drawing engine makes it, with the alpha multiplied into the colour.
#pragma once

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

struct AlternateCopyRecord {
    DWORD dwState;
    bool bActive;  // the stage's combiner word is substituted
    bool bShared;  // and nothing else: a texture without alpha is its own copy
    bool bWide;    // 32 bits a texel, for a 4-4-4-4 texture whose alpha is not binary

    VidMemAllocation* pAllocation;         // null while no video memory is held
    DWORD dwAgpMarker;                     // the bits that the chip takes for AGP memory; 0 in local memory
    DWORD dwLevels;                        // below the first, as far as the chip can sample them
    LONG lPitch;                           // of the first level, in bytes
    ULONG cLevelsHeld;                     // that have a place, the first included
    DWORD adwLevelAddr[kAlternateLevels];  // tagged
    DWORD adwRegs[kSubstitutedRegs];

    bool bStale;        // the texels have changed, and may now need a copy of the other width
    bool bBinaryAlpha;  // every texel is known to be either opaque or clear
};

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
