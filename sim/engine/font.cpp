/*
 * Turns glyph images into the packed bits that a driver reads, and keeps one font object for each
 * device that uses the font. The constructor packs all glyphs at once, and lookups afterwards only
 * read them. A device's object is made when ObjectFor is first asked for it and lasts until
 * LeaveDevice, which the destructor calls for those that remain.
 */
#include "sim/engine/font.h"

#include <algorithm>

#include "sim/engine/device.h"
#include "sim/engine/geometry.h"

namespace sim {
namespace {

// Padded to a dword and no further, so that the sanitizer sees a driver that reads on.
std::vector<BYTE> PackGlyph(const Glyph& glyph) {
    const Bitmap& image = glyph.image;
    if (image.iBitmapFormat != BMF_1BPP) Fault("a glyph must have one bit a pixel");
    const int rowBytes = (image.sizlBitmap.cx + 7) / 8;
    const int paddedBytes = (rowBytes * image.sizlBitmap.cy + 3) / 4 * 4;
    // A glyph 9 pixels wide and 5 high has rows of 2 bytes, 10 in all, padded to 12. The buffer is
    // never smaller than the structure itself, even for an empty glyph.
    std::vector<BYTE> bytes(std::max(sizeof(GLYPHBITS), offsetof(GLYPHBITS, aj) + paddedBytes));

    auto& header = *reinterpret_cast<GLYPHBITS*>(bytes.data());
    header.ptlOrigin = glyph.origin;
    header.sizlBitmap = image.sizlBitmap;
    for (int y = 0; y < image.sizlBitmap.cy; ++y) {
        BYTE* const row = bytes.data() + offsetof(GLYPHBITS, aj) + y * rowBytes;
        // The leftmost pixel is the highest bit: x = 10 goes to bit 5 of byte 1.
        for (int x = 0; x < image.sizlBitmap.cx; ++x) row[x / 8] |= image.Get(x, y) << (7 - x % 8);
    }
    return bytes;
}

}  // namespace

Font::Font(const Glyphs& glyphs, int fixedPitch) : fixedPitch_{fixedPitch} {
    for (const auto& [character, glyph] : glyphs) {
        Entry& entry = entries_[character];
        entry.bits = PackGlyph(glyph);
        // Points into the entry's own buffer, so the bits must not be resized afterwards.
        entry.definition.pgb = reinterpret_cast<GLYPHBITS*>(entry.bits.data());
        entry.advance = fixedPitch > 0 ? fixedPitch : glyph.advance;
        widest_ = std::max(widest_, glyph.image.sizlBitmap.cx);
        cell_ = Hull(cell_, Rectangle(glyph.origin, glyph.image.sizlBitmap));
    }
}

Font::Font(Face face, int height) : Font{RasterizeFace(face, height)} {}

// LeaveDevice erases the entry it is given, which is what ends this loop.
Font::~Font() {
    while (!objects_.empty()) LeaveDevice(*objects_.begin()->first);
}

int Font::Advance(char32_t character) const {
    return EntryOf(character).advance;
}

GLYPHDEF& Font::Definition(char32_t character) {
    return const_cast<GLYPHDEF&>(EntryOf(character).definition);
}

FONTOBJ& Font::ObjectFor(Device& device) {
    FONTOBJ& object = objects_[&device];
    object.cxMax = widest_;
    object.flFontType = FO_TYPE_RASTER;
    return object;
}

void Font::LeaveDevice(Device& device) {
    const auto found = objects_.find(&device);
    if (found == objects_.end()) return;
    // The driver gets the object's address, so it must be told before the object is erased.
    device.driver.Call<INDEX_DrvDestroyFont>(&found->second);
    objects_.erase(found);
}

const Font::Entry& Font::EntryOf(char32_t character) const {
    const auto found = entries_.find(character);
    if (found == entries_.end()) Fault("the font has no character %#x", static_cast<unsigned>(character));
    return found->second;
}

}  // namespace sim
