/*
 * Chooses the display mode for a new device and derives from it both the driver's own settings and
 * the description for the graphics engine. SelectMode answers the request, and the mode's bits per
 * pixel pick a row of the depth table. The geometry and pixel format then go into pdev.mode, where
 * the drawing code reads them, while GDIINFO and DEVINFO are built from the same mode and row, so
 * the two sides agree.
 */
#include "core/device_info.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "core/align.h"
#include "core/depth.h"
#include "core/mode_list.h"
#include "core/pdev.h"
#include "gdi2d/line_style.h"

namespace {

constexpr ULONG kDriverVersion = 0x4017;
constexpr ULONG kSystemColors = 20;
// All bits set, which in GDIINFO stands for minus one: no palette limits the colours.
constexpr ULONG kUnlimitedColors = 0xFFFFFFFF;
constexpr ULONG kAllPlanes = 0xFFFFFFFF;
constexpr USHORT kDitherSize = 8;

// Square pixels: their sides and their diagonal, in proportion.
constexpr ULONG kPixelSide = 36;
// The diagonal of a square with side 36: 36 * 36 * 2 is 2592, and 51 * 51 is 2601.
constexpr ULONG kPixelDiagonal = 51;

// Chip type 17 ends a 32-bit pattern where the others end a 16-bit one.
constexpr ULONG kType17PatternEndOffset = 4;

// Goes into pdev.flHooks. CreateBitmapOver uses the same set for device bitmaps but takes
// HOOK_SYNCHRONIZE out.
constexpr FLONG kHooks = HOOK_BITBLT | HOOK_TEXTOUT | HOOK_STROKEPATH | HOOK_LINETO | HOOK_COPYBITS |
                         HOOK_SYNCHRONIZE | HOOK_TRANSPARENTBLT | HOOK_ALPHABLEND | HOOK_GRADIENTFILL;

// Coordinates are in units of 1/10000: the white point 3127, 3290 means x = 0.3127 and y = 0.3290,
// and a gamma of 20000 means 2.0.
constexpr COLORINFO MonitorColors() {
    constexpr LONG kGamma = 20000;
    COLORINFO colors{};
    colors.Red = {6700, 3300, 0};
    colors.Green = {2100, 7100, 0};
    colors.Blue = {1400, 800, 0};
    colors.Cyan = {1750, 3950, 0};
    colors.Magenta = {4050, 2050, 0};
    colors.Yellow = {4400, 5200, 0};
    colors.AlignmentWhite = {3127, 3290, 0};
    colors.RedGamma = colors.GreenGamma = colors.BlueGamma = kGamma;
    return colors;
}

// The structure starts zeroed, so the copied name is terminated as long as it is shorter than
// lfFaceName. As the fonts are constant expressions, a name too long for the array does not
// compile.
constexpr LOGFONTW Font(std::u16string_view face, SIZEL sizl, LONG lWeight, BYTE jPitch) {
    LOGFONTW font{};
    font.lfHeight = sizl.cy;
    font.lfWidth = sizl.cx;
    font.lfWeight = lWeight;
    font.lfPitchAndFamily = jPitch;
    std::ranges::copy(face, font.lfFaceName);
    return font;
}

constexpr LOGFONTW AnsiFont(std::u16string_view face, BYTE jPitch) {
    LOGFONTW font = Font(face, {.cx = 9, .cy = 12}, FW_NORMAL, jPitch);
    font.lfClipPrecision = CLIP_STROKE_PRECIS;
    font.lfQuality = PROOF_QUALITY;
    return font;
}

constexpr LOGFONTW kSystemFont = Font(u"System", {.cx = 7, .cy = 16}, FW_BOLD, VARIABLE_PITCH);
constexpr LOGFONTW kVariableFont = AnsiFont(u"MS Sans Serif", VARIABLE_PITCH);
constexpr LOGFONTW kFixedFont = AnsiFont(u"Courier", FIXED_PITCH);

// The mode set needs real values, so a request for the default mode is replaced by what was chosen.
RequestedMode RequestToKeep(const RequestedMode& request, const VIDEO_MODE_INFORMATION& chosen) {
    // Any other request is kept as it was asked, not as it was answered.
    if (!IsDefaultRequest(request)) return request;
    return {chosen.VisScreenWidth, chosen.VisScreenHeight, chosen.BitsPerPlane, chosen.Frequency};
}

void StoreGeometry(DisplayMode& mode, const VIDEO_MODE_INFORMATION& chosen) {
    mode.ulModeIndex = chosen.ModeIndex;
    mode.sizlScreen.cx = chosen.VisScreenWidth;
    mode.sizlScreen.cy = chosen.VisScreenHeight;
    mode.sizlVideoMemory.cx = chosen.VideoMemoryBitmapWidth;
    mode.sizlVideoMemory.cy = chosen.VideoMemoryBitmapHeight;
    // Covers the whole bitmap in video memory, not just the visible lines: a stride of 4096 bytes
    // and 1024 lines make 4194304 bytes.
    mode.cjVideoMemory = chosen.ScreenStride * chosen.VideoMemoryBitmapHeight;
    mode.lStride = chosen.ScreenStride;
}

void StorePixelFormat(DisplayMode& mode, const VIDEO_MODE_INFORMATION& chosen, const Depth& depth,
                      ChipType chip) {
    mode.cBitsPerPixel = depth.cBitsPerPixel;
    // Rounds up so that 15 bits take 2 bytes, as 16 bits do.
    mode.cjPixel = DivideRoundingUp(depth.cBitsPerPixel, CHAR_BIT);
    mode.iBitmapFormat = depth.iBitmapFormat;
    mode.ulPixelFormat = depth.ulPixelFormat;
    mode.ulPlaneMask = kAllPlanes;
    mode.ulColorMask = depth.ulColorMask;
    // The bits without colour: 0x80008000 at 15 bits, 0xFF000000 at 32, and none at 8, 16 and 24.
    mode.ulAlphaMask = ~depth.ulColorMask;
    mode.flRed = chosen.RedMask;
    mode.flGreen = chosen.GreenMask;
    mode.flBlue = chosen.BlueMask;
    mode.brush = depth.brush;

    // Brings 8-bit palette values down to the width of the DAC: 6 bits per colour give a shift of
    // 2, and 8 bits a shift of 0. The other depths leave the field as it was.
    if (depth.iBitmapFormat == BMF_8BPP) mode.cPaletteShift = CHAR_BIT - chosen.NumberRedBits;
    if (depth.iBitmapFormat == BMF_32BPP && chip == ChipType::Type17) {
        // Must follow the copy of depth.brush, which would otherwise overwrite it with the table's
        // value.
        mode.brush.ulPatternEndOffset = kType17PatternEndOffset;
    }
}

void DescribeScreen(GDIINFO& info, const VIDEO_MODE_INFORMATION& chosen, ULONG cPixelsPerInch) {
    info.ulVersion = kDriverVersion;
    info.ulTechnology = DT_RASDISPLAY;
    info.ulHorzSize = chosen.XMillimeter;
    info.ulVertSize = chosen.YMillimeter;
    // The panning size equals the visible size, so the desktop is described as no larger than the
    // screen.
    info.ulHorzRes = info.ulPanningHorzRes = chosen.VisScreenWidth;
    info.ulVertRes = info.ulPanningVertRes = chosen.VisScreenHeight;
    info.ulVRefresh = chosen.Frequency;
    info.ulLogPixelsX = info.ulLogPixelsY = cPixelsPerInch;
    info.flTextCaps = TC_RA_ABLE;
    info.ulAspectX = info.ulAspectY = kPixelSide;
    info.ulAspectXY = kPixelDiagonal;
    // One pixel in either direction advances a styled line by 1/denStyleStep of a style unit, so
    // kPixelsPerStyleStep pixels make up one unit.
    info.xStyleStep = info.yStyleStep = 1;
    info.denStyleStep = kPixelsPerStyleStep;
}

void DescribeColors(GDIINFO& info, const VIDEO_MODE_INFORMATION& chosen, const Depth& depth) {
    const bool bPalettized = depth.iBitmapFormat == BMF_8BPP;
    info.cBitsPixel = chosen.BitsPerPlane;
    info.cPlanes = chosen.NumberOfPlanes;
    // A palettized screen reports 20 fixed colours here but the whole table of the DAC as palette
    // registers below. The other depths report no palette registers.
    info.ulNumColors = bPalettized ? kSystemColors : kUnlimitedColors;
    info.ulNumPalReg = bPalettized ? kClutEntries : 0;
    info.ulDACRed = chosen.NumberRedBits;
    info.ulDACGreen = chosen.NumberGreenBits;
    info.ulDACBlue = chosen.NumberBlueBits;
    info.ciDevice = MonitorColors();
    info.ulPrimaryOrder = PRIMARY_ORDER_CBA;
    info.ulHTPatternSize = HT_PATSIZE_4x4_M;
    info.ulHTOutputFormat = depth.ulHalftoneFormat;
    info.flHTFlags = HT_FLAG_ADDITIVE_PRIMS;
}

// What depends on the depth is who owns the DAC's table: at 8 bits the engine manages a palette in
// it, at the other depths it may load a gamma ramp.
DEVINFO DescribeCapabilities(const Depth& depth) {
    DEVINFO info{};
    info.flGraphicsCaps =
        GCAPS_OPAQUERECT | GCAPS_MONO_DITHER | GCAPS_DIRECTDRAW | GCAPS_PANNING | GCAPS_DITHERONREALIZE;
    info.flGraphicsCaps2 = GCAPS2_ALPHACURSOR;

    // The DAC has one table, which holds either the palette or the gamma ramp.
    if (depth.iBitmapFormat == BMF_8BPP) {
        info.flGraphicsCaps |= GCAPS_PALMANAGED | GCAPS_COLOR_DITHER;
    } else {
        info.flGraphicsCaps2 |= GCAPS2_CHANGEGAMMARAMP;
    }

    info.lfDefaultFont = kSystemFont;
    info.lfAnsiVarFont = kVariableFont;
    info.lfAnsiFixFont = kFixedFont;
    info.iDitherFormat = depth.iBitmapFormat;
    info.cxDither = info.cyDither = kDitherSize;
    return info;
}

}  // namespace

// The mode is chosen before anything is stored, so on false this function has filled in neither
// the mode nor the two descriptions.
bool FillDeviceInfo(PDEV& pdev, GDIINFO& gdiInfo, DEVINFO& devInfo, const DEVMODEW& dm) {
    const RequestedMode request{dm.dmPelsWidth, dm.dmPelsHeight, dm.dmBitsPerPel, dm.dmDisplayFrequency};
    const std::optional chosen = SelectMode(pdev, request);
    if (!chosen) return false;
    // Relies on SelectMode offering only modes whose BitsPerPlane is in kDepths, because FindDepth
    // returns null for any other.
    const Depth& depth = *FindDepth(chosen->BitsPerPlane);

    pdev.mode.requested = RequestToKeep(request, *chosen);
    StoreGeometry(pdev.mode, *chosen);
    StorePixelFormat(pdev.mode, *chosen, depth, pdev.identity.ulChipType);
    pdev.flHooks = kHooks;
    pdev.pixelFormats = PixelFormatsFor(depth.iBitmapFormat);

    // The describing functions set only the fields that matter here, so the rest must start from
    // zero.
    gdiInfo = {};
    DescribeScreen(gdiInfo, *chosen, dm.dmLogPixels);
    DescribeColors(gdiInfo, *chosen, depth);
    devInfo = DescribeCapabilities(depth);
    return true;
}
