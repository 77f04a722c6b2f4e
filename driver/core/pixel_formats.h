// The pixel formats that the OpenGL client driver may render into, and the windows that it renders into.
// The engine asks which formats the mode offers, binds one to a window, and tells us when the window goes.
#pragma once

#include "platform/gdi.h"
#include "platform/gdi_device.h"

struct PDEV;

// The formats of a mode, in the order of the built-in table. Only 16-bpp and 32-bpp modes have any.
struct PixelFormatTable {
    const PIXELFORMATDESCRIPTOR* ppfd;
    ULONG c;
};

constexpr ULONG kPixelFormatCount = 70;

PixelFormatTable PixelFormatsFor(ULONG iBitmapFormat);

// Entry n of the built-in table, 1-based.
const PIXELFORMATDESCRIPTOR& BuiltInPixelFormat(ULONG n);

// Copies the entries that the mode and the options offer into `apfd`, in table order, and returns how many.
ULONG EnumPixelFormats(const PDEV& pdev, PIXELFORMATDESCRIPTOR (&apfd)[kPixelFormatCount]);

// A mask as a number of consecutive bits from its lowest set bit, and that bit's position; 0 and 0 for 0.
void MaskToBitsShift(ULONG ulMask, BYTE& cBits, BYTE& cShift);

// Zero-filled pool memory of count x size bytes; null when either is 0, the product overflows or the pool
// has none.
void* AllocZeroed(ULONG cCount, ULONG cjSize);
void FreeIfSet(void* pv);

// A window that has got a pixel format. Its record is the engine window object's consumer.
struct WindowRecord {
    WindowRecord* pNext;
    PDEV* ppdev;
    HWND hwnd;
    LONG iPixelFormat;
};

void APIENTRY WindowChangeCallback(WNDOBJ* pwo, FLONG fl);

// The windows that are tracked now, newest first.
const WindowRecord* TrackedWindows();
