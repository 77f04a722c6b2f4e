/*
 * Loads a TrueType font through stb_truetype and turns single letters into coverage bitmaps with
 * their metrics. The constructor fixes the scale that rendering and measuring share, and both take
 * their advances from the same rounded value.
 */
#include "sim/scenes/font.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace sim {
namespace {

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

std::vector<std::uint8_t> ReadFontFile() {
    std::ifstream file{kFontPath, std::ios::binary};
    if (!file) throw std::runtime_error{std::string{"cannot read "} + kFontPath + ": install fonts-dejavu-core"};
    std::vector<std::uint8_t> bytes(std::filesystem::file_size(kFontPath));
    file.read(reinterpret_cast<char*>(bytes.data()), std::ssize(bytes));
    return bytes;
}

}  // namespace

Font::Font(int pixelHeight) {
    // Read once and kept until the program ends: stb_truetype keeps a pointer into these bytes
    // instead of a copy, so every Font depends on them.
    static const std::vector<std::uint8_t> file = ReadFontFile();
    if (!stbtt_InitFont(&info_, file.data(), 0)) throw std::runtime_error{std::string{kFontPath} + " is damaged"};
    scale_ = stbtt_ScaleForPixelHeight(&info_, static_cast<float>(pixelHeight));
}

Glyph Font::Render(char letter) const {
    Glyph glyph;
    glyph.advance = Advance(letter);
    std::uint8_t* bitmap = stbtt_GetCodepointBitmap(&info_, scale_, scale_, letter, &glyph.width, &glyph.height,
                                                    &glyph.left, &glyph.top);
    // A space has no pixels: the bitmap is null and 0 by 0, which leaves the coverage empty.
    glyph.coverage.assign(bitmap, bitmap + glyph.width * glyph.height);
    stbtt_FreeBitmap(bitmap, nullptr);
    return glyph;
}

int Font::Width(std::string_view text) const {
    int width = 0;
    // Sums advances that are already rounded, so the width matches a pen moved by each glyph's
    // `advance`.
    for (const char letter : text) width += Advance(letter);
    return width;
}

int Font::Advance(char letter) const {
    int advance = 0;
    stbtt_GetCodepointHMetrics(&info_, letter, &advance, nullptr);
    return std::lround(static_cast<float>(advance) * scale_);
}

}  // namespace sim
