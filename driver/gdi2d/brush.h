// Brushes: their realisation, and the cache in video memory from which colour patterns are drawn.
#pragma once

struct PDEV;

// Lays the cache out as the head's engine path addresses it.
bool CreateBrushCache(PDEV& pdev);

// Safe when there is no cache.
void FreeBrushCache(PDEV& pdev);

void InvalidateBrushCache(PDEV& pdev, bool bEnable);
