// A string laid out in a font.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "platform/gdi.h"
#include "sim/engine/font.h"
#include "sim/engine/live.h"

namespace sim {

class Text : public STROBJ, public Live<Text> {
public:
    static constexpr char kName[] = "string";

    // `start` is the first character's position on the base line. The font must outlive the string.
    Text(Font& font, std::u32string_view characters, POINTL start);
    Text(Font& font, std::string_view characters, POINTL start);
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    // Withholds the array of positions, so that the driver has to ask for the glyphs batch by batch.
    Text& InBatchesOf(int glyphs);

    Font& GetFont() const { return font_; }

    // Each with its true position, also in a fixed pitch.
    std::span<const GLYPHPOS> Placed() const { return placed_; }

    // The enumeration that the driver sees.
    void StartEnumeration() { next_ = 0; }
    bool Enumerate(ULONG& count, GLYPHPOS*& glyphs);

private:
    void Publish();

    Font& font_;
    std::vector<GLYPHPOS> placed_;
    std::vector<GLYPHPOS> published_;
    std::size_t batchSize_ = SIZE_MAX;
    std::size_t next_ = 0;
};

// The pixels that a glyph's bitmap covers.
RECTL GlyphRect(const GLYPHPOS& glyph);

}  // namespace sim
