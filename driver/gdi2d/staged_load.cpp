/*
 * Converts images line by line into a staging ring and has the chip blit them from there, one band
 * at a time. LoadThroughRing sets up what the bands share, then for each one allocates a piece,
 * fills it through TakeLines and queues its blit. Without a ring, LoadTranslatedImage turns to the
 * image loads, and UploadScanLine8bpp writes short lines to the surface itself.
 */
#include "gdi2d/staged_load.h"

#include "core/destination.h"
#include "gdi2d/banded_load.h"
#include "gdi2d/image_load.h"

namespace {

// With several bands in the ring, the processor converts one while the chip draws another.
constexpr ULONG kBandsPerRing = 4;

// A narrower line is written sooner than the chip is set up for it.
constexpr LONG kNarrowestStagedLine = 192;

SourceLines LinesToConvert(const Transfer& transfer, const RECTL& rcl, POINTL ptlSrc) {
    return ConvertedLines(transfer.pdev, *transfer.source.pso, transfer.pxlo, ptlSrc, Width(rcl));
}

void BlitFromPiece(PDEV& pdev, const StagingPiece& piece, const RECTL& rcl) {
    ChannelWriter out{pdev};
    PacketCursor packets = out.ReservePackets(2);
    packets.Packet<Reg::SourceOrigin, Reg::SourceStart, Reg::SourceEnd, Start(Reg::YAndHeight)>(
        piece.ulChipAddress, 0, Width(rcl) - 1, YWord(rcl));
    // The fence follows the blit, so the chip reaches it only after the commands that read this
    // piece.
    WriteFencePacket(packets, piece.ulFence);
    out.Kick();
}

// Draws nothing from a format that has no conversion to the screen's.
void LoadThroughRing(const Transfer& transfer, const RECTL& rclDst, POINTL ptlSrc) {
    PDEV& pdev = transfer.pdev;
    StagingRing& ring = *pdev.staging.pLoad;
    const ULONG cPitch = AlignUp(Width(rclDst), kStagedPitchAlignment);
    const ULONG cjStride = cPitch * pdev.mode.cjPixel;

    SourceLines lines = LinesToConvert(transfer, rclDst, ptlSrc);
    // This must come before TakeLines, which would take the null for a raw copy and write source
    // bytes as screen pixels.
    if (!lines.pfnConvert) return;

    SetDestination(pdev, transfer.target.Surface());
    ChannelWriter{pdev}.Packet<Reg::DrawControl, Reg::SourcePitch, Reg::XBounds>(
        TransferControl(transfer, kStagedBlit), cPitch, InclusiveXWord(rclDst));
    ForEachBand(rclDst, ring.cjUsable / kBandsPerRing, cjStride, [&](const RECTL& rcl) {
        const StagingPiece piece = AllocStagingSpace(pdev, ring, Height(rcl) * cjStride);
        // Continues at the line where the last band stopped, so the bands must come from top to
        // bottom.
        TakeLines(lines, Height(rcl), piece.pjData, cjStride);
        BlitFromPiece(pdev, piece, rcl);
        UpdateSystemCopy(transfer, rcl, piece.pjData, cjStride);
    });
}

}  // namespace

bool HasLoadRing(const PDEV& pdev) {
    return pdev.staging.pLoad->cjUsable != 0;
}

// Without a ring a 24 bpp source matches no branch and nothing is drawn, so the caller has to ask
// HasLoadRing first.
void LoadTranslatedImage(const Transfer& transfer, const RECTL& rclDst, POINTL ptlSrc) {
    const ULONG iFormat = transfer.source.pso->iBitmapFormat;
    if (HasLoadRing(transfer.pdev)) {
        if (iFormat == BMF_24BPP) DropSystemCopy(transfer.target.Surface());
        LoadThroughRing(transfer, rclDst, ptlSrc);
    } else if (iFormat == BMF_4BPP) {
        LoadImage4bpp(transfer, rclDst, ptlSrc);
    } else if (iFormat == BMF_8BPP) {
        LoadImage8bpp(transfer, rclDst, ptlSrc);
    }
}

void UploadScanLine8bpp(const Transfer& transfer, const RECTL& rclDst, POINTL ptlSrc) {
    // A line of 192 pixels is staged, one of 191 is converted straight into the surface.
    if (Width(rclDst) >= kNarrowestStagedLine) {
        LoadTranslatedImage(transfer, rclDst, ptlSrc);
        return;
    }
    OffscreenSurface& surface = transfer.target.Surface();
    BYTE* pjDst = BitsForWriting(transfer.pdev, surface) +
                  PixelOffset(TopLeft(rclDst), surface.lStride, transfer.pdev.mode.cjPixel);
    SourceLines lines = LinesToConvert(transfer, rclDst, ptlSrc);
    TakeLines(lines, 1, pjDst, surface.lStride);
}
