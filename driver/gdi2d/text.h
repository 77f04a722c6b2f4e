// Text, and the cache of glyphs in video memory.
#pragma once

struct PDEV;

// Lays the cache out as the head's engine path addresses it.
bool CreateGlyphCache(PDEV& pdev);

// Safe when there is no cache.
void FreeGlyphCache(PDEV& pdev);

void FlushGlyphCache(PDEV& pdev, bool bEnable);
