// A texture's colour key, as the texture unit compares it.
#include "chip/packet.h"
#include "d3d/bindings.h"
#include "d3d/surfaces.h"
#include "directdraw/surface_record.h"

namespace {

constexpr DWORD ByteOf(DWORD dw, ULONG iByte) {
    return dw >> 8 * iByte & 0xFF;
}

// A YUV key comes as a pair of texels; the chip wants the luma and the two chromas, from the low byte up.
DWORD KeyAsCompared(D3DSurfaceFormat format, DWORD dwKey) {
    switch (format) {
        case D3DSurfaceFormat::Uyvy: return ByteOf(dwKey, 1) | ByteOf(dwKey, 0) << 8 | ByteOf(dwKey, 2) << 16;
        case D3DSurfaceFormat::Yuy2: return ByteOf(dwKey, 0) | ByteOf(dwKey, 1) << 8 | ByteOf(dwKey, 3) << 16;
        default: return dwKey;
    }
}

// The limits themselves stand for everything beyond them, too.
bool IsKeyInVideoRange(DWORD dwKey) {
    constexpr DWORD kFloor = 16;
    constexpr DWORD kLumaCeiling = 235;
    constexpr DWORD kChromaCeiling = 240;
    const auto isInside = [&](ULONG iByte, DWORD dwCeiling) {
        return ByteOf(dwKey, iByte) > kFloor && ByteOf(dwKey, iByte) < dwCeiling;
    };
    return isInside(0, kLumaCeiling) && isInside(1, kChromaCeiling) && isInside(2, kChromaCeiling);
}

bool CanCompareKey(const D3DSurfaceRecord& record) {
    if (IsYuv(record)) return IsKeyInVideoRange(record.dwColorKey);
    return !IsBumpFormat(record.ddpf);
}

DWORD KeyWord(DWORD dwMask, DWORD dwKey) {
    return PackHalves(dwMask, dwKey & dwMask);
}

}  // namespace

void SetTextureColorKey(D3DSurfaceRecord& record, DWORD dwKey, bool bEnable, bool bNotify) {
    record.bColorKey = bEnable;
    record.dwColorKey = bEnable ? KeyAsCompared(record.dwFormat, dwKey) : dwKey;
    if (bEnable && record.pPaletteCopy) record.pPaletteCopy->bDirty = true;

    const bool bCompared = bEnable && CanCompareKey(record);
    record.dwKeyLow = bCompared ? KeyWord(record.dwKeyMaskLow, record.dwColorKey) : kNoTextureKey;
    record.dwKeyHigh = bCompared ? KeyWord(record.dwKeyMaskHigh, record.dwColorKey >> 16) : kNoTextureKey;
    if (bNotify) RebindSurfaceHandle(*record.pSurfaceTable, record.dwHandle);
}
