/*
 * Makes a head's default palette and loads colours and gamma ramps into the DAC through the
 * miniport. At 8 bits a pixel the default is a 3-3-2 colour cube with the system's colours laid
 * over both ends; at other depths the palette is just the mode's colour masks. InitPalette must
 * succeed before LoadColorRegisters, which loads the pool copy that InitPalette made. Both that
 * load and DrvSetPalette go through LoadColors, which also keeps the PDEV's copy of the colours up
 * to date.
 */
#include "core/palette.h"

#include <algorithm>
#include <array>
#include <climits>
#include <span>

#include "core/mp_call.h"
#include "core/pdev.h"
#include "core/pool.h"
#include "display_config/display_config.h"
#include "platform/ddi.h"

namespace {

using Palette = std::array<PALETTEENTRY, kClutEntries>;

// The system keeps ten colours at each end of the palette for itself.
constexpr PALETTEENTRY kLowSystemColors[] = {
    {0x00, 0x00, 0x00, 0}, {0x80, 0x00, 0x00, 0}, {0x00, 0x80, 0x00, 0}, {0x80, 0x80, 0x00, 0},
    {0x00, 0x00, 0x80, 0}, {0x80, 0x00, 0x80, 0}, {0x00, 0x80, 0x80, 0}, {0xC0, 0xC0, 0xC0, 0},
    {0xC0, 0xDC, 0xC0, 0}, {0xA6, 0xCA, 0xF0, 0},
};
constexpr PALETTEENTRY kHighSystemColors[] = {
    {0xFF, 0xFB, 0xF0, 0}, {0xA0, 0xA0, 0xA4, 0}, {0x80, 0x80, 0x80, 0}, {0xFF, 0x00, 0x00, 0},
    {0x00, 0xFF, 0x00, 0}, {0xFF, 0xFF, 0x00, 0}, {0x00, 0x00, 0xFF, 0}, {0xFF, 0x00, 0xFF, 0},
    {0x00, 0xFF, 0xFF, 0}, {0xFF, 0xFF, 0xFF, 0},
};

// Where a colour lies in an index into the 3-3-2 colour cube.
struct CubeField {
    int iShift;
    int cBits;
};
// An index is laid out as RRRGGGBB, so red and green have eight levels and blue has four.
constexpr CubeField kCubeRed{5, 3};
constexpr CubeField kCubeGreen{2, 3};
constexpr CubeField kCubeBlue{0, 2};

// The field's bits, repeated until they fill a byte.
constexpr BYTE CubeIntensity(ULONG iColor, CubeField field) {
    // The BYTE drops the bits of the higher fields. For green in index 0x2D the field is 011: the
    // shifts give 0x160, cut to 0x60, and the loop makes that 0x6C and then 0x6D, which is
    // 01101101.
    BYTE j = iColor >> field.iShift << (CHAR_BIT - field.cBits);
    for (int cFilled = field.cBits; cFilled < CHAR_BIT; cFilled *= 2) j |= j >> cFilled;
    return j;
}

constexpr Palette MakeDefaultPalette() {
    Palette palette{};
    for (ULONG i = 0; i < palette.size(); i++) {
        palette[i] = {CubeIntensity(i, kCubeRed), CubeIntensity(i, kCubeGreen), CubeIntensity(i, kCubeBlue),
                      0};
    }
    // The cube must be complete before this, as the system colours replace its first ten and last
    // ten entries.
    std::ranges::copy(kLowSystemColors, palette.begin());
    std::ranges::copy_backward(kHighSystemColors, palette.end());
    return palette;
}

constexpr Palette kDefaultPalette = MakeDefaultPalette();

bool IsPalettized(const PDEV& pdev) {
    return pdev.mode.iBitmapFormat == BMF_8BPP;
}

// A shift of 0 keeps the colour whole; a shift of 2 turns 0xFF into 0x3F for a DAC with six bits a
// colour.
VIDEO_CLUTDATA Narrowed(const PALETTEENTRY& color, ULONG cShift) {
    const auto narrow = [=](BYTE j) { return static_cast<UCHAR>(j >> cShift); };
    return {narrow(color.peRed), narrow(color.peGreen), narrow(color.peBlue), 0};
}

bool LoadColors(PDEV& pdev, ULONG iFirst, std::span<const PALETTEENTRY> colors) {
    // The caller must keep iFirst plus the count within kClutEntries. The lookup table starts at 0
    // whatever iFirst is, while the PDEV's copy is indexed from iFirst. That copy is already
    // changed if the miniport then refuses the colours.
    VIDEO_CLUT clut{};
    clut.NumEntries = colors.size();
    clut.FirstEntry = iFirst;
    for (ULONG i = 0; i < colors.size(); i++) {
        pdev.palette.aColors[iFirst + i] = Narrowed(colors[i], 0);
        clut.LookupTable[i] = Narrowed(colors[i], pdev.mode.cPaletteShift);
    }
    return MpCall<ioctl::SetColorRegisters>(pdev.hDriver, clut);
}

}  // namespace

bool InitPalette(PDEV& pdev, DEVINFO& devInfo) {
    const DisplayMode& mode = pdev.mode;
    PaletteState& palette = pdev.palette;
    if (IsPalettized(pdev)) {
        palette.pDefaultColors = PoolAlloc<PALETTEENTRY>(kDefaultPalette.size());
        if (!palette.pDefaultColors) return false;
        std::ranges::copy(kDefaultPalette, palette.pDefaultColors);
        // If this fails, the colours stay allocated until DeletePalette frees them.
        palette.hpalDefault =
            EngCreatePalette(PAL_INDEXED, kDefaultPalette.size(), palette.pDefaultColors, 0, 0, 0);
    } else {
        palette.hpalDefault =
            EngCreatePalette(PAL_BITFIELDS, 0, nullptr, mode.flRed, mode.flGreen, mode.flBlue);
    }
    devInfo.hpalDefault = palette.hpalDefault;
    return devInfo.hpalDefault != nullptr;
}

void DeletePalette(PDEV& pdev) {
    if (pdev.palette.hpalDefault) EngDeletePalette(pdev.palette.hpalDefault);
    // Clearing the handle keeps a second call from deleting the palette twice.
    pdev.palette.hpalDefault = nullptr;
    PoolFree(pdev.palette.pDefaultColors);
}

bool LoadColorRegisters(PDEV& pdev) {
    return !IsPalettized(pdev) || LoadColors(pdev, 0, {pdev.palette.pDefaultColors, kDefaultPalette.size()});
}

BOOL APIENTRY DrvSetPalette(DHPDEV dhpdev, PALOBJ* ppalo, FLONG, ULONG iStart, ULONG cColors) {
    Palette colors;
    // The subtraction cannot wrap after the first test, as a sum of the two could. A start of 250
    // leaves room for 6 colours, so 10 are refused.
    if (iStart > colors.size() || cColors > colors.size() - iStart) return FALSE;
    // A short count is refused before anything is loaded, since the rest of the array would be
    // uninitialized.
    if (PALOBJ_cGetColors(ppalo, iStart, cColors, colors.data()) != cColors) return FALSE;
    return LoadColors(*dhpdev, iStart, {colors.data(), cColors});
}

BOOL APIENTRY DrvIcmSetDeviceGammaRamp(DHPDEV dhpdev, ULONG iFormat, const void* pvRamp) {
    // The second head has no gamma correction.
    if (iFormat != IGRF_RGB_256WORDS || dhpdev->pConfig->iHead != 0) return FALSE;

    const VIDEO_COLOR_LUT_DATA lut{.Length = sizeof(VIDEO_LUT_RGB256WORDS),
                                   .LutDataFormat = VIDEO_COLOR_LUT_DATA_FORMAT_RGB256WORDS,
                                   .LutData = *static_cast<const VIDEO_LUT_RGB256WORDS*>(pvRamp),
                                   .Spare = {}};
    return MpCall<ioctl::SetColorLutData>(dhpdev->hDriver, lut);
}
