#include "gdi2d/copy_bits.h"

#include "gdi2d/clip.h"
#include "gdi2d/image_load.h"
#include "gdi2d/punt.h"
#include "gdi2d/screen_copy.h"
#include "gdi2d/screen_read.h"
#include "gdi2d/source_lines.h"
#include "gdi2d/staged_load.h"
#include "platform/ddi.h"

namespace {

// The translation is not consulted, so it must ask for no more than the change of format.
bool CanLoadTrueColor(const Transfer& transfer) {
    // A null translation is trivial, so the second test never meets one.
    // NOLINTNEXTLINE(clang-analyzer-core.NullDereference)
    return (IsTrivialTranslation(transfer.pxlo) || transfer.pxlo->flXlate == 0) &&
           HasLoadRing(transfer.pdev) && FindLineConverter(transfer.pdev, BMF_24BPP);
}

TransferWorker ChooseLoader(const Transfer& transfer) {
    // Native images are taken first, so the switch sees only sources that need a conversion. The
    // palette formats need a colour vector for it, and a null result leads to a punt.
    if (IsNative(transfer, transfer.source)) return LoadNativeImage;
    switch (transfer.source.pso->iBitmapFormat) {
        case BMF_1BPP: return HasColorVector(transfer.pxlo) ? LoadMonoImage : nullptr;
        case BMF_4BPP:
        case BMF_8BPP: return HasColorVector(transfer.pxlo) ? LoadTranslatedImage : nullptr;
        case BMF_24BPP: return CanLoadTrueColor(transfer) ? LoadTranslatedImage : nullptr;
        default: return nullptr;
    }
}

TransferWorker ChooseReader(const Transfer& transfer) {
    if (!IsPlainCopy(transfer)) return nullptr;
    if (IsNative(transfer, transfer.target)) return ReadNativeImage;

    // The only conversion on the way back is to one bit a pixel, and both sides must agree on it:
    // the translation has to carry XO_TO_MONO and the target has to be a 1 bpp bitmap.
    const bool bToMono = transfer.pxlo && transfer.pxlo->flXlate & XO_TO_MONO;
    if (!bToMono || transfer.target.pso->iBitmapFormat != BMF_1BPP) return nullptr;
    return transfer.pdev.flEnginePath & engine_path::kNewerBusMaster ? ReadMonoImageStaged : ReadMonoImage;
}

// False when only the graphics engine can draw it.
bool CopyByWorker(const Transfer& transfer, CLIPOBJ* pco, const RECTL& rclDst, POINTL ptlSrc) {
    if (transfer.target.IsDevice() && transfer.source.IsDevice()) {
        if (!IsTrivialTranslation(transfer.pxlo)) return false;
        // Both may be the same surface, so the clip's pieces come in an order that spares source
        // pixels not yet copied: a move to the right, with the source left of the target, asks for
        // CD_LEFTWARDS.
        RunTransfer(CopyScreenToScreen, transfer, pco, rclDst, ptlSrc, CopyDirection(rclDst, ptlSrc));
        return true;
    }
    const TransferWorker pfnWorker =
        transfer.target.IsDevice() ? ChooseLoader(transfer) : ChooseReader(transfer);
    if (pfnWorker) RunTransfer(pfnWorker, transfer, pco, rclDst, ptlSrc);
    return pfnWorker != nullptr;
}

// Programs that decode a picture line by line make this call by the thousand.
bool IsScanLineUpload(const DrawingSurface& target, const SURFOBJ& soSrc, const CLIPOBJ* pco,
                      const XLATEOBJ* pxlo, const RECTL& rclDst) {
    // The rectangle has not been cut yet, so its height is taken in 64 bits: a top of -2147483648
    // and a bottom of 1 would overflow a LONG.
    return LONGLONG{rclDst.bottom} - rclDst.top == 1 && target.IsDevice() && !soSrc.dhsurf &&
           soSrc.iBitmapFormat == BMF_8BPP && HasColorVector(pxlo) && !IsClipped(pco);
}

}  // namespace

BOOL CopyBitsDispatch(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, const RECTL* prclDst,
                      const POINTL* pptlSrc) {
    const DrawingSurface target = ResolveSurface(psoDst);
    const DrawingSurface source = ResolveSurface(psoSrc);
    RECTL rclDst = *prclDst;
    POINTL ptlSrc = *pptlSrc;
    if (!CutToSurfaces(target, source, rclDst, ptlSrc)) return TRUE;

    PDEV* ppdev = DeviceOf(target, source);
    const ROP4 rop4 = ppdev ? ppdev->ulLastRop4 : kRop4SourceCopy;
    if (ppdev && CopyByWorker({*ppdev, target, source, pxlo, rop4}, pco, rclDst, ptlSrc)) return TRUE;
    return PuntBitBlt(psoDst, psoSrc, nullptr, pco, pxlo, &rclDst, &ptlSrc, nullptr, nullptr, nullptr, rop4);
}

BOOL APIENTRY DrvCopyBits(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                          const RECTL* prclDst, const POINTL* pptlSrc) {
    const DrawingSurface target = ResolveSurface(psoDst);
    if (!IsScanLineUpload(target, *psoSrc, pco, pxlo, *prclDst)) {
        return CopyBitsDispatch(psoDst, psoSrc, pco, pxlo, prclDst, pptlSrc);
    }
    RECTL rclDst = *prclDst;
    POINTL ptlSrc = *pptlSrc;
    const DrawingSurface source = ResolveSurface(psoSrc);
    if (CutToSurfaces(target, source, rclDst, ptlSrc)) {
        RunTransfer(UploadScanLine8bpp, {target.Device(), target, source, pxlo}, pco, rclDst, ptlSrc);
    }
    return TRUE;
}
