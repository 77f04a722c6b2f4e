# Debian ships stb compiled for 64 bits only, so the parts in use are compiled here from its headers.
file(CONFIGURE OUTPUT stb.cpp CONTENT [[
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#include <stb/stb_truetype.h>
]])
add_library(stb STATIC ${CMAKE_BINARY_DIR}/stb.cpp)

# The glyph rasteriser breaks its own assertions on the extra precision of the x87.
target_compile_options(stb PRIVATE -O2 -msse2 -mfpmath=sse)
