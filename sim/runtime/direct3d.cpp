/*
 * Reads the driver's Direct3D tables once, at construction, and turns each request for a target,
 * depth buffer or texture into a DirectDraw surface request. The DirectDraw object must be enabled
 * by then: while it is not, its own tables are zeros and the first driver-info query faults. The
 * tables are copies, so a later mode change does not alter them.
 */
#include "sim/runtime/direct3d.h"

#include <cstring>

#include "sim/fault.h"

namespace sim {
namespace {

// The runtime manages textures itself, so it knows the two commands about them and steps over those.
CALLED_BY_DRIVER HRESULT APIENTRY ParseUnknownCommand(void* command, void** next) {
    // Two DWORDs a record: a header that counts 3 records moves `next` on by 4 + 3 * 8 = 28 bytes.
    constexpr std::size_t kRecordSize = 2 * sizeof(DWORD);
    D3DHAL_DP2COMMAND header;
    std::memcpy(&header, command, sizeof header);
    if (header.bCommand != D3DDP2OP_SETPRIORITY && header.bCommand != D3DDP2OP_SETTEXLOD) {
        return D3DERR_COMMAND_UNPARSED;
    }
    *next = static_cast<BYTE*>(command) + sizeof header + header.wStateCount * kRecordSize;
    return DD_OK;
}

template <typename Table>
Table TableAt(const void* address) {
    return address ? *static_cast<const Table*>(address) : Table{};
}

}  // namespace

Direct3D::Direct3D(DirectDraw& directDraw, bool offerParser) : directDraw_{directDraw} {
    const DD_HALINFO& info = directDraw.Tables().halInfo;
    tables_.context = TableAt<D3DHAL_CALLBACKS>(info.lpD3DHALCallbacks);
    tables_.buffers = TableAt<DD_D3DBUFCALLBACKS>(info.lpD3DBufCallbacks);
    tables_.drawing = directDraw.Query<D3DHAL_CALLBACKS3>(GUID_D3DCallbacks3).value_or(D3DHAL_CALLBACKS3{});
    if (offerParser) {
        // The function's address is itself the data, not a buffer to fill, hence the size of 0.
        directDraw.GetDriverInfo(GUID_D3DParseUnknownCommandCallback,
                                 reinterpret_cast<void*>(ParseUnknownCommand), 0);
    }
}

SurfaceChain Direct3D::CreateTarget(SIZEL size, const std::optional<DDPIXELFORMAT>& format) {
    return directDraw_.Create(
        {.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, .size = size, .format = format});
}

SurfaceChain Direct3D::CreateDepth(SIZEL size, const DDPIXELFORMAT& format) {
    return directDraw_.Create({.caps = DDSCAPS_ZBUFFER, .size = size, .format = format});
}

SurfaceChain Direct3D::CreateTexture(SIZEL size, const DDPIXELFORMAT& format, int levels, DWORD placement) {
    // Describe reads the count as mip levels only with DDSCAPS_MIPMAP set; without it, 4 levels
    // would become a flip chain with 3 back buffers.
    const DWORD caps = DDSCAPS_TEXTURE | (levels > 1 ? DDSCAPS_MIPMAP : 0) | placement;
    return directDraw_.Create({.caps = caps, .size = size, .format = format, .count = levels});
}

void Paint(DdSurface& surface, const std::function<Pixel(int x, int y)>& pixelAt) {
    Bitmap bitmap = surface.Read();
    for (int y = 0; y < surface.Size().cy; ++y) {
        for (int x = 0; x < surface.Size().cx; ++x) bitmap.Set(x, y, pixelAt(x, y));
    }
    surface.Write(bitmap);
}

}  // namespace sim
