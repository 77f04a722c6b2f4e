// What every drawing call does before its first packet and after its last: take the engine, get the
// engine-drawn pointer out of the way, and keep the mirror and the rotated views up to date. With none
// of these in play it costs a test or two. Brackets do not nest: the engine lock cannot be taken twice.
#pragma once

#include "core/pdev.h"
#include "core/shared_lock.h"
#include "gdi2d/drawing_surface.h"

// Tell the miniport's interrupt service that the mirror's source is changing, and afterwards make the
// refresh that it may have asked for. The pointer's calls need these without the rest of the bracket.
void BeginMirrorDrawing(PDEV& pdev);
void EndMirrorDrawing(PDEV& pdev);

class [[nodiscard]] DrawingBracket {
public:
    // The engine lock is taken first and given back last, around everything else that the bracket does.
    explicit DrawingBracket(PDEV& pdev)
        : pdev_{pdev},
          bOpen_{(pdev.flState & kStatesToServe) != 0},
          engineLock_{pdev.engineLock.pfnLock, pdev.pAdapterShared->ulEngineLock,
                      bOpen_ && pdev.pAdapterShared->bEngineLockInForce} {
        if (bOpen_) BeginDrawing();
    }

    // For a call that draws into a device surface, inside the rectangle and the clip (which may be null).
    DrawingBracket(const DrawingSurface& target, const CLIPOBJ* pco, const RECTL& rcl)
        : DrawingBracket{target.Device()} {
        if (bOpen_) PrepareTarget(target, pco, rcl, &rcl);
    }

    // For a call that may draw anywhere inside its clip, or anywhere at all without one, though it keeps to
    // the rectangle where the pointer is concerned.
    struct AnywhereInClip {};
    DrawingBracket(const DrawingSurface& target, const CLIPOBJ* pco, const RECTL& rcl, AnywhereInClip)
        : DrawingBracket{target.Device()} {
        if (bOpen_) PrepareTarget(target, pco, rcl, nullptr);
    }

    // For a transfer, of which either side may be out of the chip's reach.
    DrawingBracket(PDEV& pdev, const DrawingSurface& target, const CLIPOBJ* pco, const RECTL& rclDst,
                   const DrawingSurface& source, const RECTL& rclSrc)
        : DrawingBracket{pdev} {
        if (!bOpen_) return;
        if (source.IsDevice()) ExcludePointer(source, rclSrc);
        if (target.IsDevice()) PrepareTarget(target, pco, rclDst, &rclDst);
    }

    ~DrawingBracket() {
        if (bOpen_) EndDrawing();
    }
    DrawingBracket(const DrawingBracket&) = delete;
    DrawingBracket& operator=(const DrawingBracket&) = delete;

private:
    static constexpr FLONG kStatesToServe = state::kEnginePointer | state::kEngineNot2D |
                                            state::kMirrorAttached | state::kDualView | state::kSplitViews |
                                            state::kEngineLock;

    void BeginDrawing();
    void ExcludePointer(const DrawingSurface& side, const RECTL& rcl);
    void PrepareTarget(const DrawingSurface& target, const CLIPOBJ* pco, const RECTL& rcl,
                       const RECTL* prclChanged);
    void EndDrawing();

    PDEV& pdev_;
    const bool bOpen_;  // the end goes by this, since taking the engine clears a state that called for it
    const SharedLockGuard engineLock_;
    bool bPointerExcluded_ = false;
};
