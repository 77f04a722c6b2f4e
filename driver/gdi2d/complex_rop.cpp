#include "gdi2d/complex_rop.h"

#include <algorithm>

#include "core/scope_exit.h"
#include "gdi2d/clip.h"
#include "gdi2d/rop_passes.h"
#include "gdi2d/transfer.h"

namespace {

constexpr POINTL kCorner = {};

// The point, moved as far as from ptlFrom to ptlTo. It wraps around, since a brush origin may lie anywhere.
constexpr POINTL Moved(POINTL ptl, POINTL ptlFrom, POINTL ptlTo) {
    const auto move = [](ULONG ul, ULONG ulFrom, ULONG ulTo) -> LONG { return ul - ulFrom + ulTo; };
    return {move(ptl.x, ptlFrom.x, ptlTo.x), move(ptl.y, ptlFrom.y, ptlTo.y)};
}

// The passes of one call over a part of its rectangle, for which the temporary surface stands.
class PassRunner {
public:
    PassRunner(const BitBltCall& call, const RECTL& rcl, SURFOBJ& soTemporary)
        : call_{call},
          rcl_{rcl},
          soTemporary_{soTemporary},
          ptlDst_{TopLeft(rcl)},
          ptlSrc_{Moved(*call.pptlSrc, TopLeft(call.rclDst), ptlDst_)},
          ptlTemporaryBrush_{Moved(call.pptlBrush ? *call.pptlBrush : kCorner, ptlDst_, kCorner)} {}

    bool Run(const RopPass& pass) const {
        BitBltCall blt = DrawingInto(pass.drawn);
        blt.rop4 = UnmaskedRop(pass.rop3);
        ReadFrom(pass.read, blt);
        return GenericBitBlt(blt);
    }

private:
    BitBltCall DrawingInto(RopOperand operand) const {
        if (operand == RopOperand::Destination) {
            return {.psoDst = call_.psoDst, .pco = call_.pco, .rclDst = rcl_, .pptlBrush = call_.pptlBrush};
        }
        return {.psoDst = &soTemporary_,
                .rclDst = RectAt(kCorner, SizeOf(rcl_)),
                .pptlBrush = &ptlTemporaryBrush_};
    }

    void ReadFrom(RopOperand operand, BitBltCall& blt) const {
        const auto read = [&](SURFOBJ* pso, const POINTL& ptl, XLATEOBJ* pxlo) {
            blt.psoSrc = pso;
            blt.pptlSrc = &ptl;
            blt.pxlo = pxlo;
        };
        switch (operand) {
            case RopOperand::Pattern: blt.pbo = call_.pbo; break;
            case RopOperand::Source: read(call_.psoSrc, ptlSrc_, call_.pxlo); break;
            case RopOperand::Destination: read(call_.psoDst, ptlDst_, nullptr); break;
            case RopOperand::Temporary: read(&soTemporary_, kCorner, nullptr); break;
        }
    }

    const BitBltCall& call_;
    const RECTL rcl_;
    SURFOBJ& soTemporary_;
    const POINTL ptlDst_;
    const POINTL ptlSrc_;
    const POINTL ptlTemporaryBrush_;
};

bool RunPasses(const BitBltCall& call, const RECTL& rcl, PDEV& pdev, OffscreenSurface& temporary) {
    // The graphics engine never sees these two: a pass that is punted shows it a scratch bitmap instead.
    DeviceBitmapRecord bitmap{};
    bitmap.state = BitmapState::Offscreen;
    bitmap.sizl = SizeOf(rcl);
    bitmap.ppdev = &pdev;
    bitmap.pSurface = &temporary;

    SURFOBJ so = *call.psoDst;
    so.dhsurf = &bitmap;
    so.sizlBitmap = bitmap.sizl;

    const PassRunner runner{call, rcl, so};
    return std::ranges::all_of(PassesOf(ForegroundRop(call.rop4)),
                               [&](const RopPass& pass) { return runner.Run(pass); });
}

}  // namespace

BOOL ComplexRopBlt(const BitBltCall& call) {
    const DrawingSurface target = ResolveSurface(call.psoDst);
    if (PassesOf(ForegroundRop(call.rop4)).empty() || !target.IsDevice()) return PuntBitBlt(call);
    PDEV& pdev = target.Device();
    if (!pdev.options.bDeviceBitmapsCaching) return PuntBitBlt(call);

    // The passes into the temporary surface read without a clip, and must not leave either surface.
    RECTL rclCovered = call.rclDst;
    POINTL ptlSrc = *call.pptlSrc;
    if (!CutToSurfaces(target, ResolveSurface(call.psoSrc), rclCovered, ptlSrc)) return TRUE;
    RECTL rcl;
    if (!VisibleBounds(target, call.pco, rclCovered, rcl)) return TRUE;

    // Making room could evict the very surfaces that are being drawn with.
    OffscreenSurface* const pTemporary = AllocOffscreenSurface(pdev.offscreen.videoHeap, SizeOf(rcl),
                                                               kDefaultAlignment, placement::kNeverEvict);
    if (!pTemporary) return PuntBitBlt(call);
    const ScopeExit release{[=] { FreeOffscreenSurface(pTemporary); }};
    return RunPasses(call, rcl, pdev, *pTemporary);
}
