// Rasterises the faces of a Debian font package into 1-bpp glyphs.
#include <stb/stb_truetype.h>

#include <cmath>
#include <fstream>
#include <string>

#include "sim/engine/font.h"

namespace sim {
namespace {

constexpr char kFontFolder[] = "/usr/share/fonts/truetype/dejavu/";

// A little below one half, so that thin stems that straddle two pixels do not vanish.
constexpr int kInkCoverage = 104;

const char* FileOf(Face face) {
    switch (face) {
        case Face::Sans: return "DejaVuSans.ttf";
        case Face::SansBold: return "DejaVuSans-Bold.ttf";
        case Face::Mono: return "DejaVuSansMono.ttf";
        case Face::Serif: return "DejaVuSerif.ttf";
    }
    Fault("unknown face");
}

std::vector<BYTE> ReadFontFile(const std::string& path) {
    std::ifstream file{path, std::ios::binary | std::ios::ate};
    if (!file) Fault("cannot read %s: install the package fonts-dejavu-core", path.c_str());
    std::vector<BYTE> bytes(file.tellg());
    file.seekg(0).read(reinterpret_cast<char*>(bytes.data()), bytes.size());
    return bytes;
}

// A character without ink gets one blank pixel, as the platform's fonts give it.
Glyph Rasterize(const stbtt_fontinfo& font, float scale, int character) {
    int width = 0;
    int height = 0;
    POINTL origin{};
    BYTE* const coverage =
        stbtt_GetCodepointBitmap(&font, scale, scale, character, &width, &height, &origin.x, &origin.y);
    Bitmap image{{std::max(width, 1), std::max(height, 1)}, BMF_1BPP};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.Set(x, y, coverage[y * width + x] >= kInkCoverage);
    }
    stbtt_FreeBitmap(coverage, nullptr);

    int advance = 0;
    stbtt_GetCodepointHMetrics(&font, character, &advance, nullptr);
    return {image, origin, static_cast<int>(std::lround(advance * scale))};
}

}  // namespace

Glyphs RasterizeFace(Face face, int height) {
    const std::string path = std::string{kFontFolder} + FileOf(face);
    const std::vector<BYTE> file = ReadFontFile(path);
    stbtt_fontinfo font;
    if (!stbtt_InitFont(&font, file.data(), 0)) Fault("%s is no TrueType font", path.c_str());

    const float scale = stbtt_ScaleForPixelHeight(&font, height);
    Glyphs glyphs;
    for (char32_t character = U' '; character <= U'~'; ++character) {
        glyphs.emplace(character, Rasterize(font, scale, character));
    }
    return glyphs;
}

}  // namespace sim
