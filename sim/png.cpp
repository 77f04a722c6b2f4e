/*
 * Packs each pixel into three bytes, red first, and has stb_image_write store the rows without
 * padding between them.
 */
#include "sim/png.h"

#include <stb/stb_image_write.h>

#include <stdexcept>

namespace sim {

void WritePng(const Picture& picture, const std::filesystem::path& path) {
    constexpr int kChannels = 3;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(picture.pixels.size() * kChannels);
    for (const std::uint32_t pixel : picture.pixels) {
        for (const int shift : {16, 8, 0}) bytes.push_back(static_cast<std::uint8_t>(pixel >> shift));
    }

    // A folder that cannot be made raises nothing here; the write below then fails and throws.
    std::error_code reportedByTheWrite;
    std::filesystem::create_directories(path.parent_path(), reportedByTheWrite);
    if (!stbi_write_png(path.c_str(), picture.width, picture.height, kChannels, bytes.data(),
                        picture.width * kChannels)) {
        throw std::runtime_error{"cannot write " + path.string()};
    }
}

}  // namespace sim
