// The glyphs of small fonts, kept in an area of video memory as streams of bits, and each font's index of
// them. The area fills from its start; when it is full, everything is forgotten at once.
#pragma once

#include "core/intrusive_list.h"
#include "platform/gdi.h"

struct GlyphBlock;
struct GlyphCache;
struct OffscreenSurface;
struct PDEV;

// A glyph trimmed to its ink, as a blit needs it.
struct GlyphImage {
    POINTL ptlOrigin;  // of its top-left pixel, from the character's position; of a turned copy, the pixel
                       // that it turns into its top-left one
    LONG cRows;        // 0 for a glyph without ink
    LONG iLastColumn;
    ULONG iFirstBit;
    ULONG iLastBit;
};

struct GlyphEntry {
    GlyphEntry* pNext;
    HGLYPH hg;
    GlyphImage image;
    GlyphImage aTurned[2];  // for the rotated views, in the order of PrimaryViews::abGlyphsPivoted
};
ASSERT_SIZE(GlyphEntry, 80);

constexpr ULONG kGlyphBuckets = 256;

// Hangs on a FONTOBJ until DrvDestroyFont, and so outlives the surface and its glyph area.
struct FontCacheRecord {
    ListLink<FontCacheRecord> link;
    GlyphCache* pCache;
    GlyphBlock* pNewestBlock;
    ULONG cFreeEntries;                    // in that block
    GlyphEntry sentinel;                   // has the highest handle, and ends every bucket
    GlyphEntry* apBuckets[kGlyphBuckets];  // each in ascending order of handle
};

struct GlyphCache {
    OffscreenSurface* pArea;
    BYTE* pjBitZero;  // where the processor finds what a blit calls bit 0
    ULONG iNextBit;
    ULONG iFirstBit;
    ULONG iEndBit;
    IntrusiveList<FontCacheRecord, &FontCacheRecord::link> fonts;
};

// For an engine path that addresses video memory by x and y, and for one that addresses it linearly.
bool CreateGlyphCache(PDEV& pdev);
bool CreateGlyphCacheLinear(PDEV& pdev);

// Safe when there is no cache.
void FreeGlyphCache(PDEV& pdev);

void FlushGlyphCache(PDEV& pdev, bool bEnable);

// Null without a cache, or without memory.
FontCacheRecord* CreateFontRecord(PDEV& pdev);
void FreeFontRecord(FontCacheRecord* pFont);

// The link to the glyph's entry, or to the one that it belongs in front of.
inline GlyphEntry*& GlyphLink(FontCacheRecord& font, HGLYPH hg) {
    GlyphEntry** ppEntry = &font.apBuckets[hg % kGlyphBuckets];
    while ((*ppEntry)->hg < hg) ppEntry = &(*ppEntry)->pNext;
    return *ppEntry;
}

// May empty the cache, which ends the life of all other entries. Null when the glyph cannot be cached.
const GlyphEntry* AddGlyph(PDEV& pdev, FontCacheRecord& font, const GLYPHPOS& glyph);

inline const GlyphEntry* FindOrAddGlyph(PDEV& pdev, FontCacheRecord& font, const GLYPHPOS& glyph) {
    const GlyphEntry* pEntry = GlyphLink(font, glyph.hg);
    return pEntry->hg == glyph.hg ? pEntry : AddGlyph(pdev, font, glyph);
}
