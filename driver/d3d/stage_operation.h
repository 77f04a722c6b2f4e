// A texture stage's colour or alpha operation with its arguments, and what its texture has to offer them.
#pragma once

#include "d3d/texture_stages.h"

constexpr ULONG kLastStage = kTextureStages - 1;

// A D3DTA_ value without its modifiers.
constexpr DWORD SourceOf(DWORD dwArgument) {
    return dwArgument & D3DTA_SELECTMASK;
}

struct StageOperation {
    DWORD dwOp;
    DWORD dwArg1;
    DWORD dwArg2;

    bool operator==(const StageOperation&) const = default;

    bool IsDisabled() const { return dwOp == D3DTOP_DISABLE; }
    bool IsSelection() const { return dwOp == D3DTOP_SELECTARG1 || dwOp == D3DTOP_SELECTARG2; }
    bool IsBump() const { return dwOp == D3DTOP_BUMPENVMAP || dwOp == D3DTOP_BUMPENVMAPLUMINANCE; }
    bool FirstIsTexture() const { return SourceOf(dwArg1) == D3DTA_TEXTURE; }
    bool SecondIsTexture() const { return SourceOf(dwArg2) == D3DTA_TEXTURE; }
    bool SecondIsCurrent() const { return SourceOf(dwArg2) == D3DTA_CURRENT; }
};

// As the application set them.
inline StageOperation ColorOperation(const TextureStages& stages, ULONG iStage) {
    const DWORD* const adwState = stages.adwTSS[iStage];
    return {adwState[D3DTSS_COLOROP], adwState[D3DTSS_COLORARG1], adwState[D3DTSS_COLORARG2]};
}

inline StageOperation AlphaOperation(const TextureStages& stages, ULONG iStage) {
    const DWORD* const adwState = stages.adwTSS[iStage];
    return {adwState[D3DTSS_ALPHAOP], adwState[D3DTSS_ALPHAARG1], adwState[D3DTSS_ALPHAARG2]};
}

// The chip finds an alpha in these formats where the application has put none.
inline bool HasFalseAlpha(const D3DSurfaceRecord* pTexture) {
    using enum D3DSurfaceFormat;
    return pTexture &&
           (pTexture->dwFormat == L8 || pTexture->dwFormat == X1R5G5B5 || pTexture->dwFormat == X8R8G8B8);
}

// A missing texture passes both tests.
inline bool TextureIsBump(const D3DSurfaceRecord* pTexture) {
    using enum D3DSurfaceFormat;
    return !pTexture || pTexture->dwFormat == BumpDuDv || pTexture->dwFormat == BumpDuDvLuminance;
}

inline bool TextureHasColour(const D3DSurfaceRecord* pTexture) {
    return !pTexture || !TextureIsBump(pTexture);
}
