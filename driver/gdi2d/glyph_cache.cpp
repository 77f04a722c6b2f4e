/*
 * Hands out an area of video memory to glyph bits from front to back and keeps a hashed index of
 * them for each font. AddGlyph measures the ink, makes room for it and its turned copies, links an
 * entry and only then uploads the bits. Room is never given back for a single glyph: when the area
 * is full, the code waits for the chip, rewinds the area and empties the index of every font. The
 * font records hang on the cache's list so that this reset can reach them.
 */
#include "gdi2d/glyph_cache.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <utility>

#include "core/channel_writer.h"
#include "core/fence.h"
#include "core/offscreen_surface.h"
#include "core/pool.h"
#include "core/rect.h"
#include "gdi2d/glyph_bits.h"

constexpr ULONG kEntriesInBlock = 101;

// Entries never move within a block, so the links between them hold until ForgetGlyphs frees the
// whole chain.
struct GlyphBlock {
    GlyphBlock* pOlder;
    GlyphEntry aEntries[kEntriesInBlock];
};

namespace {

constexpr ULONG kGlyphAreaBytes = 0x10000;

// Leaves every bucket pointing at the sentinel, so a search needs no test for null. With no free
// entries left, the next InsertEntry allocates a new block.
void ForgetGlyphs(FontCacheRecord& font) {
    std::ranges::fill(font.apBuckets, &font.sentinel);
    while (GlyphBlock* pBlock = font.pNewestBlock) {
        font.pNewestBlock = pBlock->pOlder;
        PoolFree(pBlock);
    }
    font.cFreeEntries = 0;
}

// Entries hold bit positions in the area, so they must go whenever it is filled again from the
// start.
void ResetGlyphCache(PDEV& pdev) {
    GlyphCache& cache = pdev.glyphs;
    cache.iNextBit = cache.iFirstBit;
    for (FontCacheRecord& font : cache.fonts) ForgetGlyphs(font);
}

// Blits that have been written, also those of the string in hand, still need what is in the area.
void WaitForGlyphBlits(PDEV& pdev) {
    // The chip must first be given what has been written, or the wait would not cover it.
    ChannelWriter{pdev}.Kick();
    if (pdev.flEnginePath & engine_path::kBusMaster) {
        WaitIdle(*pdev.pAdapterShared->pChannel);
    } else {
        WaitForBlockIdle(pdev, *pdev.glyphs.pArea->pBlock);
    }
}

// False for more than the area can ever hold.
bool MakeRoomForBits(PDEV& pdev, ULONG cBits) {
    GlyphCache& cache = pdev.glyphs;
    // Refusing an exact fit as well keeps iNextBit below iEndBit. What passes here fits once the
    // area has been reset.
    if (cBits >= cache.iEndBit - cache.iFirstBit) return false;
    if (cBits >= cache.iEndBit - cache.iNextBit) {
        WaitForGlyphBlits(pdev);
        ResetGlyphCache(pdev);
    }
    return true;
}

GlyphEntry* InsertEntry(FontCacheRecord& font, HGLYPH hg) {
    if (font.cFreeEntries == 0) {
        GlyphBlock* const pBlock = PoolAlloc<GlyphBlock>();
        if (!pBlock) return nullptr;
        pBlock->pOlder = std::exchange(font.pNewestBlock, pBlock);
        font.cFreeEntries = kEntriesInBlock;
    }
    // Hands out a block from its front: 101 free gives index 0, 100 free gives index 1.
    GlyphEntry& entry = font.pNewestBlock->aEntries[kEntriesInBlock - font.cFreeEntries--];
    entry.hg = hg;
    // Goes in front of the first entry whose handle is not lower, which keeps the bucket
    // ascending. Callers look the glyph up first, so no handle comes in twice.
    entry.pNext = std::exchange(GlyphLink(font, hg), &entry);
    return &entry;
}

// The rotated views draw from copies of the glyph that are kept after it, turned by a quarter each way
// that a view turns.
ULONG TurnedCopies(const PDEV& pdev) {
    return pdev.flState & state::kSplitViews ? pdev.views.cTurnedGlyphs : 0;
}

// Ink 5 wide and 7 high at bit 64 has its last column at 4 and its last bit at 98.
GlyphImage PlaceGlyphImage(POINTL ptlOrigin, SIZEL sizl, ULONG iFirstBit) {
    return {.ptlOrigin = ptlOrigin,
            .cRows = sizl.cy,
            .iLastColumn = sizl.cx - 1,
            .iFirstBit = iFirstBit,
            .iLastBit = iFirstBit + sizl.cx * sizl.cy - 1};
}

// No blit refers to the bits that it takes, so the chip may go on drawing meanwhile.
void UploadGlyph(PDEV& pdev, GlyphEntry& entry, const GLYPHBITS& bits, const RECTL& rclInk) {
    GlyphCache& cache = pdev.glyphs;
    const ULONG cBits = PackedBits(rclInk);
    const auto [cx, cy] = SizeOf(rclInk);
    const POINTL ptlOrigin{bits.ptlOrigin.x + rclInk.left, bits.ptlOrigin.y + rclInk.top};

    entry.image = PlaceGlyphImage(ptlOrigin, {cx, cy}, cache.iNextBit);
    // Every stream takes a multiple of 32 bits, so the division loses nothing and each one starts
    // on the same alignment as the area.
    PackGlyphBits(cache.pjBitZero + cache.iNextBit / CHAR_BIT, bits, rclInk);
    cache.iNextBit += cBits;
    for (ULONG i = 0; i < TurnedCopies(pdev); ++i) {
        const bool bPivoted = pdev.views.abGlyphsPivoted[i];
        // The pixel that lands at (0, 0) after the turn: the ink's top right one when pivoted, its
        // bottom left one otherwise.
        const POINTL ptlCorner =
            bPivoted ? POINTL{ptlOrigin.x + cx - 1, ptlOrigin.y} : POINTL{ptlOrigin.x, ptlOrigin.y + cy - 1};
        // Width and height change places, but their product does not, so each copy takes cBits
        // again.
        entry.aTurned[i] = PlaceGlyphImage(ptlCorner, {cy, cx}, cache.iNextBit);
        PackTurnedGlyphBits(cache.pjBitZero + cache.iNextBit / CHAR_BIT, bits, rclInk, bPivoted);
        cache.iNextBit += cBits;
    }
}

// The older chips count a stream's bits from the start of video memory, not from the source origin.
bool LayOutGlyphCache(PDEV& pdev, bool bLinear) {
    GlyphCache& cache = pdev.glyphs;
    // A strip one pixel high; at 4 bytes per pixel it is 16384 pixels long.
    const SIZEL sizl{static_cast<LONG>(kGlyphAreaBytes / pdev.mode.cjPixel), 1};
    cache.pArea =
        AllocOffscreenSurface(pdev.offscreen.videoHeap, sizl, kDefaultAlignment, placement::kPermanent);
    if (!cache.pArea) return false;

    // The font list lives as long as the PDEV and is left as it is.
    cache.pjBitZero = bLinear ? cache.pArea->pjBits : pdev.pFrameBuffer;
    cache.iFirstBit = bLinear ? 0 : cache.pArea->ulPixelOrigin * pdev.mode.cjPixel * CHAR_BIT;
    cache.iNextBit = cache.iFirstBit;
    cache.iEndBit = cache.iFirstBit + SurfaceBytes(*cache.pArea) * CHAR_BIT;
    pdev.flState |= state::kGlyphCache;
    return true;
}

}  // namespace

bool CreateGlyphCache(PDEV& pdev) {
    return LayOutGlyphCache(pdev, false);
}

bool CreateGlyphCacheLinear(PDEV& pdev) {
    return LayOutGlyphCache(pdev, true);
}

// The font records stay on the list, emptied, since they outlive the area. With the flag off, no
// new ones are made.
void FreeGlyphCache(PDEV& pdev) {
    ResetGlyphCache(pdev);
    FreeOffscreenSurface(std::exchange(pdev.glyphs.pArea, nullptr));
    pdev.flState &= ~state::kGlyphCache;
}

void FlushGlyphCache(PDEV& pdev, bool bEnable) {
    // Enabling needs no work, because the cache fills again as glyphs are asked for.
    if (!bEnable && pdev.flState & state::kGlyphCache) ResetGlyphCache(pdev);
}

FontCacheRecord* CreateFontRecord(PDEV& pdev) {
    FontCacheRecord* const pFont = pdev.flState & state::kGlyphCache ? PoolAlloc<FontCacheRecord>() : nullptr;
    if (!pFont) return nullptr;

    pFont->pCache = &pdev.glyphs;
    pFont->sentinel.hg = std::numeric_limits<HGLYPH>::max();
    // The buckets now point into the record itself, so it must not be copied or moved.
    ForgetGlyphs(*pFont);
    pdev.glyphs.fonts.PushFront(*pFont);
    return pFont;
}

void FreeFontRecord(FontCacheRecord* pFont) {
    // Off the list first, so that no later reset touches freed memory.
    pFont->pCache->fonts.Remove(*pFont);
    ForgetGlyphs(*pFont);
    PoolFree(pFont);
}

const GlyphEntry* AddGlyph(PDEV& pdev, FontCacheRecord& font, const GLYPHPOS& glyph) {
    const GLYPHBITS& bits = *glyph.pgdf->pgb;
    const RECTL rclInk = InkBounds(bits);
    // Must come before InsertEntry: a reset frees all blocks, and a new entry would go with them.
    if (!MakeRoomForBits(pdev, PackedBits(rclInk) * (1 + TurnedCopies(pdev)))) return nullptr;

    GlyphEntry* const pEntry = InsertEntry(font, glyph.hg);
    // A glyph without ink gets an entry too, though no bits, and so is found next time.
    if (pEntry) UploadGlyph(pdev, *pEntry, bits, rclInk);
    return pEntry;
}
