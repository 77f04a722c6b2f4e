// What the chip's registers must hold for a context's next primitive, and which of them are out of date.
// State handlers change these images; only the emission writes packets.
#pragma once

#include "d3d/capacity.h"

struct D3DContext;

// RegisterImages::dwHwDirty.
constexpr DWORD HWDIRTY_TARGET = 0x1;
constexpr DWORD HWDIRTY_TEXTURE = 0x2;
constexpr DWORD HWDIRTY_PIXEL = 0x4;
constexpr DWORD HWDIRTY_MODE = 0x10000;  // the setup program must be chosen again
constexpr DWORD HWDIRTY_REGISTERS = 0xFFFF;
constexpr DWORD HWDIRTY_ALL = 0xFFFFFFFF;

// RegisterImages::dwModeWord.
namespace mode_word {
constexpr DWORD kFillMask = 0x3;  // a D3DFILL_ value
constexpr DWORD kAntiAlias = 0x4;
constexpr DWORD kTableFog = 0x8;
constexpr DWORD kSpecular = 0x10;
constexpr DWORD kFog = 0x20;
constexpr DWORD kWrapU[kTextureUnits] = {0x40, 0x100};
constexpr DWORD kWrapV[kTextureUnits] = {0x80, 0x200};
constexpr DWORD kWraps[kTextureUnits] = {0x400, 0x800};
constexpr DWORD kProjected[kTextureUnits] = {0x1000, 0x2000};
constexpr DWORD kZTest = 0x4000;
constexpr DWORD kZWrite = 0x8000;
constexpr DWORD kMipMapping = 0x10000;  // also set by an anisotropic filter
constexpr DWORD kLastPixel = 0x20000;
constexpr DWORD kTwoTextures = 0x40000;
constexpr DWORD kTwoPass = 0x80000;
constexpr DWORD kBumpPassOrder = 0x100000;
constexpr DWORD kSecondPass = 0x200000;
constexpr DWORD kBufferInUnit1 = 0x400000;  // where the second pass samples what the first one drew
constexpr DWORD kThreeStageReplay = 0x800000;
constexpr DWORD kCombinerUsesSpecular = 0x1000000;
}  // namespace mode_word

// RegisterImages::dwPixelFeatureFlags. The last two are shifted left by the stage.
namespace pixel_feature {
constexpr DWORD kColorKey = 0x1;
constexpr DWORD kTableFog = 0x2;
constexpr DWORD kAlternateCopy = 0x4;
constexpr DWORD kAnisotropicStage0 = 0x8;
constexpr DWORD kPalettizedStage0 = 0x40;
}  // namespace pixel_feature

// How the setup engine scales a unit's coordinates, or places them at the pixel in a second pass.
struct UnitAddressImage {
    DWORD dwU;
    DWORD dwV;
    DWORD dwWidth;
    DWORD dwHeight;
};

// The places in RegisterImages::adwTargetImage.
enum TargetImage : ULONG { kTargetColorOrigin, kTargetDepthOrigin, kTargetPitch, kTargetImages };

struct RegisterImages {
    DWORD dwHwDirty;
    DWORD dwModeWord;
    DWORD dwPixelFeatureFlags;

    DWORD dwPlaneMaskImage;
    DWORD adwTargetImage[kTargetImages];
    DWORD dwAccessImage;  // Reg::PixelFormat
    DWORD dwClipTopImage;
    DWORD dwClipBottomImage;
    DWORD dwClipXImage;
    DWORD dwFogColorImage;
    DWORD dwStencilRefImage;
    DWORD dwStencilOpImage;
    DWORD dwTexFactorImage;  // Reg::Foreground

    // Reg::DrawControl for each class of primitive.
    DWORD dwLineDrawCtl;
    DWORD dwPointDrawCtl;
    DWORD dwTriDrawCtl;

    // By stage; they are sent for the stages that feed the units. Some go by their register's index.
    DWORD adwTexImageBE[kTextureStages];  // the combiner word
    DWORD adwTexImageBD[kTextureStages];  // the bump map's luminance scale, offset and exponents
    DWORD adwTexImageBC[kTextureStages];  // the bump matrix
    DWORD adwTexImage89[kTextureStages];  // Reg::TextureOrigin
    DWORD adwTexImageA9[kTextureStages];  // Reg::MipOrigin1 to Reg::MipOrigin4
    DWORD adwTexImageAA[kTextureStages];
    DWORD adwTexImageAB[kTextureStages];
    DWORD adwTexImageAC[kTextureStages];
    DWORD adwTexImage8A[kTextureStages];  // Reg::TextureWidth
    DWORD adwTexImage8B[kTextureStages];  // Reg::TextureHeight
    DWORD adwTexFilterImage[kTextureStages];
    DWORD adwTexCtlImage[kTextureStages];
    DWORD adwTexStageImage[kTextureStages];
    DWORD adwColorKeyLowImage[kTextureStages];
    DWORD adwColorKeyHighImage[kTextureStages];

    // What all stages share of Reg::TextureControl, Reg::TextureStage and Reg::Blend.
    DWORD dwTexCtlGlobal;
    DWORD dwStageGlobal;
    DWORD dwBlendImage;

    // The setup engine's.
    DWORD dwTexCoordCtlImage;
    DWORD dwPrimSizeWord;
    float fTexProjectConst;
    UnitAddressImage aUnitAddrImage[kTextureUnits];
};

inline void SetTextureOrigins(RegisterImages& hw, ULONG iStage, const DWORD (&adwOrigins)[kLevelOrigins]) {
    hw.adwTexImage89[iStage] = adwOrigins[0];
    hw.adwTexImageA9[iStage] = adwOrigins[1];
    hw.adwTexImageAA[iStage] = adwOrigins[2];
    hw.adwTexImageAB[iStage] = adwOrigins[3];
    hw.adwTexImageAC[iStage] = adwOrigins[4];
}

// The images that the default states build on, and the units' stages.
void InitRegisterImages(D3DContext& ctx);

// After the default states, whose effect on the vertex engine's state it wipes. False when there is no
// memory for the lights.
bool InitContextHwState(D3DContext& ctx);
