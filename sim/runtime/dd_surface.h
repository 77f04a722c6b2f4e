// A DirectDraw surface as the runtime keeps it and a client uses it. Surfaces come in chains: see
// surface_chain.h.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/ddraw_callbacks.h"
#include "sim/engine/device_bitmap.h"
#include "sim/engine/surface.h"
#include "sim/engine/user_memory.h"
#include "sim/runtime/answer.h"

namespace sim {

class DirectDraw;
class DdSurface;

// The driver's routines for a surface's memory. There are none for system memory.
struct MemoryCallbacks {
    DdCallback<DD_CANCREATESURFACEDATA> canCreate;
    DdCallback<DD_CREATESURFACEDATA> create;
    DdCallback<DD_DESTROYSURFACEDATA> destroy;
    DdCallback<DD_LOCKDATA> lock;
    DdCallback<DD_UNLOCKDATA> unlock;
};

struct BltOptions {
    std::optional<RECTL> to{};    // by default, the whole surface
    std::optional<RECTL> from{};  // likewise
    std::optional<Pixel> key{};   // source pixels of this value are not copied
    DWORD flags = 0;              // DDBLT_ flags besides those that the call implies
    Wait wait = Wait::Yes;
};

struct LockOptions {
    std::optional<RECTL> area{};
    DWORD flags = 0;
    Wait wait = Wait::Yes;
};

// A surface's memory while the client has it. False when the lock was refused.
class SurfaceLock {
public:
    SurfaceLock(DdSurface& surface, const LockOptions& options);
    ~SurfaceLock();
    SurfaceLock(const SurfaceLock&) = delete;
    SurfaceLock& operator=(const SurfaceLock&) = delete;

    explicit operator bool() const { return bits_ != nullptr; }

    // kNotHandled is a success: the runtime has then worked out the address itself.
    Answer DriverAnswer() const { return answer_; }

    // From the first pixel of the locked area.
    BYTE* Bits() const { return bits_; }
    BYTE* Row(int y) const;

private:
    DdSurface& surface_;
    Answer answer_;
    BYTE* bits_ = nullptr;
};

class DdSurface : public DD_SURFACE_LOCAL {
public:
    // With the screen's format when there is no other.
    DdSurface(DirectDraw& directDraw, DWORD caps, SIZEL size, const std::optional<DDPIXELFORMAT>& format);
    DdSurface(const DdSurface&) = delete;
    DdSurface& operator=(const DdSurface&) = delete;

    DirectDraw& Owner() const { return directDraw_; }
    SIZEL Size() const;
    RECTL Bounds() const;
    LONG Pitch() const { return global_.lPitch; }
    int BitsPerPixel() const;
    int RowBytes() const;
    DWORD Handle() const { return more_.dwSurfaceHandle; }  // Direct3D's name for it
    bool Is(DWORD caps) const { return ddsCaps.dwCaps & caps; }

    // Its memory went with the mode, and every call is answered with DDERR_SURFACELOST.
    bool IsLost() const { return lost_; }

    // Where the runtime believes its first pixel to be. The driver is not asked, so the chip may be at work
    // there.
    BYTE* Memory() const;

    SurfaceLock Lock(const LockOptions& options = {}) { return {*this, options}; }

    // Both lock the surface. The bitmap has as many bits a pixel as the surface.
    Bitmap Read();
    void Write(const Bitmap& bitmap);

    Answer Fill(Pixel color, const BltOptions& options = {});
    Answer FillDepth(DWORD depth, const BltOptions& options = {});
    Answer Blt(DdSurface& source, const BltOptions& options = {});

    // For a request that those three cannot make. Its device and its destination are filled in here.
    Answer Blt(DD_BLTDATA request, Wait wait = Wait::Yes);

    Answer BltStatus(DWORD question = DDGBS_ISBLTDONE);
    Answer FlipStatus(DWORD question = DDGFS_ISFLIPDONE);
    Answer SetColorKey(Pixel key, DWORD kind = DDCKEY_SRCBLT);

    // Of an overlay surface, shown on `dest`. The runtime keeps the flags of the last update that did not
    // hide it, which the driver reads again at each flip.
    Answer UpdateOverlay(DdSurface& dest, const RECTL& from, const RECTL& to, DWORD flags,
                         const DDOVERLAYFX& effects = {});
    Answer SetOverlayPosition(DdSurface& dest, LONG x, LONG y);
    Answer ColorControl(DWORD request, DDCOLORCONTROL& color);

    // The surface as GDI can draw into it, or null when the driver refuses. It must go before the surface
    // does.
    std::unique_ptr<DeviceBitmap> Derive();

private:
    friend class SurfaceChain;
    friend class SurfaceLock;

    MemoryCallbacks Callbacks() const;
    void AllocateUserMemory(std::size_t size);
    void Attach(DdSurface& next);
    void SwapMemory(DdSurface& other);

    DirectDraw& directDraw_;
    DD_SURFACE_GLOBAL global_{};
    DD_SURFACE_MORE more_{};
    DD_ATTACHLIST attached_{};
    DD_ATTACHLIST attachedFrom_{};
    std::unique_ptr<UserMemory> userMemory_;
    bool lost_ = false;
};

}  // namespace sim
