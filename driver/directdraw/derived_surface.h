// Derived surfaces: DirectDraw surfaces wrapped in device bitmaps, so that GDI can draw into them.
#pragma once

struct DeviceBitmapRecord;
struct PDEV;

void FreeDerivedSurface(PDEV& pdev, DeviceBitmapRecord& bitmap);
