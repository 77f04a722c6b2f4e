/*
 * Builds the surfaces of one request together with the driver, flips them and gives them back. The
 * constructor runs Create(), which gets consent, makes the surface objects, offers them to the
 * driver and finds memory for what the driver left, and then announces the chain to Direct3D if
 * asked. A refusal along the way leaves the chain empty, with the refusing answer in result_. The
 * lost_ mark on a surface records that destroy has been called for it, so LoseWith() and the
 * destructor can both go through Release().
 */
#include "sim/runtime/surface_chain.h"

#include <algorithm>
#include <utility>

#include "sim/runtime/direct_draw.h"

namespace sim {
namespace {

constexpr int kSystemPitchStep = 8;

// In a flipping chain of three, surface 0 gains FRONTBUFFER, surface 1 gains BACKBUFFER and
// surface 2 gains neither. Only surface 0 can keep PRIMARYSURFACE.
DWORD CapsOfSurface(DWORD chainCaps, int index) {
    if (!(chainCaps & DDSCAPS_FLIP)) return chainCaps;
    if (index == 0) return chainCaps | DDSCAPS_FRONTBUFFER;
    return (chainCaps & ~DDSCAPS_PRIMARYSURFACE) | (index == 1 ? DDSCAPS_BACKBUFFER : 0);
}

}  // namespace

SurfaceChain::SurfaceChain(DirectDraw& directDraw, const SurfaceRequest& request)
    : directDraw_{directDraw}, description_{directDraw.Describe(request)} {
    if (!directDraw.IsEnabled()) Fault("a surface is asked for while DirectDraw is not enabled");
    result_ = Create(request);
    if (result_ == kDone && request.direct3d) result_ = AnnounceToDirect3D();
    if (result_ == kDone) return;
    // Matters when Direct3D refuses: the surfaces exist by then and need their destroy call before
    // the objects go.
    Release();
    surfaces_.clear();
}

SurfaceChain::~SurfaceChain() {
    Release();
}

DdSurface& SurfaceChain::operator[](int index) const {
    if (index >= Count())
        Fault("the chain has no surface %d: its creation answered %#x", index, result_.code);
    return *surfaces_[index];
}

Answer SurfaceChain::Flip(DWORD flags, Wait wait) {
    if (Back().IsLost()) return Refused(DDERR_SURFACELOST);
    DD_FLIPDATA data{};
    data.lpSurfCurr = &**this;
    data.lpSurfTarg = &Back();
    data.dwFlags = flags;
    const Answer answer = directDraw_.Call(directDraw_.Tables().surface.Flip, data, wait);
    if (answer != kDone) return answer;

    // Neighbouring swaps rotate the memory by one place: A, B, C becomes B, A, C and then B, C, A.
    for (int i = 1; i < Count(); ++i) surfaces_[i - 1]->SwapMemory(*surfaces_[i]);
    return answer;
}

void SurfaceChain::LoseWith(const DirectDraw& directDraw) {
    if (&directDraw == &directDraw_) Release();
}

// Only surfaces in system memory can do without the driver's consent.
Answer SurfaceChain::Create(const SurfaceRequest& request) {
    const Answer consent = request.caps & DDSCAPS_SYSTEMMEMORY ? kDone : directDraw_.CanCreate(description_);
    if (consent != kDone) return consent;

    MakeSurfaces(request);
    const Answer answer = AskDriver();
    if (answer.handled && answer != kDone) {
        // Emptying the list here keeps the constructor from calling destroy for surfaces that the
        // driver refused to create.
        surfaces_.clear();
        return answer;
    }
    for (const auto& surface : surfaces_) SupplyMemory(*surface, answer.handled);
    return kDone;
}

void SurfaceChain::MakeSurfaces(const SurfaceRequest& request) {
    const DWORD caps = description_.ddsCaps.dwCaps;
    const auto format = request.format ? std::optional{description_.ddpfPixelFormat} : std::nullopt;
    for (int i = 0; i < request.count; ++i) {
        const int halvings = caps & DDSCAPS_MIPMAP ? i : 0;
        // Both sides are clamped on their own: level 7 of a 256 by 64 mipmap is 2 by 1, not 2 by
        // 0.
        const SIZEL size{std::max<LONG>(description_.dwWidth >> halvings, 1),
                         std::max<LONG>(description_.dwHeight >> halvings, 1)};
        auto surface = std::make_unique<DdSurface>(directDraw_, CapsOfSurface(caps, i), size, format);
        surface->more_.ddsCapsEx.dwCaps2 = request.caps2 | (halvings ? DDSCAPS2_MIPMAPSUBLEVEL : 0);
        if (caps & DDSCAPS_MIPMAP) surface->more_.dwMipMapCount = request.count - i;
        if (i > 0) surfaces_.back()->Attach(*surface);
        surfaces_.push_back(std::move(surface));
    }
    // Attaching the first surface to the last closes the flipping chain into a ring.
    if (caps & DDSCAPS_FLIP && Count() > 1) surfaces_.back()->Attach(**this);
}

Answer SurfaceChain::AskDriver() {
    std::vector<DD_SURFACE_LOCAL*> list;
    for (const auto& surface : surfaces_) list.push_back(surface.get());
    DD_CREATESURFACEDATA data{nullptr, &description_, list.data(), list.size(), DD_OK, nullptr};
    // The callback is looked up through the first surface, so MakeSurfaces() has to run before
    // this.
    return directDraw_.Call((*this)->Callbacks().create, data);
}

void SurfaceChain::SupplyMemory(DdSurface& surface, bool driverHandled) {
    DD_SURFACE_GLOBAL& global = surface.global_;
    // The driver can ask for user memory even when it handled the creation, so this test precedes
    // the one of driverHandled.
    if (global.fpVidMem == DDHAL_PLEASEALLOC_USERMEM) return surface.AllocateUserMemory(global.dwUserMemSize);
    if (driverHandled) return;
    if (!surface.Is(DDSCAPS_SYSTEMMEMORY))
        Fault("the driver leaves a surface in video memory to the runtime");

    // Rounds up to a multiple of the step: a row of 13 bytes gets a pitch of 16.
    global.lPitch = (surface.RowBytes() + kSystemPitchStep - 1) / kSystemPitchStep * kSystemPitchStep;
    surface.AllocateUserMemory(global.lPitch * global.wHeight);
}

// The driver finds the other surfaces through the first one's attachments.
Answer SurfaceChain::AnnounceToDirect3D() {
    DD_CREATESURFACEEXDATA data{0, directDraw_.Local(), &**this, DD_OK};
    const Answer answer = directDraw_.Call(directDraw_.Tables().miscellaneous2.CreateSurfaceEx, data);
    return answer.handled ? answer : kDone;
}

void SurfaceChain::Release() {
    for (const auto& surface : surfaces_) {
        if (std::exchange(surface->lost_, true)) continue;
        DD_DESTROYSURFACEDATA data{nullptr, surface.get(), DD_OK, nullptr};
        directDraw_.Call(surface->Callbacks().destroy, data);
    }
}

}  // namespace sim
