// A raster font of one size: 1-bpp glyphs, made up by a test or rasterised from a font file.
#pragma once

#include <map>
#include <vector>

#include "platform/gdi.h"
#include "sim/engine/live.h"
#include "sim/engine/surface.h"

namespace sim {

struct Device;

struct Glyph {
    Bitmap image;     // 1 bpp
    POINTL origin{};  // of its top-left pixel, from the character's position on the base line
    int advance = 0;
};

// The faces of the package fonts-dejavu-core.
enum class Face { Sans, SansBold, Mono, Serif };

// Keyed by character, which is also the glyph's handle.
using Glyphs = std::map<char32_t, Glyph>;

// The printable ASCII characters of a face, for a line of the given height in pixels.
Glyphs RasterizeFace(Face face, int height);

class Font : public Live<Font> {
public:
    static constexpr char kName[] = "font";

    // With a fixed pitch, strings are laid out by it and carry only their first position.
    explicit Font(const Glyphs& glyphs, int fixedPitch = 0);
    Font(Face face, int height);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    int FixedPitch() const { return fixedPitch_; }
    int Advance(char32_t character) const;
    GLYPHDEF& Definition(char32_t character);

    // The rows that any glyph touches, from the base line.
    int Top() const { return cell_.top; }
    int Bottom() const { return cell_.bottom; }

    // Each device has a FONTOBJ of its own, which is destroyed with the font or before the PDEV.
    FONTOBJ& ObjectFor(Device& device);
    void LeaveDevice(Device& device);

private:
    struct Entry {
        std::vector<BYTE> bits;  // a GLYPHBITS
        GLYPHDEF definition;
        int advance;
    };

    const Entry& EntryOf(char32_t character) const;

    std::map<char32_t, Entry> entries_;
    int fixedPitch_;
    int widest_ = 0;
    RECTL cell_{};
    std::map<Device*, FONTOBJ> objects_;
};

}  // namespace sim
