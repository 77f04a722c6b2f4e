/*
 * Builds a fixed table of 70 OpenGL pixel formats at compile time and hands the engine the part of
 * it that a head can use. DrvDescribePixelFormat and DrvSetPixelFormat both number the formats by
 * their place in the filtered list from EnumPixelFormats, so a number keeps its meaning only while
 * the mode and the options stay as they are. Binding a format to a window creates an engine window
 * object and a WindowRecord in a driver-wide list. WindowChangeCallback unlinks and frees the
 * record when the window object is deleted.
 */
#include "core/pixel_formats.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>

#include "core/depth.h"
#include "core/options.h"
#include "core/pdev.h"
#include "core/pool.h"
#include "core/singly_linked_list.h"
#include "platform/ddi.h"

namespace {

struct DepthStencil {
    BYTE cDepthBits;
    BYTE cStencilBits;
};

// Width and position of one channel: {5, 11} stands for the mask 0xF800.
struct ColorChannel {
    BYTE cBits;
    BYTE cShift;
};

struct ColorVariant {
    BYTE cColorBits;
    ColorChannel red, green, blue, alpha;
};

// The table runs through the depth buffers, within each through the two ways of buffering, and within
// each of those through the colour layouts.
constexpr DepthStencil kDepthStencils[] = {{0, 8}, {16, 0}, {15, 1}, {16, 8}, {24, 8}, {32, 0}, {32, 8}};
constexpr DWORD kBufferings[] = {
    PFD_DRAW_TO_WINDOW | PFD_SUPPORT_GDI | PFD_SUPPORT_OPENGL,
    PFD_DOUBLEBUFFER | PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_SWAP_EXCHANGE | PFD_SWAP_COPY,
};
// IsOffered refuses the two 555 rows, but they count in the numbering of BuiltInPixelFormat, so
// taking them out would shift the entries behind them.
constexpr ColorVariant kColorVariants[] = {
    {16, {5, 10}, {5, 5}, {5, 0}, {0, 0}},  {16, {5, 10}, {5, 5}, {5, 0}, {1, 15}},
    {16, {5, 11}, {6, 5}, {5, 0}, {0, 0}},  {32, {8, 16}, {8, 8}, {8, 0}, {0, 0}},
    {32, {8, 16}, {8, 8}, {8, 0}, {8, 24}},
};
// EnumPixelFormats fills arrays of kPixelFormatCount descriptors without a bounds check, so a
// table of another size has to fail here.
static_assert(std::size(kDepthStencils) * std::size(kBufferings) * std::size(kColorVariants) ==
              kPixelFormatCount);

constexpr BYTE kAccumulationBits = 16;
constexpr BYTE kAccumulationChannels = 4;

// The 555 layout has no formats: its colour mask tells it from the 565 one.
constexpr ULONG kColorMask15 = FindDepth(15)->ulColorMask;

// The 565 layout is the only one of 16 bits that the chip renders.
constexpr BYTE kRenderedGreenBits16 = 6;

// From this chip generation on, depth and stencil together must fill whole 16-bit words.
constexpr ULONG kWordDepthGeneration = 13;
constexpr ULONG kDepthWordBits = 16;

// The colour layout changes fastest, then the buffering, then the depth buffer. Index 37 gives 37
// / 10 = 3 for 16 bits of depth with 8 of stencil, 37 / 5 % 2 = 1 for double buffering, and 37 % 5
// = 2 for the 565 layout.
constexpr PIXELFORMATDESCRIPTOR MakePixelFormat(ULONG i) {
    const DepthStencil& depth = kDepthStencils[i / (std::size(kBufferings) * std::size(kColorVariants))];
    const DWORD dwFlags = kBufferings[i / std::size(kColorVariants) % std::size(kBufferings)];
    const ColorVariant& color = kColorVariants[i % std::size(kColorVariants)];

    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = dwFlags;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = color.cColorBits;
    pfd.cRedBits = color.red.cBits;
    pfd.cRedShift = color.red.cShift;
    pfd.cGreenBits = color.green.cBits;
    pfd.cGreenShift = color.green.cShift;
    pfd.cBlueBits = color.blue.cBits;
    pfd.cBlueShift = color.blue.cShift;
    pfd.cAlphaBits = color.alpha.cBits;
    pfd.cAlphaShift = color.alpha.cShift;
    pfd.cAccumBits = kAccumulationBits * kAccumulationChannels;
    pfd.cAccumRedBits = pfd.cAccumGreenBits = pfd.cAccumBlueBits = pfd.cAccumAlphaBits = kAccumulationBits;
    pfd.cDepthBits = depth.cDepthBits;
    pfd.cStencilBits = depth.cStencilBits;
    return pfd;
}

constexpr auto kPixelFormats = [] {
    std::array<PIXELFORMATDESCRIPTOR, kPixelFormatCount> table{};
    for (ULONG i = 0; i < table.size(); ++i) table[i] = MakePixelFormat(i);
    return table;
}();

bool IsOffered(const PDEV& pdev, const PIXELFORMATDESCRIPTOR& pfd) {
    const DriverOptions& options = pdev.options;
    const ULONG cDepth = pfd.cDepthBits;
    // Depths of 24 and 32 bits need bUseZ32, and bForceZ32 drops the shallower ones; with the
    // second set and the first clear, nothing is offered.
    if ((cDepth == 32 || cDepth == 24) && !options.bUseZ32) return false;
    if ((cDepth < 24 && options.bForceZ32) || cDepth == 0) return false;

    const ULONG iFormat = pdev.mode.iBitmapFormat;
    if (pfd.cColorBits == 32 && iFormat != BMF_32BPP) return false;
    if (pfd.cColorBits == 16 && (iFormat != BMF_16BPP || pfd.cGreenBits != kRenderedGreenBits16))
        return false;

    // 16+0, 15+1, 24+8 and 32+0 fill whole words; 16+8 and 32+8 do not. The test is an equality,
    // so chips before the limit are offered just those last two.
    const bool bWholeWords = (cDepth + pfd.cStencilBits) % kDepthWordBits == 0;
    return bWholeWords == (pdev.pInfo->ulChipGeneration >= kWordDepthGeneration);
}

bool IsOpenGlDevice(const PDEV& pdev) {
    const ULONG iFormat = pdev.mode.iBitmapFormat;
    const ChipType chip = pdev.identity.ulChipType;
    return iFormat != BMF_8BPP && iFormat != BMF_24BPP && !pdev.mode.bHeadMaskHigh &&
           chip >= ChipType::Type15 && chip != ChipType::Type16 && pdev.options.b3DEnable &&
           pdev.mode.ulColorMask != kColorMask15 && pdev.ptlDeviceOrigin.x == 0 &&
           pdev.ptlDeviceOrigin.y == 0 && IsBusMasteringAllowed(pdev.options);
}

// The colours as the mode lays them out, over the table's.
constexpr ULONG kColorFieldsEnd = offsetof(PIXELFORMATDESCRIPTOR, cAlphaBits);

void StoreModeColors(const PDEV& pdev, PIXELFORMATDESCRIPTOR& pfd) {
    MaskToBitsShift(pdev.mode.flRed, pfd.cRedBits, pfd.cRedShift);
    MaskToBitsShift(pdev.mode.flGreen, pfd.cGreenBits, pfd.cGreenShift);
    MaskToBitsShift(pdev.mode.flBlue, pfd.cBlueBits, pfd.cBlueShift);
}

using WindowList = SinglyLinkedList<WindowRecord>;

// One list for the windows of all heads; a record names its head in ppdev.
WindowRecord* g_pWindows;

}  // namespace

// The result points into the constant table, so nobody frees it. Other depths get a count of 0,
// and EnumPixelFormats then finds nothing.
PixelFormatTable PixelFormatsFor(ULONG iBitmapFormat) {
    if (iBitmapFormat != BMF_16BPP && iBitmapFormat != BMF_32BPP) return {nullptr, 0};
    return {kPixelFormats.data(), kPixelFormats.size()};
}

// Counts over the whole table, unlike the numbers that the engine gets. The caller keeps n within
// 1 to 70.
const PIXELFORMATDESCRIPTOR& BuiltInPixelFormat(ULONG n) {
    return kPixelFormats[n - 1];
}

ULONG EnumPixelFormats(const PDEV& pdev, PIXELFORMATDESCRIPTOR (&apfd)[kPixelFormatCount]) {
    ULONG c = 0;
    for (const PIXELFORMATDESCRIPTOR& pfd : std::span{pdev.pixelFormats.ppfd, pdev.pixelFormats.c}) {
        if (IsOffered(pdev, pfd)) apfd[c++] = pfd;
    }
    return c;
}

void MaskToBitsShift(ULONG ulMask, BYTE& cBits, BYTE& cShift) {
    cBits = cShift = 0;
    // A zero mask would lead to a shift by 32, which is undefined for a 32-bit value. Otherwise
    // 0xF800 gives a shift of 11 and, from 0x1F, 5 bits; a mask with gaps counts only its lowest
    // run.
    if (ulMask == 0) return;
    cShift = std::countr_zero(ulMask);
    cBits = std::countr_one(ulMask >> cShift);
}

void* AllocZeroed(ULONG cCount, ULONG cjSize) {
    ULONG cj;
    // The product is checked because 0x10000 times 0x10000 would wrap to 0 and yield a block far
    // too small.
    if (cCount == 0 || cjSize == 0 || __builtin_mul_overflow(cCount, cjSize, &cj)) return nullptr;
    return EngAllocMem(FL_ZERO_MEMORY, cj, kPoolTag);
}

void FreeIfSet(void* pv) {
    if (pv) EngFreeMem(pv);
}

const WindowRecord* TrackedWindows() {
    return g_pWindows;
}

LONG APIENTRY DrvDescribePixelFormat(DHPDEV dhpdev, LONG iPixelFormat, ULONG cjpfd,
                                     PIXELFORMATDESCRIPTOR* ppfd) {
    const PDEV& pdev = *dhpdev;
    if (!IsOpenGlDevice(pdev)) return 0;
    if (!pdev.options.bOpenGLOnDualView && pdev.flState & state::kDualView) return 0;

    PIXELFORMATDESCRIPTOR apfd[kPixelFormatCount];
    const ULONG c = EnumPixelFormats(pdev, apfd);
    // A call without a buffer, or with a number out of range, still learns the count and writes
    // nothing.
    if (!ppfd || iPixelFormat < 1 || static_cast<ULONG>(iPixelFormat) > c) return c;

    // A negative size is taken for the whole descriptor.
    const ULONG cjCopy = static_cast<LONG>(cjpfd) < 0 ? sizeof *ppfd : std::min<ULONG>(cjpfd, sizeof *ppfd);
    PIXELFORMATDESCRIPTOR pfd = apfd[iPixelFormat - 1];
    // The change goes into a local copy, so the shared table keeps its values. A buffer of less
    // than 16 bytes cannot hold all the colour fields and gets the table's values for those that
    // fit.
    if (cjCopy >= kColorFieldsEnd) StoreModeColors(pdev, pfd);
    std::memcpy(ppfd, &pfd, cjCopy);
    return c;
}

BOOL APIENTRY DrvSetPixelFormat(SURFOBJ* pso, LONG iPixelFormat, HWND hwnd) {
    PDEV& pdev = *pso->dhpdev;
    PIXELFORMATDESCRIPTOR apfd[kPixelFormatCount];
    const ULONG c = EnumPixelFormats(pdev, apfd);
    if (!pdev.options.b3DEnable || iPixelFormat < 1 || static_cast<ULONG>(iPixelFormat) > c) return FALSE;
    // No entry of the table has PFD_DRAW_TO_BITMAP, so a call without a window fails here.
    const DWORD dwNeeded = hwnd ? PFD_DRAW_TO_WINDOW : PFD_DRAW_TO_BITMAP;
    if (!(apfd[iPixelFormat - 1].dwFlags & dwNeeded)) return FALSE;

    WNDOBJ* const pwo = EngCreateWnd(pso, hwnd, WindowChangeCallback, WO_RGN_CLIENT, iPixelFormat);
    // The engine can also answer -1, which is no object that a record could be attached to.
    if (!pwo || pwo == reinterpret_cast<WNDOBJ*>(-1)) return FALSE;

    // Without a record the window object is left to the engine, which deletes it with the window.
    auto* const pRecord = static_cast<WindowRecord*>(AllocZeroed(1, sizeof(WindowRecord)));
    if (!pRecord) return FALSE;
    *pRecord = {nullptr, &pdev, hwnd, iPixelFormat};
    WindowList{g_pWindows}.PushFront(*pRecord);
    WNDOBJ_vSetConsumer(pwo, pRecord);
    return TRUE;
}

// Only deletion matters here. The record is unlinked before it is freed, since Remove reads the
// links inside the records. A window object that got no record has no consumer and is passed over.
void APIENTRY WindowChangeCallback(WNDOBJ* pwo, FLONG fl) {
    auto* const pRecord = static_cast<WindowRecord*>(pwo->pvConsumer);
    if (!pRecord || !(fl & WOC_DELETE)) return;
    WindowList{g_pWindows}.Remove(*pRecord);
    FreeIfSet(pRecord);
}

// The client presents its frames itself, through an escape.
BOOL APIENTRY DrvSwapBuffers(SURFOBJ*, WNDOBJ*) {
    return TRUE;
}
