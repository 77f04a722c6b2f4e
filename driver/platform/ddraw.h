// DirectDraw's vocabulary: results, pixel formats, surface descriptions and the flags of its operations.
// Names, values and layouts are the platform's.
#pragma once

#include "platform/types.h"

using HRESULT = std::int32_t;
using FLATPTR = ULONG_PTR;  // an offset into video memory, or an address elsewhere

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];

    // Compares member by member, including the eight bytes of Data4, and also supplies the !=
    // operator.
    bool operator==(const GUID&) const = default;
};
ASSERT_SIZE(GUID, 16);

// Results

constexpr HRESULT MAKE_DDHRESULT(DWORD dwCode) {
    // dwCode must fit in the low 16 bits, or it would alter the facility above it. Code 540 is
    // 0x21C and gives 0x8876021C; the top bit makes the result negative, which marks a failure.
    return 0x88760000 | dwCode;
}

constexpr HRESULT DD_OK = 0;
constexpr HRESULT E_NOTIMPL = 0x80004001;
constexpr HRESULT E_FAIL = 0x80004005;
constexpr HRESULT E_OUTOFMEMORY = 0x8007000E;
constexpr HRESULT E_INVALIDARG = 0x80070057;
constexpr HRESULT DDERR_CURRENTLYNOTAVAIL = MAKE_DDHRESULT(40);
constexpr HRESULT DDERR_INVALIDCAPS = MAKE_DDHRESULT(100);
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = MAKE_DDHRESULT(145);
constexpr HRESULT DDERR_NOOVERLAYHW = MAKE_DDHRESULT(260);
constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = MAKE_DDHRESULT(380);
constexpr HRESULT DDERR_SURFACELOST = MAKE_DDHRESULT(450);
constexpr HRESULT DDERR_TOOBIGHEIGHT = MAKE_DDHRESULT(470);
constexpr HRESULT DDERR_TOOBIGWIDTH = MAKE_DDHRESULT(490);
constexpr HRESULT DDERR_VERTICALBLANKINPROGRESS = MAKE_DDHRESULT(537);
// Not a lasting failure: the hardware is busy, and the caller may try again.
constexpr HRESULT DDERR_WASSTILLDRAWING = MAKE_DDHRESULT(540);
constexpr HRESULT DDERR_WRONGMODE = MAKE_DDHRESULT(587);
constexpr HRESULT DDERR_VIDEONOTACTIVE = MAKE_DDHRESULT(695);

// Pixel formats

constexpr DWORD DDPF_ALPHAPIXELS = 0x1;
constexpr DWORD DDPF_ALPHA = 0x2;
constexpr DWORD DDPF_FOURCC = 0x4;
constexpr DWORD DDPF_PALETTEINDEXED4 = 0x8;
constexpr DWORD DDPF_PALETTEINDEXED8 = 0x20;
constexpr DWORD DDPF_RGB = 0x40;
constexpr DWORD DDPF_ZBUFFER = 0x400;
constexpr DWORD DDPF_PALETTEINDEXED1 = 0x800;
constexpr DWORD DDPF_STENCILBUFFER = 0x4000;
constexpr DWORD DDPF_LUMINANCE = 0x20000;
constexpr DWORD DDPF_BUMPLUMINANCE = 0x40000;
constexpr DWORD DDPF_BUMPDUDV = 0x80000;

// dwFlags selects the meaning of the unions, so read it before a mask. A 16-bit 5-6-5 format has
// DDPF_RGB, a bit count of 16 and the masks 0xF800, 0x07E0 and 0x001F; with DDPF_ZBUFFER the same
// four members hold the depth's bits, the stencil's bits, the depth mask and the stencil mask.
struct DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    union {
        DWORD dwRGBBitCount;
        DWORD dwYUVBitCount;
        DWORD dwZBufferBitDepth;
    };
    union {
        DWORD dwRBitMask;
        DWORD dwYBitMask;
        DWORD dwStencilBitDepth;
        DWORD dwLuminanceBitMask;
        DWORD dwBumpDuBitMask;
        DWORD dwOperations;
    };
    union {
        DWORD dwGBitMask;
        DWORD dwUBitMask;
        DWORD dwZBitMask;
        DWORD dwBumpDvBitMask;
    };
    union {
        DWORD dwBBitMask;
        DWORD dwVBitMask;
        DWORD dwStencilBitMask;
        DWORD dwBumpLuminanceBitMask;
    };
    union {
        // Meaningful with DDPF_ALPHAPIXELS, which accompanies a colour format; DDPF_ALPHA instead
        // denotes a format that is nothing but alpha.
        DWORD dwRGBAlphaBitMask;
        DWORD dwYUVAlphaBitMask;
    };
};
ASSERT_SIZE(DDPIXELFORMAT, 32);

// Surfaces

constexpr DWORD DDSCAPS_ALPHA = 0x2;
constexpr DWORD DDSCAPS_BACKBUFFER = 0x4;
constexpr DWORD DDSCAPS_COMPLEX = 0x8;
constexpr DWORD DDSCAPS_FLIP = 0x10;
constexpr DWORD DDSCAPS_FRONTBUFFER = 0x20;
constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x40;
constexpr DWORD DDSCAPS_OVERLAY = 0x80;
constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x200;
constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x800;
constexpr DWORD DDSCAPS_TEXTURE = 0x1000;
constexpr DWORD DDSCAPS_3DDEVICE = 0x2000;
constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x4000;
constexpr DWORD DDSCAPS_VISIBLE = 0x8000;
constexpr DWORD DDSCAPS_WRITEONLY = 0x10000;
constexpr DWORD DDSCAPS_ZBUFFER = 0x20000;
constexpr DWORD DDSCAPS_MIPMAP = 0x400000;
constexpr DWORD DDSCAPS_EXECUTEBUFFER = 0x800000;
constexpr DWORD DDSCAPS_VIDEOPORT = 0x8000000;
// Both kinds count as video memory: local is the adapter's own, non-local is system memory that
// the adapter reaches, as through AGP.
constexpr DWORD DDSCAPS_LOCALVIDMEM = 0x10000000;
constexpr DWORD DDSCAPS_NONLOCALVIDMEM = 0x20000000;

// These belong to dwCaps2, and their values overlap those of dwCaps: 0x4 is DDSCAPS_BACKBUFFER
// there and DDSCAPS2_HINTDYNAMIC here. Testing the wrong word compiles and gives a wrong answer.
constexpr DWORD DDSCAPS2_HINTDYNAMIC = 0x4;
constexpr DWORD DDSCAPS2_TEXTUREMANAGE = 0x10;
constexpr DWORD DDSCAPS2_VERTEXBUFFER = 0x20;
constexpr DWORD DDSCAPS2_COMMANDBUFFER = 0x40;
constexpr DWORD DDSCAPS2_CUBEMAP = 0x200;
constexpr DWORD DDSCAPS2_MIPMAPSUBLEVEL = 0x10000;
constexpr DWORD DDSCAPS2_POINTS = 0x800000;
constexpr DWORD DDSCAPS2_INDEXBUFFER = 0x4000000;

struct DDSCAPS {
    DWORD dwCaps;
};

// The last three words of a DDSCAPS2, kept apart from the first because the older DDSCAPS has room
// for that one alone.
struct DDSCAPSEX {
    DWORD dwCaps2;
    DWORD dwCaps3;
    DWORD dwCaps4;
};

constexpr DWORD DDCKEY_DESTBLT = 0x2;
constexpr DWORD DDCKEY_DESTOVERLAY = 0x4;
constexpr DWORD DDCKEY_SRCBLT = 0x8;

// A range with both ends included; a key of a single colour has the same value in both members.
struct DDCOLORKEY {
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
};

// A DDSD_ bit in dwFlags marks the matching member of the description as valid.
constexpr DWORD DDSD_CAPS = 0x1;
constexpr DWORD DDSD_HEIGHT = 0x2;
constexpr DWORD DDSD_WIDTH = 0x4;
constexpr DWORD DDSD_PITCH = 0x8;
constexpr DWORD DDSD_BACKBUFFERCOUNT = 0x20;
constexpr DWORD DDSD_PIXELFORMAT = 0x1000;
constexpr DWORD DDSD_MIPMAPCOUNT = 0x20000;
constexpr DWORD DDSD_LINEARSIZE = 0x80000;

struct DDSURFACEDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    // DDSD_PITCH and DDSD_LINEARSIZE tell which is meant: bytes from row to row, or the size of
    // the whole surface, as for compressed formats.
    union {
        LONG lPitch;
        DWORD dwLinearSize;
    };
    DWORD dwBackBufferCount;
    DWORD dwMipMapCount;
    DWORD dwAlphaBitDepth;
    DWORD dwReserved;
    void* lpSurface;
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS ddsCaps;
};
ASSERT_SIZE(DDSURFACEDESC, 108);

struct DDSCAPS2 {
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCaps3;
    DWORD dwCaps4;
};

// Direct3D passes this in place of the one above for its buffers; dwSize tells them apart.
struct DDSURFACEDESC2 {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    // Fills offsets 16 to 71, so the union below starts at 72, as ddpfPixelFormat does in
    // DDSURFACEDESC. The first word of ddsCaps is at 104 in both records too. Changing the length
    // would break that match.
    DWORD adwUnused[14];  // the pitch, the counts, the address and the colour keys
    union {
        DDPIXELFORMAT ddpfPixelFormat;
        // For a vertex buffer, the vertex format takes the place of a pixel format, which such a
        // buffer doesn't have.
        DWORD dwFVF;
    };
    DDSCAPS2 ddsCaps;
    DWORD dwTextureStage;
};
ASSERT_SIZE(DDSURFACEDESC2, 124);

// Blits

constexpr DWORD DDBLT_COLORFILL = 0x400;
constexpr DWORD DDBLT_DDROPS = 0x1000;
// The source key comes from ddckSrcColorkey in the DDBLTFX, not from the surface.
constexpr DWORD DDBLT_KEYSRCOVERRIDE = 0x10000;
constexpr DWORD DDBLT_ROP = 0x20000;
constexpr DWORD DDBLT_DEPTHFILL = 0x2000000;
constexpr DWORD DDBLT_PRESENTATION = 0x10000000;
constexpr DWORD DDBLT_LAST_PRESENTATION = 0x20000000;

// The raster operation itself is the byte in bits 16 to 23, here 0xCC, whose result is the source
// unchanged.
constexpr DWORD SRCCOPY = 0x00CC0020;

struct DDBLTFX {
    DWORD dwSize;
    DWORD dwDDFX;
    DWORD dwROP;
    DWORD dwDDROP;
    DWORD adwUnused[16];  // rotation, depth and alpha, none of which the driver offers
    // DDBLT_COLORFILL uses the first and DDBLT_DEPTHFILL the second; the value is already in the
    // destination's pixel format.
    union {
        DWORD dwFillColor;
        DWORD dwFillDepth;
    };
    DDCOLORKEY ddckDestColorkey;
    DDCOLORKEY ddckSrcColorkey;
};
ASSERT_SIZE(DDBLTFX, 100);

// The first asks whether a new blit could be queued now, the second whether the earlier blits on
// the surface have finished.
constexpr DWORD DDGBS_CANBLT = 0x1;
constexpr DWORD DDGBS_ISBLTDONE = 0x2;

// Flips and the vertical blank

constexpr DWORD DDFLIP_EVEN = 0x2;
constexpr DWORD DDFLIP_ODD = 0x4;
constexpr DWORD DDFLIP_NOVSYNC = 0x8;
// The interval is a number in the top byte, not a flag: 0x3000000 contains the bit of 0x2000000,
// so a simple bit test takes an interval of 3 for 2.
constexpr DWORD DDFLIP_INTERVAL2 = 0x2000000;
constexpr DWORD DDFLIP_INTERVAL3 = 0x3000000;
constexpr DWORD DDFLIP_INTERVAL4 = 0x4000000;

constexpr DWORD DDGFS_CANFLIP = 0x1;
constexpr DWORD DDGFS_ISFLIPDONE = 0x2;

constexpr DWORD DDWAITVB_BLOCKBEGIN = 0x1;
constexpr DWORD DDWAITVB_BLOCKBEGINEVENT = 0x2;
constexpr DWORD DDWAITVB_BLOCKEND = 0x4;
// Contains the bits of BLOCKBEGINEVENT (0x2) and BLOCKEND (0x4), so compare the whole value before
// testing single bits. It asks for the present state and doesn't wait.
constexpr DWORD DDWAITVB_I_TESTVB = 0x80000006;

// Overlays

constexpr DWORD DDOVER_HIDE = 0x200;
constexpr DWORD DDOVER_KEYDEST = 0x400;
// Takes the key from dckDestColorkey in the DDOVERLAYFX, whereas DDOVER_KEYDEST uses the one
// stored with the destination surface.
constexpr DWORD DDOVER_KEYDESTOVERRIDE = 0x800;
constexpr DWORD DDOVER_SHOW = 0x4000;
constexpr DWORD DDOVER_DDFX = 0x80000;
constexpr DWORD DDOVER_AUTOFLIP = 0x100000;
constexpr DWORD DDOVER_BOB = 0x200000;
constexpr DWORD DDOVER_INTERLEAVED = 0x800000;

struct DDOVERLAYFX {
    DWORD dwSize;
    DWORD adwUnused[7];  // alpha
    DDCOLORKEY dckDestColorkey;
    DDCOLORKEY dckSrcColorkey;
    DWORD dwDDFX;
    DWORD dwFlags;
};
ASSERT_SIZE(DDOVERLAYFX, 56);

constexpr DWORD DDCOLOR_BRIGHTNESS = 0x1;
constexpr DWORD DDCOLOR_CONTRAST = 0x2;
constexpr DWORD DDCOLOR_COLORENABLE = 0x40;

// dwFlags says which of the values count, so a caller can change the brightness and leave the rest
// alone.
struct DDCOLORCONTROL {
    DWORD dwSize;
    DWORD dwFlags;
    LONG lBrightness;
    LONG lContrast;
    LONG lHue;
    LONG lSaturation;
    LONG lSharpness;
    LONG lGamma;
    LONG lColorEnable;
    DWORD dwReserved1;
};
ASSERT_SIZE(DDCOLORCONTROL, 40);
