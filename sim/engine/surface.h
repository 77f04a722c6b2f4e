// The graphics engine's side of a SURFOBJ, and the plain bitmaps that tests and scenes draw on and from.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "platform/gdi.h"
#include "sim/engine/live.h"
#include "sim/engine/palette.h"
#include "sim/picture.h"

namespace sim {

enum class RowOrder { TopDown, BottomUp };

class Surface : public SURFOBJ, public Live<Surface> {
public:
    static constexpr char kName[] = "surface";

    // A surface without bits.
    Surface(SIZEL size, ULONG format, std::optional<Palette> palette = {});
    Surface(const Surface& other);
    Surface& operator=(const Surface& other);

    // Zero-filled bits of its own, each row padded to a dword.
    void AllocateBits(RowOrder order);
    void UseBits(void* bits, LONG stride, RowOrder order);

    RECTL Bounds() const { return {0, 0, sizlBitmap.cx, sizlBitmap.cy}; }

    // Its own palette, else that of its device when it has the device's format, else the format's.
    Palette Colors() const;

    FLONG hooks = 0;
    int locks = 0;

protected:
    std::vector<BYTE> bits_;

private:
    void PointAtOwnBits();

    std::optional<Palette> palette_;
};

// A bitmap in system memory that belongs to no device. It needs no Engine.
class Bitmap : public Surface {
public:
    Bitmap(SIZEL size, ULONG format, std::optional<Palette> palette = {}, RowOrder order = RowOrder::TopDown);

    // A blank bitmap with the format and the palette of another surface.
    static Bitmap Like(const SURFOBJ& model, SIZEL size);

    Pixel Get(int x, int y) const;
    void Set(int x, int y, Pixel pixel);

    // All its memory, padding included.
    std::span<BYTE> Bytes() { return bits_; }

    Picture ToPicture() const;

    // Size, format and pixels.
    bool operator==(const Bitmap& other) const;

private:
    void CheckInside(int x, int y) const;
};

}  // namespace sim
