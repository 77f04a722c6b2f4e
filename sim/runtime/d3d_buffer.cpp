/*
 * Passes a vertex or index buffer off as a DirectDraw surface, which is the form in which the
 * driver knows it. The constructor fills in the surface, offers it to the driver if video memory
 * is wanted, falls back on memory of its own, and announces the result. Whether ownMemory_ is set
 * then decides how the buffer is accessed and how it is given up.
 */
#include "sim/runtime/d3d_buffer.h"

#include <cstring>

#include "sim/fault.h"

namespace sim {

D3DBuffer::D3DBuffer(Direct3D& direct3d, const BufferRequest& request, DWORD size)
    : DD_SURFACE_LOCAL{}, direct3d_{direct3d}, size_{size}, format_{request.format} {
    lpGbl = &global_;
    lpSurfMore = &more_;
    ddsCaps.dwCaps = DDSCAPS_EXECUTEBUFFER | request.caps;
    // The buffer is a surface one row high, whose width is its length in bytes.
    global_.wWidth = global_.dwLinearSize = size;
    global_.wHeight = 1;
    more_.ddsCapsEx.dwCaps2 = request.caps2;
    more_.dwSurfaceHandle = direct3d.Owner().NewSurfaceHandle();

    if (request.caps & DDSCAPS_VIDEOMEMORY) answer_ = AskDriver(request);
    if (answer_ != kDone) {
        ownMemory_ = std::make_unique<BYTE[]>(size);
        global_.fpVidMem = reinterpret_cast<FLATPTR>(ownMemory_.get());
        // Has to precede Announce, which shows this surface to the driver: the caps must say
        // system memory by the time the driver sees the address.
        ddsCaps.dwCaps = (ddsCaps.dwCaps & ~DDSCAPS_VIDEOMEMORY) | DDSCAPS_SYSTEMMEMORY;
    }
    Announce();
}

// A buffer in system memory is taken back by announcing it without any.
D3DBuffer::~D3DBuffer() {
    // The members outlive this body, so the runtime's own memory is still there while the driver
    // is told to forget it.
    if (IsInDriverMemory()) {
        DD_DESTROYSURFACEDATA data{};
        data.lpDDSurface = this;
        direct3d_.Owner().Call(direct3d_.Tables().buffers.DestroyD3DBuffer, data);
    } else {
        global_.fpVidMem = 0;
        Announce();
    }
}

// Asks in two steps, and a refusal of the first ends it before anything is created.
Answer D3DBuffer::AskDriver(const BufferRequest& request) {
    DDSURFACEDESC2 description{};
    description.dwSize = sizeof description;
    description.dwWidth = size_;
    description.dwFVF = request.format;
    description.ddsCaps = {ddsCaps.dwCaps, request.caps2, 0, 0};

    const DD_D3DBUFCALLBACKS& callbacks = direct3d_.Tables().buffers;
    DD_CANCREATESURFACEDATA question{};
    // The field is declared for the older structure, but dwFVF and the second caps exist only in
    // DDSURFACEDESC2. Its dwSize tells the driver which one it has.
    question.lpDDSurfaceDesc = reinterpret_cast<DDSURFACEDESC*>(&description);
    const Answer answer = direct3d_.Owner().Call(callbacks.CanCreateD3DBuffer, question);
    if (answer != kDone) return answer;

    // The driver takes an array of surface pointers; the address of this local serves as an array
    // of one.
    DD_SURFACE_LOCAL* surface = this;
    DD_CREATESURFACEDATA creation{};
    creation.lpDDSurfaceDesc = question.lpDDSurfaceDesc;
    creation.lplpSList = &surface;
    creation.dwSCnt = 1;
    return direct3d_.Owner().Call(callbacks.CreateD3DBuffer, creation);
}

void D3DBuffer::Announce() {
    DirectDraw& directDraw = direct3d_.Owner();
    DD_CREATESURFACEEXDATA data{0, directDraw.Local(), this, DD_OK};
    directDraw.Call(directDraw.Tables().miscellaneous2.CreateSurfaceEx, data);
}

std::span<BYTE> D3DBuffer::Access(Wait wait) {
    // No driver call is made for the runtime's own memory, so wait has no effect here.
    if (ownMemory_) return {ownMemory_.get(), size_};

    const DD_D3DBUFCALLBACKS& callbacks = direct3d_.Tables().buffers;
    DD_LOCKDATA lock{};
    lock.lpDDSurface = this;
    if (direct3d_.Owner().Call(callbacks.LockD3DBuffer, lock, wait) != kDone) return {};

    DD_UNLOCKDATA unlock{};
    unlock.lpDDSurface = this;
    direct3d_.Owner().Call(callbacks.UnlockD3DBuffer, unlock);
    return {static_cast<BYTE*>(lock.lpSurfData), size_};
}

void D3DBuffer::Write(std::span<const std::byte> contents, DWORD offset) {
    const std::span<BYTE> memory = Access();
    // Also catches a refused lock, whose empty span has no room for any contents. In a buffer of
    // 64 bytes, 16 bytes at offset 48 just fit and 20 do not.
    if (offset + contents.size() > memory.size()) Fault("the buffer cannot take %zu bytes", contents.size());
    std::memcpy(memory.data() + offset, contents.data(), contents.size());
}

}  // namespace sim
