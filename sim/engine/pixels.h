// The pixels of a surface whose bits the processor can reach.
#pragma once

#include <cstring>

#include "platform/gdi.h"
#include "sim/engine/palette.h"
#include "sim/fault.h"

namespace sim {

inline int BitsPerPixel(ULONG format) {
    switch (format) {
        case BMF_1BPP: return 1;
        case BMF_4BPP: return 4;
        case BMF_8BPP: return 8;
        case BMF_16BPP: return 16;
        case BMF_24BPP: return 24;
        case BMF_32BPP: return 32;
        default: Fault("%u is no bitmap format", format);
    }
}

// One line of a surface. It does not check against the surface's size, because the driver points
// bitmaps at other memory without resizing them. Within a byte the leftmost pixel lies highest.
class Row {
public:
    Row(const SURFOBJ& surface, int y) : bits_{BitsPerPixel(surface.iBitmapFormat)} {
        if (!surface.pvScan0) Fault("software drawing on a surface that only the driver can reach");
        bytes_ = static_cast<BYTE*>(surface.pvScan0) + y * surface.lDelta;
    }

    Pixel Get(int x) const {
        switch (bits_) {
            case 32: return Load<ULONG>(4 * x);
            case 24: return Load<USHORT>(3 * x) | bytes_[3 * x + 2] << 16;
            case 16: return Load<USHORT>(2 * x);
            case 8: return bytes_[x];
            default: return ByteOf(x) >> ShiftOf(x) & NarrowMask();
        }
    }

    void Set(int x, Pixel pixel) const {
        switch (bits_) {
            case 32: Store<ULONG>(4 * x, pixel); break;
            case 24:
                Store<USHORT>(3 * x, pixel);
                bytes_[3 * x + 2] = pixel >> 16;
                break;
            case 16: Store<USHORT>(2 * x, pixel); break;
            case 8: bytes_[x] = pixel; break;
            default: ByteOf(x) ^= ((Get(x) ^ pixel) & NarrowMask()) << ShiftOf(x);
        }
    }

private:
    template <typename Word>
    Word Load(int offset) const {
        Word word;
        std::memcpy(&word, bytes_ + offset, sizeof word);
        return word;
    }

    template <typename Word>
    void Store(int offset, Word word) const {
        std::memcpy(bytes_ + offset, &word, sizeof word);
    }

    BYTE& ByteOf(int x) const { return bytes_[x * bits_ >> 3]; }
    int ShiftOf(int x) const { return 8 - bits_ - (x * bits_ & 7); }
    Pixel NarrowMask() const { return (1u << bits_) - 1; }

    int bits_;
    BYTE* bytes_;
};

}  // namespace sim
