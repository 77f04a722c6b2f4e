// Draws a texture, level by level, into its alternate copy.
#pragma once

#include "chip/texture.h"
#include "d3d/alternate_copy.h"

inline TextureFormat CopyFormat(const D3DSurfaceRecord& texture, bool bWide) {
    return bWide || texture.dwBytesPerPixel == 4 ? TextureFormat::Argb8888 : TextureFormat::Rgb555;
}

// In bytes. In texels it is the texture's own.
inline ULONG CopyPitch(const D3DSurfaceRecord& level, const AlternateCopyRecord& copy) {
    return copy.bWide ? 2 * level.lPitch : level.lPitch;
}

// True: the pass is on its way.
bool RunTexturePass(D3DContext& ctx, const D3DSurfaceRecord& texture, AlternateCopyRecord& copy);
