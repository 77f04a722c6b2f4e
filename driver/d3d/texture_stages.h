// The three texture stages of Direct3D: their states, their textures, and which of the chip's two units
// each one feeds.
#pragma once

#include <span>

#include "d3d/capacity.h"
#include "d3d/surface_record.h"
#include "platform/d3d.h"

struct D3DContext;

constexpr ULONG kStageStates = D3DTSS_RESULTARG + 1;

struct TextureStages {
    // Exactly as they were sent: any of them may hold any value.
    DWORD adwTSS[kTextureStages][kStageStates];

    // Of the mip level in force.
    DWORD adwStageTexHandle[kTextureStages];
    D3DSurfaceRecord* apStageTexRecord[kTextureStages];
    bool abStageAniso[kTextureStages];

    DWORD dwTextureCount;
    DWORD dwUnitStage[kTextureUnits];
    DWORD dwUnitCoordStage[kTextureUnits];  // the stage whose coordinates the unit takes
    bool bAlternateCopy;                    // unit 1 is to sample a copy of its texture

    // Stage 0's luminance scale plus its offset. It is kept ready because DirectDraw's callbacks, which may
    // not use floating point, can have the combiner words rebuilt.
    BYTE jFullLuminance;

    // It may be kTexCoordSets or more, and then names no set.
    ULONG CoordSet(ULONG iStage) const { return static_cast<WORD>(adwTSS[iStage][D3DTSS_TEXCOORDINDEX]); }

    // How many coordinates the stage's transform yields; 0 without one.
    ULONG TransformCount(ULONG iStage) const {
        constexpr DWORD kCountBits = 0x7;
        return adwTSS[iStage][D3DTSS_TEXTURETRANSFORMFLAGS] & kCountBits;
    }
};

void SetTextureStageStates(D3DContext& ctx, std::span<const D3DHAL_DP2TEXTURESTAGESTATE> states);

inline void SetTextureStageState(D3DContext& ctx, WORD iStage, WORD wState, DWORD dwValue) {
    const D3DHAL_DP2TEXTURESTAGESTATE state{iStage, wState, dwValue};
    SetTextureStageStates(ctx, {&state, 1});
}

void LoadDefaultTextureStageStates(D3DContext& ctx);

// A handle that names nothing the chip can read unbinds the stage. True when the combiner words must be
// built again.
bool BindStageTexture(D3DContext& ctx, ULONG iStage, DWORD dwHandle);

// Unbinds the stage's texture.
void ResetStageTexture(D3DContext& ctx, ULONG iStage);

// The stage's texture, if it has one, counts as in use until the next fence.
void StampStageTexture(D3DContext& ctx, ULONG iStage);
