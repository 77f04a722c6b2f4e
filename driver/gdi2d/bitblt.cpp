/*
 * Sends each transfer to a handler chosen by its raster operation. Operations that read a mask or
 * a source take the generic path; solid fills and those that need only the destination take a fast
 * one, which still falls back to the generic path when the brush, the surface or the clip does not
 * suit.
 */
#include "gdi2d/bitblt.h"

#include <array>

#include "gdi2d/clip.h"
#include "gdi2d/fill.h"
#include "gdi2d/generic_bitblt.h"
#include "platform/ddi.h"

namespace {

struct RopEntry {
    BOOL (*pfnHandler)(const BitBltCall&);
    ULONG ulControl;  // for the fast fills
};

// Declared ahead because the handlers look up their control word in the table, while the table
// needs their addresses.
extern std::array<RopEntry, kRop3Codes> RopTable;

// Calls fill(target, rectangle, control word) if the call comes down to one rectangle on the chip.
BOOL FillOneRect(const BitBltCall& call, auto&& fill) {
    const DrawingSurface target = ResolveSurface(call.psoDst);
    if (!target.IsDevice() || ClipComplexity(call.pco) == DC_COMPLEX) return GenericBitBlt(call);

    RECTL rcl;
    if (VisibleBounds(target, call.pco, call.rclDst, rcl)) {
        fill(target, rcl, RopTable[ForegroundRop(call.rop4)].ulControl);
    }
    // A call with nothing visible also counts as done.
    return TRUE;
}

BOOL RopFastSolid(const BitBltCall& call) {
    const ULONG ulColor = call.pbo->iSolidColor;
    if (ulColor == kNoSolidColor) return GenericBitBlt(call);
    return FillOneRect(call, [=](const DrawingSurface& target, const RECTL& rcl, ULONG ulControl) {
        FastFillSolid(target, rcl, ulControl, ulColor);
    });
}

BOOL RopFastNoBrush(const BitBltCall& call) {
    return FillOneRect(call, FastFillNoBrush);
}

BOOL RopFastNop(const BitBltCall&) {
    return TRUE;
}

constexpr RopEntry RopEntryFor(Rop3 rop3) {
    if (RopReadsSource(rop3)) return {GenericBitBlt, 0};
    if (RopReadsPattern(rop3)) return {RopFastSolid, SolidFillControl(rop3)};

    // Only operations on the destination alone get here: 0x00, 0x55, 0xAA and 0xFF. Of these 0xAA
    // leaves it unchanged and needs no drawing.
    const ULONG ulControl = draw::kSolidRectangle | draw::kNoClip | draw::Rop(PatternTruthTable(rop3));
    return {rop3 == kRop3Destination ? RopFastNop : RopFastNoBrush, ulControl};
}

// Both heads share it.
constinit std::array<RopEntry, kRop3Codes> RopTable = [] {
    std::array<RopEntry, kRop3Codes> table{};
    for (ULONG rop3 = 0; rop3 < kRop3Codes; ++rop3) table[rop3] = RopEntryFor(rop3);
    return table;
}();

}  // namespace

void ResetRopTable() {
    for (RopEntry& entry : RopTable) entry.pfnHandler = GenericBitBlt;
}

BOOL APIENTRY DrvBitBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        const RECTL* prclDst, const POINTL* pptlSrc, const POINTL* pptlMask, BRUSHOBJ* pbo,
                        const POINTL* pptlBrush, ROP4 rop4) {
    const BitBltCall call{psoDst,  psoSrc,   psoMask, pco,       pxlo, *prclDst,
                          pptlSrc, pptlMask, pbo,     pptlBrush, rop4};
    // Without a mask, the foreground operation applies to every pixel, so it alone can index the
    // table.
    return RopReadsMask(rop4) ? GenericBitBlt(call) : RopTable[ForegroundRop(rop4)].pfnHandler(call);
}
