// The surfaces that one request creates: a single one, a flipping chain or the levels of a mipmap. They are
// destroyed with the chain.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "sim/engine/live.h"
#include "sim/runtime/dd_surface.h"

namespace sim {

struct SurfaceRequest {
    // The runtime adds DDSCAPS_VIDEOMEMORY unless system memory is asked for, and what `count` implies.
    DWORD caps = DDSCAPS_OFFSCREENPLAIN;
    SIZEL size{};                           // by default, the screen's
    std::optional<DDPIXELFORMAT> format{};  // likewise
    int count = 1;                          // with DDSCAPS_MIPMAP, levels; else the surfaces to flip between
    DWORD caps2 = 0;
    DWORD pitch = 0;  // the description's: a ZLM5 chain's height << 16
    // A client of DirectX 7 or later names its surfaces to Direct3D, which may refuse formats that it cannot
    // sample, such as 1-bit palettes. An older client never does.
    bool direct3d = true;
};

class SurfaceChain : public Live<SurfaceChain> {
public:
    static constexpr char kName[] = "surface chain";

    SurfaceChain(DirectDraw& directDraw, const SurfaceRequest& request);
    ~SurfaceChain();
    SurfaceChain(const SurfaceChain&) = delete;
    SurfaceChain& operator=(const SurfaceChain&) = delete;

    // False when there are no surfaces. The result is the answer of the call that refused them, or kDone.
    explicit operator bool() const { return !surfaces_.empty(); }
    Answer Result() const { return result_; }

    // The request as the driver left it.
    const DDSURFACEDESC& Description() const { return description_; }

    int Count() const { return surfaces_.size(); }
    DdSurface& operator[](int index) const;
    DdSurface& operator*() const { return (*this)[0]; }
    DdSurface* operator->() const { return &(*this)[0]; }
    DdSurface& Back() const { return (*this)[1]; }

    // Shows Back(). Every surface then has the memory of the next, and the last that of the first.
    Answer Flip(DWORD flags = 0, Wait wait = Wait::Yes);

    // Gives the memory back, as happens to all of a head's surfaces at a mode change.
    void LoseWith(const DirectDraw& directDraw);

private:
    Answer Create(const SurfaceRequest& request);
    void MakeSurfaces(const SurfaceRequest& request);
    Answer AskDriver();
    static void SupplyMemory(DdSurface& surface, bool driverHandled);
    Answer AnnounceToDirect3D();
    void Release();

    DirectDraw& directDraw_;
    DDSURFACEDESC description_{};
    std::vector<std::unique_ptr<DdSurface>> surfaces_;
    Answer result_;
};

}  // namespace sim
