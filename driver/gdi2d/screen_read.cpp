/*
 * Brings pixels from video memory into a bitmap, either unchanged or reduced to one bit each.
 * ShouldReadThroughRing picks one of two paths: the chip blits band by band into the staging ring
 * and the processor copies each band out, or the processor reads the surface itself through
 * BitsForReading. On the ring path AimBlitsAtRing sets what all bands share, and BlitIntoPiece
 * then runs and awaits one blit for each. MonoWriter makes the bits on both paths.
 */
#include "gdi2d/screen_read.h"

#include <climits>
#include <cstring>

#include "core/destination.h"
#include "gdi2d/banded_load.h"
#include "platform/gdi_services.h"

namespace {

// So many pixels fit the scratch buffer at every depth, wherever in a dword they begin.
constexpr LONG kMostBufferedPixels = kScratchBytes / sizeof(ULONG);

// Matches no pixel of 8 bits.
constexpr ULONG kNoBackgroundIndex = ~0u;

bool ShouldReadThroughRing(const Transfer& transfer) {
    const PDEV& pdev = transfer.pdev;
    const OffscreenSurface& source = transfer.source.Surface();
    // A valid system copy can be read without the chip, so a blit would gain nothing.
    if (source.copy.bValid || !(pdev.flEnginePath & engine_path::kNewerBusMaster)) return false;
    if (pdev.staging.pRead->cjUsable == 0) return false;

    // The blit would have to queue behind work that has nothing to do with the source.
    DmaChannel& channel = *pdev.pAdapterShared->pChannel;
    return source.pBlock->ulStamp == kStampBusy || !channel.ops.IsBusy(channel);
}

void AimBlitsAtRing(PDEV& pdev, const OffscreenSurface& source, LONG cx, ULONG cRingPitch) {
    PacketCursor packets = ChannelWriter{pdev}.ReservePackets(2);
    packets.Packet<Reg::DrawControl, Reg::SourcePitch, Reg::XBounds, Reg::TargetPitch>(
        kStagedBlit | draw::Rop(kRopCopy), source.cPitch, PackHalves(cx - 1, 0), cRingPitch);
    packets.Packet<Reg::SourceOrigin, Reg::PixelFormat>(source.ulOrigin, source.ulPixelFormat);
    // The target pitch and pixel format now describe the ring, so what the driver remembers of the
    // chip's destination is no longer true. Without this, later drawing could skip setting it
    // again.
    ForgetDestination(pdev);
}

// Returns when the pixels are there.
void BlitIntoPiece(PDEV& pdev, const StagingPiece& piece, ULONG iFirstPixel, SIZEL sizl) {
    ChannelWriter out{pdev};
    PacketCursor packets = out.ReservePackets(2);
    packets.Packet<Reg::TargetOrigin, Reg::SourceStart, Reg::SourceEnd, Start(Reg::YAndHeight)>(
        piece.ulChipAddress, iFirstPixel, iFirstPixel + sizl.cx - 1, PackHalves(0, sizl.cy));
    // The fence follows the blit in the same channel, so once it has passed the pixels have been
    // written.
    WriteFencePacket(packets, piece.ulFence);
    out.Kick();
    WaitForFence(*pdev.pAdapterShared, piece.ulFence);
}

// Calls take(const RECTL& rclBand, const BYTE* pjPixels, LONG lStride) for each band of the destination.
void ReadThroughRing(const Transfer& transfer, const RECTL& rclDst, POINTL ptlSrc, auto&& take) {
    PDEV& pdev = transfer.pdev;
    StagingRing& ring = *pdev.staging.pRead;
    const OffscreenSurface& source = transfer.source.Surface();
    // cPitch counts pixels, for the chip; cjStride counts bytes, for the processor.
    const ULONG cPitch = AlignUp(Width(rclDst), kStagedPitchAlignment);
    const ULONG cjStride = cPitch * pdev.mode.cjPixel;

    AimBlitsAtRing(pdev, source, Width(rclDst), cPitch);
    ForEachBand(rclDst, ring.cjUsable, cjStride, [&](const RECTL& rcl) {
        const StagingPiece piece = AllocStagingSpace(pdev, ring, Height(rcl) * cjStride);
        BlitIntoPiece(pdev, piece, PixelIndex(source, ptlSrc), SizeOf(rcl));
        take(rcl, piece.pjData, cjStride);
        // Moves the caller's point, taken by value, on to the next band. This relies on the bands
        // coming from top to bottom.
        ptlSrc.y += Height(rcl);
    });

    // The last fence came after everything that used the block.
    source.pBlock->ulStamp = kStampIdle;
}

// Finds the first palette index that translates to 1. A table of 0, 0, 1 gives 2. Without a table
// or such an entry no pixel matches, and all bits written are 0.
ULONG BackgroundIndex(const XLATEOBJ& xlo) {
    for (ULONG i = 0; xlo.pulXlate && i < xlo.cEntries; ++i) {
        if (xlo.pulXlate[i] == 1) return i;
    }
    return kNoBackgroundIndex;
}

template <ULONG cjPixel>
ULONG PixelAt(const void* pv) {
    // The bytes above the pixel stay 0, so that pixels of two or three bytes compare equal to a
    // background filled in the same way.
    ULONG ulPixel = 0;
    std::memcpy(&ulPixel, pv, cjPixel);
    return ulPixel;
}

// Turns pixels of the screen's format into bits of the destination.
class MonoWriter {
public:
    explicit MonoWriter(const Transfer& transfer) : so_{*transfer.target.pso} {
        static constexpr LineWriter kByPixelBytes[] = {WriteBits<1>, WriteBits<2>, WriteBits<3>,
                                                       WriteBits<4>};
        const ULONG cjPixel = transfer.pdev.mode.cjPixel;
        // Pixels must have one to four bytes, as the size picks the entry.
        pfnWrite_ = kByPixelBytes[cjPixel - 1];
        if (cjPixel == 1) {
            ulBackground_ = BackgroundIndex(*transfer.pxlo);
        } else if (const ULONG* pulVector = XLATEOBJ_piVector(transfer.pxlo)) {
            // Without a vector the background stays 0.
            std::memcpy(&ulBackground_, pulVector, cjPixel);
        }
    }

    void Write(POINTL ptl, const BYTE* pjPixels, LONG cPixels) const {
        BYTE* pjDst = static_cast<BYTE*>(so_.pvScan0) + ptl.y * so_.lDelta + ptl.x / CHAR_BIT;
        pfnWrite_(pjDst, ptl.x % CHAR_BIT, pjPixels, cPixels, ulBackground_);
    }

private:
    using LineWriter = void (*)(BYTE*, LONG, const BYTE*, LONG, ULONG);

    // From so many bits below the first byte's top. The first and the last byte keep their other bits.
    template <ULONG cjPixel>
    static void WriteBits(BYTE* pjDst, LONG cSkipped, const BYTE* pjSrc, LONG cPixels, ULONG ulBackground) {
        // The first pixel goes into the highest free bit. With 3 bits skipped and 10 pixels, the
        // first byte takes 5 under mask 1F, and the second takes the other 5, shifted up by 3
        // under mask F8.
        for (; cPixels > 0; ++pjDst, cSkipped = 0) {
            const LONG cBits = std::min(CHAR_BIT - cSkipped, cPixels);
            ULONG ulBits = 0;
            for (LONG i = 0; i < cBits; ++i, pjSrc += cjPixel) {
                ulBits = ulBits << 1 | (PixelAt<cjPixel>(pjSrc) == ulBackground);
            }
            const LONG cShift = CHAR_BIT - cSkipped - cBits;
            const ULONG ulMask = ((1u << cBits) - 1) << cShift;
            *pjDst = (*pjDst & ~ulMask) | ulBits << cShift;
            cPixels -= cBits;
        }
    }

    const SURFOBJ& so_;
    LineWriter pfnWrite_;
    ULONG ulBackground_ = 0;
};

// Reads video memory in whole, aligned dwords only. Returns where the bytes are then.
const BYTE* FetchIntoScratch(PDEV& pdev, const BYTE* pj, ULONG cj) {
    // For 5 bytes that begin 2 past a dword boundary, 8 bytes are copied from the boundary on, and
    // the result points 2 into the buffer. The next fetch overwrites it.
    const ULONG cjMisaligned = reinterpret_cast<ULONG_PTR>(pj) % sizeof(ULONG);
    std::memcpy(pdev.primary.pScratch, pj - cjMisaligned, AlignUp(cjMisaligned + cj, sizeof(ULONG)));
    return pdev.primary.pScratch + cjMisaligned;
}

}  // namespace

void ReadMonoImage(const Transfer& transfer, const RECTL& rclDst, POINTL ptlSrc) {
    PDEV& pdev = transfer.pdev;
    const OffscreenSurface& source = transfer.source.Surface();
    const LONG cjPixel = pdev.mode.cjPixel;
    const MonoWriter writer{transfer};

    const BYTE* pjLine = BitsForReading(pdev, source) + PixelOffset(ptlSrc, source.lStride, cjPixel);
    for (LONG y = rclDst.top; y < rclDst.bottom; ++y, pjLine += source.lStride) {
        // A line wider than the buffer goes in pieces. One may end inside a byte of the
        // destination, since WriteBits keeps the bits of its neighbour.
        for (LONG dx = 0; dx < Width(rclDst); dx += kMostBufferedPixels) {
            const LONG cPixels = std::min(Width(rclDst) - dx, kMostBufferedPixels);
            const BYTE* pjPixels = FetchIntoScratch(pdev, pjLine + dx * cjPixel, cPixels * cjPixel);
            writer.Write({rclDst.left + dx, y}, pjPixels, cPixels);
        }
    }
}

// One pixel size serves both sides, so soDst must have the screen's format.
void CopyBitmapBits(SURFOBJ& soDst, const DeviceBitmapRecord& source, const RECTL& rclDst, POINTL ptlSrc) {
    if (IsRectEmpty(rclDst)) return;
    PDEV& pdev = *source.ppdev;
    const OffscreenSurface& surface = *source.pSurface;
    const LONG cjPixel = pdev.mode.cjPixel;

    const BYTE* pjSrc = BitsForReading(pdev, surface) + PixelOffset(ptlSrc, surface.lStride, cjPixel);
    CopyLines(PixelAddress(soDst, TopLeft(rclDst), cjPixel), soDst.lDelta, pjSrc, surface.lStride,
              Width(rclDst) * cjPixel, Height(rclDst));
}

void ReadNativeImage(const Transfer& transfer, const RECTL& rclDst, POINTL ptlSrc) {
    SURFOBJ& so = *transfer.target.pso;
    if (!ShouldReadThroughRing(transfer)) {
        CopyBitmapBits(so, *transfer.source.pBitmap, rclDst, ptlSrc);
        return;
    }
    const LONG cjPixel = transfer.pdev.mode.cjPixel;
    ReadThroughRing(transfer, rclDst, ptlSrc, [&](const RECTL& rcl, const BYTE* pjPixels, LONG lStride) {
        CopyLines(PixelAddress(so, TopLeft(rcl), cjPixel), so.lDelta, pjPixels, lStride, Width(rcl) * cjPixel,
                  Height(rcl));
    });
}

void ReadMonoImageStaged(const Transfer& transfer, const RECTL& rclDst, POINTL ptlSrc) {
    // A left edge inside a byte takes the direct path; the right edge may fall anywhere.
    if (rclDst.left % CHAR_BIT != 0 || !ShouldReadThroughRing(transfer)) {
        ReadMonoImage(transfer, rclDst, ptlSrc);
        return;
    }
    const MonoWriter writer{transfer};
    ReadThroughRing(transfer, rclDst, ptlSrc, [&](const RECTL& rcl, const BYTE* pjPixels, LONG lStride) {
        for (LONG y = rcl.top; y < rcl.bottom; ++y, pjPixels += lStride) {
            writer.Write({rcl.left, y}, pjPixels, Width(rcl));
        }
    });
}
