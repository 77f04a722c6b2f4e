// Software drawing of lines and text.
#include "sim/engine/path.h"
#include "sim/engine/raster_op.h"
#include "sim/engine/software.h"
#include "sim/engine/text.h"

namespace sim::software {
namespace {

void DrawRuns(SURFOBJ& target, const ClippedLine& clipped, const Stroke& call) {
    const CosmeticLine line{clipped.from, clipped.to};
    for (const RUN& run : clipped.runs) {
        // Both ends of a run belong to it: 2 to 4 draws three pixels. The same index selects the
        // pixel on the line and the place in the style's pattern.
        for (int index = run.iStart; index <= run.iStop; ++index) {
            if (!clipped.style.IsLit(index)) continue;
            const POINTL pixel = line.PixelAt(index);
            const Row row{target, pixel.y};
            row.Set(pixel.x, ApplyMix(call.mix, call.color, row.Get(pixel.x)));
        }
    }
}

// Wraps the glyph's bits in a temporary one-bit surface so that Row can read them like any other
// bitmap.
void DrawGlyph(SURFOBJ& target, const GLYPHPOS& glyph, const Writing& call) {
    GLYPHBITS& bits = *glyph.pgdf->pgb;
    SURFOBJ image{};
    image.iBitmapFormat = BMF_1BPP;
    image.pvScan0 = bits.aj;
    // Glyph rows are padded to whole bytes, not dwords: a width of 9 takes 2 bytes.
    image.lDelta = (bits.sizlBitmap.cx + 7) / 8;

    const RECTL rect = GlyphRect(glyph);
    ForEachPixel(target, VisiblePieces(call.clip, rect), [&](Row row, int x, int y) {
        // Counted from the glyph's corner, not the visible piece's, so a clipped glyph keeps its
        // shape. Clear bits leave the target as it was.
        if (Row{image, y - rect.top}.Get(x - rect.left)) row.Set(x, call.color);
    });
}

}  // namespace

// A line is a stroke along a path of two points. The stroke points at locals, which last until the
// nested call returns.
void Draw(SURFOBJ& target, const Line& call) {
    Path path = Path::Polyline({call.from, call.to});
    LineStyle solid = LineStyle::Solid();
    Draw(target, Stroke{&path, call.color, call.mix, &solid, call.clip});
}

void Draw(SURFOBJ& target, const Stroke& call) {
    if (call.style->fl & LA_GEOMETRIC) Fault("wide lines are not modelled");
    StylePosition style{*call.style};
    for (const ClippedLine& line : Path::Of(call.path).ClipLines(call.clip, style))
        DrawRuns(target, line, call);
    // Written back after the last line, so that the next stroke with this style continues the
    // pattern.
    call.style->elStyleState.l = style.State();
}

void Draw(SURFOBJ& target, const Writing& call) {
    // The background goes first, or it would cover the glyphs.
    if (call.opaqueRect) {
        ForEachPixel(target, VisiblePieces(call.clip, *call.opaqueRect),
                     [&](Row row, int x, int) { row.Set(x, call.opaqueColor); });
    }
    for (const GLYPHPOS& glyph : Text::Of(call.text).Placed()) DrawGlyph(target, glyph, call);
}

}  // namespace sim::software
