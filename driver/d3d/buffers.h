// The driver's own vertex buffers, which lie where the chip can fetch from them.
#pragma once

#include "core/command_stream.h"
#include "platform/ddraw_callbacks.h"

struct VidMemAllocation;

constexpr DWORD kD3DBufferMagic = 0x12345678;

struct D3DBufferRecord {
    DWORD dwMagic;
    DWORD dwChipAddr;
    BYTE* pData;
    StreamStamp stamp;  // of the last batch that refers to the buffer
    DWORD dwFlags;      // all clear in a new buffer
    DWORD dwFVF;
    DWORD dwStrideDwords;
    DWORD dwSize;
    DWORD dwPoolHandle;
    VidMemAllocation* pAllocation;
    DWORD adwSpare[2];
};

// Null for any other surface, whose private word is empty or points to a record of another kind.
inline D3DBufferRecord* OwnBufferOf(const DD_SURFACE_LOCAL& surface) {
    auto* const pRecord = reinterpret_cast<D3DBufferRecord*>(surface.lpGbl->dwReserved1);
    return pRecord && pRecord->dwMagic == kD3DBufferMagic ? pRecord : nullptr;
}

DWORD APIENTRY CanCreateD3DBuffer(DD_CANCREATESURFACEDATA* pData);
DWORD APIENTRY CreateD3DBuffer(DD_CREATESURFACEDATA* pData);
DWORD APIENTRY DestroyD3DBuffer(DD_DESTROYSURFACEDATA* pData);
DWORD APIENTRY LockD3DBuffer(DD_LOCKDATA* pData);
DWORD APIENTRY UnlockD3DBuffer(DD_UNLOCKDATA* pData);
