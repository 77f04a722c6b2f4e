/*
 * Lays a string out glyph by glyph and offers it to the driver as a STROBJ. It keeps two arrays:
 * one with the true positions and one as the driver sees it, where a fixed pitch hides most of
 * them. The driver reads the second through pgp, or through Enumerate once batches have been asked
 * for.
 */
#include "sim/engine/text.h"

#include <algorithm>
#include <string>

#include "sim/engine/geometry.h"

namespace sim {
namespace {

constexpr POINTL kNoPosition{-12345, -12345};

}  // namespace

Text::Text(Font& font, std::u32string_view characters, POINTL start) : STROBJ{}, font_{font} {
    POINTL pen = start;
    for (const char32_t character : characters) {
        placed_.push_back({character, &font.Definition(character), pen});
        rclBkGround = Hull(rclBkGround, GlyphRect(placed_.back()));
        pen.x += font.Advance(character);
    }
    // Adds the cells from the start to the final pen position, so the background also covers
    // spaces and the gaps round the glyphs.
    rclBkGround = Hull(rclBkGround, {start.x, start.y + font.Top(), pen.x, start.y + font.Bottom()});
    cGlyphs = placed_.size();
    flAccel = SO_FLAG_DEFAULT_PLACEMENT | SO_HORIZONTAL;
    ulCharInc = font.FixedPitch();
    Publish();
    pgp = published_.data();
}

Text::Text(Font& font, std::string_view characters, POINTL start)
    : Text{font, std::u32string(characters.begin(), characters.end()), start} {}

// The number must be at least 1, as Publish divides by it. The batch size decides which positions
// are hidden, hence the new Publish.
Text& Text::InBatchesOf(int glyphs) {
    batchSize_ = glyphs;
    Publish();
    pgp = nullptr;
    return *this;
}

// Returns whether more glyphs follow. Five glyphs in batches of two give counts of 2, 2 and 1, and
// true, true and false.
bool Text::Enumerate(ULONG& count, GLYPHPOS*& glyphs) {
    glyphs = published_.data() + next_;
    count = std::min(batchSize_, published_.size() - next_);
    next_ += count;
    return next_ < published_.size();
}

// In a fixed pitch only the first glyph of a batch has a position.
void Text::Publish() {
    published_ = placed_;
    if (ulCharInc == 0) return;
    for (std::size_t index = 0; index < published_.size(); ++index) {
        // In batches of two, glyphs 0, 2 and 4 keep their positions. The default batch size leaves
        // only the first.
        if (index % batchSize_ != 0) published_[index].ptl = kNoPosition;
    }
}

RECTL GlyphRect(const GLYPHPOS& glyph) {
    const GLYPHBITS& bits = *glyph.pgdf->pgb;
    return Moved(Rectangle(bits.ptlOrigin, bits.sizlBitmap), glyph.ptl);
}

}  // namespace sim
