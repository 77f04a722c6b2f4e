/*
 * Keeps the fields of a SURFOBJ consistent with the memory that holds its pixels, which is either
 * the surface's own or the caller's. UseBits derives the scan pointers and the signed row step for
 * both cases, and copying calls it again so that a copy with its own bits does not point into the
 * original. Bitmap builds on this with checked pixel access, conversion to a picture and
 * comparison, which read rows through Row and so do not depend on the row order.
 */
#include "sim/engine/surface.h"

#include <cstdlib>
#include <utility>

#include "sim/engine/device.h"
#include "sim/engine/pixels.h"

namespace sim {

Surface::Surface(SIZEL size, ULONG format, std::optional<Palette> palette)
    : SURFOBJ{}, palette_{std::move(palette)} {
    // The handle is the object's own address, which is why assignment has to set it again.
    hsurf = reinterpret_cast<HSURF>(this);
    sizlBitmap = size;
    iBitmapFormat = format;
}

Surface::Surface(const Surface& other) : Surface{other.sizlBitmap, other.iBitmapFormat} {
    *this = other;
}

// The base assignment also copies the other surface's handle and scan pointers, so both are
// corrected afterwards. Without bits of its own, the copy goes on sharing the caller's memory. The
// lock count is not copied.
Surface& Surface::operator=(const Surface& other) {
    SURFOBJ::operator=(other);
    hsurf = reinterpret_cast<HSURF>(this);
    hooks = other.hooks;
    palette_ = other.palette_;
    bits_ = other.bits_;
    if (!bits_.empty()) PointAtOwnBits();
    return *this;
}

void Surface::AllocateBits(RowOrder order) {
    // Rounds the row up to whole dwords: 5 pixels of 24 bits are 120 bits, which take 4 dwords or
    // 16 bytes.
    const LONG stride = (sizlBitmap.cx * BitsPerPixel(iBitmapFormat) + 31) / 32 * sizeof(ULONG);
    bits_.assign(stride * sizlBitmap.cy, 0);
    UseBits(bits_.data(), stride, order);
}

void Surface::UseBits(void* bits, LONG stride, RowOrder order) {
    const bool topDown = order == RowOrder::TopDown;
    cjBits = static_cast<ULONG>(stride) * sizlBitmap.cy;
    pvBits = bits;
    // Row 0 of a bottom-up bitmap is the last one in memory. With 4 rows of 16 bytes, pvScan0 lies
    // 48 bytes in and lDelta is -16.
    pvScan0 = topDown ? bits : static_cast<BYTE*>(bits) + (cjBits - stride);
    lDelta = topDown ? stride : -stride;
    fjBitmap = topDown ? BMF_TOPDOWN : 0;
}

void Surface::PointAtOwnBits() {
    // The sign of the copied lDelta tells the row order and its magnitude the stride, so the size
    // and lDelta must already have been copied.
    UseBits(bits_.data(), std::abs(lDelta), lDelta > 0 ? RowOrder::TopDown : RowOrder::BottomUp);
}

Palette Surface::Colors() const {
    if (palette_) return *palette_;
    const Device* device = Device::Find(hdev);
    if (device && device->Format() == iBitmapFormat) return device->palette;
    return Palette::ForFormat(iBitmapFormat);
}

Bitmap::Bitmap(SIZEL size, ULONG format, std::optional<Palette> palette, RowOrder order)
    : Surface{size, format, std::move(palette)} {
    AllocateBits(order);
}

Bitmap Bitmap::Like(const SURFOBJ& model, SIZEL size) {
    return {size, model.iBitmapFormat, Of(&model).Colors()};
}

Pixel Bitmap::Get(int x, int y) const {
    CheckInside(x, y);
    return Row{*this, y}.Get(x);
}

void Bitmap::Set(int x, int y, Pixel pixel) {
    CheckInside(x, y);
    Row{*this, y}.Set(x, pixel);
}

Picture Bitmap::ToPicture() const {
    const Palette palette = Colors();
    Picture picture{sizlBitmap.cx, sizlBitmap.cy};
    for (int y = 0; y < picture.height; ++y) {
        const Row row{*this, y};
        for (int x = 0; x < picture.width; ++x) picture.At(x, y) = palette.ToRgb(row.Get(x));
    }
    return picture;
}

bool Bitmap::operator==(const Bitmap& other) const {
    if (sizlBitmap != other.sizlBitmap || iBitmapFormat != other.iBitmapFormat) return false;
    // A shortcut for identical memory. Otherwise the pixels decide, so bitmaps that differ just in
    // row order or padding are still equal. Palettes are not compared.
    if (lDelta == other.lDelta && bits_ == other.bits_) return true;
    for (int y = 0; y < sizlBitmap.cy; ++y) {
        const Row mine{*this, y};
        const Row theirs{other, y};
        for (int x = 0; x < sizlBitmap.cx; ++x) {
            if (mine.Get(x) != theirs.Get(x)) return false;
        }
    }
    return true;
}

void Bitmap::CheckInside(int x, int y) const {
    if (x < 0 || y < 0 || x >= sizlBitmap.cx || y >= sizlBitmap.cy) {
        Fault("pixel (%d, %d) of a %d x %d bitmap", x, y, sizlBitmap.cx, sizlBitmap.cy);
    }
}

}  // namespace sim
