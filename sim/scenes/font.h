// Glyphs for the scenes, from one of Debian's fonts.
#pragma once

#include <stb/stb_truetype.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace sim {

struct Glyph {
    int left = 0;  // from the pen, which stands on the baseline
    int top = 0;
    int width = 0;
    int height = 0;
    int advance = 0;
    std::vector<std::uint8_t> coverage;  // 0 to 255 for each pixel, top line first
};

class Font {
public:
    // Throws std::runtime_error when the font is not installed.
    explicit Font(int pixelHeight);

    Glyph Render(char letter) const;
    int Width(std::string_view text) const;
    int CapitalHeight() const { return Render('H').height; }

private:
    int Advance(char letter) const;

    stbtt_fontinfo info_{};
    float scale_;
};

}  // namespace sim
