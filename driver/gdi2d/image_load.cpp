// The chip takes a line from the start of a dword. Where the source does not begin on one, the load starts a
// few pixels further left (the lead), and the left limit of the clip hides them.
#include "gdi2d/image_load.h"

#include <climits>

#include "core/destination.h"
#include "gdi2d/banded_load.h"
#include "gdi2d/scratch_surface.h"
#include "platform/gdi_services.h"

namespace {

// GDI keeps the leftmost pixel of a monochrome byte in its high bit.
constexpr ULONG kMonoLoad = draw::kImageLoad | draw::kForward | draw::kMonoHighBitFirst;
constexpr ULONG kColorLoad = draw::kImageLoad | draw::kForward | draw::kColorSource;
// Keyed loads are plain copies apart from the key, so their raster operation is fixed here.
constexpr ULONG kKeyedLoad = kColorLoad | draw::kTransparent | draw::Rop(kRopCopy);

constexpr LONG kBitsPerDword = 32;
constexpr LONG kNibblesPerByte = 2;

// After so many pixels a line is back at the start of a dword; by bytes per pixel, from one.
constexpr LONG kPixelsToDwordStart[] = {4, 2, 4, 1};

// The bands of colour loads are sized for lines that are longer by this many pixels.
constexpr LONG kBudgetMargin = 4;

// 100 pixels at 2 bytes each give 208 bytes. The margin covers the longest lead, which is 3
// pixels.
ULONG ColorLineBudget(const PDEV& pdev, const RECTL& rcl) {
    return (Width(rcl) + kBudgetMargin) * pdev.mode.cjPixel;
}

// Allows for the longest lead.
ULONG MonoLineBudget(const RECTL& rcl) {
    // 10 pixels may follow a lead of 31. These 41 bits take two dwords, or 8 bytes.
    return DivideRoundingUp(Width(rcl) + kBitsPerDword - 1, kBitsPerDword) * sizeof(ULONG);
}

SourceLines MonoLines(const Transfer& transfer, const RECTL& rcl, POINTL ptlSrc) {
    // For x = 37 the lead is 5 and the line starts at pixel 32.
    const LONG cLead = ptlSrc.x % kBitsPerDword;
    return RawLines(*transfer.source.pso, {ptlSrc.x - cLead, ptlSrc.y}, cLead + Width(rcl), 1);
}

SourceLines NativeLines(const Transfer& transfer, const RECTL& rcl, POINTL ptlSrc) {
    const ULONG cjPixel = transfer.pdev.mode.cjPixel;
    // At 3 bytes per pixel, x = 7 gives a lead of 3: the line starts at pixel 4, which is byte 12.
    const LONG cLead = ptlSrc.x % kPixelsToDwordStart[cjPixel - 1];
    return RawLines(*transfer.source.pso, {ptlSrc.x - cLead, ptlSrc.y}, cLead + Width(rcl),
                    cjPixel * CHAR_BIT);
}

// Conversion starts with a whole source byte.
SourceLines IndexedLines(const Transfer& transfer, const RECTL& rcl, POINTL ptlSrc) {
    const SURFOBJ& so = *transfer.source.pso;
    // An odd x at 4 bits per pixel is the second half of its byte, so one pixel more is taken. At
    // 8 bits every pixel starts a byte and there is no lead.
    const LONG cLead = so.iBitmapFormat == BMF_4BPP ? ptlSrc.x % kNibblesPerByte : 0;
    return ConvertedLines(transfer.pdev, so, transfer.pxlo, {ptlSrc.x - cLead, ptlSrc.y}, cLead + Width(rcl));
}

// The left limit stays as this leaves it: every operation that clips sets its own.
void StartPlainBand(ChannelWriter& out, const LoadBand& band) {
    // The band's rectangle includes the lead, so source pixels count from 0 at the lead's first
    // pixel.
    const ULONG ulLastPixel = Width(band.rcl) - 1;
    // For a destination at 100 with a lead of 3 the band starts at 97 and the clip at 100. Without
    // a lead, the limit from BeginClippedLoad serves and a pad takes its place in the packet.
    if (band.cLead > 0) {
        out.Packet<Reg::ClipLeft, Reg::SourceStart, Reg::SourceEnd, Reg::XBounds>(
            band.rcl.left + band.cLead, 0, ulLastPixel, InclusiveXWord(band.rcl));
    } else {
        out.Packet<Reg::Pad, Reg::SourceStart, Reg::SourceEnd, Reg::XBounds>(0, ulLastPixel,
                                                                             InclusiveXWord(band.rcl));
    }
    // The height goes last, as it starts the load. The reservation is told how many dwords of
    // pixels the band has.
    out.ReserveLoadStart(band.cDwords)
        .Packet<Reg::Pad, Reg::Pad, Reg::Pad, Start(Reg::YAndHeight)>(YWord(band.rcl));
}

// Without a lead nothing is written, and the left limit that is already set stays in force.
void HideLead(ChannelWriter& out, const LoadBand& band) {
    if (band.cLead > 0) out.Packet<Reg::ClipLeft>(band.rcl.left + band.cLead);
}

void StartKeyedBand(ChannelWriter& out, const LoadBand& band) {
    HideLead(out, band);
    StartBand(out, band);
}

// Sets the source range itself, from 0 to the band's last pixel with the lead counted in, where
// StartKeyedBand leaves the rest to StartBand.
void StartKeyedNibbleBand(ChannelWriter& out, const LoadBand& band) {
    HideLead(out, band);
    out.ReserveLoadStart(band.cDwords)
        .Packet<Reg::SourceStart, Reg::SourceEnd, Reg::XBounds, Start(Reg::YAndHeight)>(
            0, Width(band.rcl) - 1, InclusiveXWord(band.rcl), YWord(band.rcl));
}

// For a load that may have a lead, and so cannot turn clipping off.
void BeginClippedLoad(const Transfer& transfer) {
    SetDestination(transfer.pdev, transfer.target.Surface());
    WriteLimitsPacket(transfer.pdev);
}

void WriteControlPacket(PDEV& pdev, ULONG ulControl) {
    ChannelWriter{pdev}.Packet<Reg::SourcePitch, Reg::DrawControl>(0, ulControl);
}

// The key must be in the form in which pixels reach the chip: as it came for a native source,
// translated for an indexed one.
void WriteKeyPacket(PDEV& pdev, ULONG ulControl, ULONG ulKey) {
    ChannelWriter{pdev}.Packet<Reg::SourcePitch, Reg::DrawControl, Reg::Foreground, Reg::Background>(
        0, ulControl, ulKey, pdev.mode.ulColorMask);
}

// Indexed pixels are converted before they are sent, so a transparent index of 5 has to be
// compared as the colour in pulXlate[5].
ULONG TranslatedKey(const Transfer& transfer) {
    return transfer.pxlo->pulXlate[transfer.iTransColor];
}

// For loads that do not repeat the drawing in the surface's copy in system memory, which is
// therefore out of date.
void KickAndDropCopy(const Transfer& transfer) {
    ChannelWriter{transfer.pdev}.Kick();
    DropSystemCopy(transfer.target.Surface());
}

// Repeats the transfer with GDI on the surface's copy in system memory, wrapped as a bitmap of the
// same size and stride. False means that the copy may no longer match, and the caller must drop
// it.
bool RedrawSystemCopy(const Transfer& transfer, const RECTL& rclDst, POINTL ptlSrc) {
    const OffscreenSurface& surface = transfer.target.Surface();
    const ScratchSurface copy{transfer.pdev, SurfaceSize(surface), surface.lStride, surface.copy.pjBits};
    if (!copy) return false;

    SURFOBJ* psoSrc = transfer.source.pso;
    // EngCopyBits takes no raster operation, so it serves only for a plain copy.
    if (IsPlainCopy(transfer))
        return EngCopyBits(copy.Get(), psoSrc, nullptr, transfer.pxlo, &rclDst, &ptlSrc);
    return EngBitBlt(copy.Get(), psoSrc, nullptr, nullptr, transfer.pxlo, &rclDst, &ptlSrc, nullptr, nullptr,
                     nullptr, transfer.rop4);
}

}  // namespace

void LoadMonoImage(const Transfer& transfer, const RECTL& rclDst, POINTL ptlSrc) {
    OffscreenSurface& surface = transfer.target.Surface();
    const ULONG* pulColors = transfer.pxlo->pulXlate;
    // Only a plain copy may use linear writes, and only where the surface's mask lets the flag
    // through.
    const ULONG flWrite = IsPlainCopy(transfer) ? draw::kLinearWrite & surface.ulSourceMask : 0;

    BeginClippedLoad(transfer);
    ChannelWriter out{transfer.pdev};
    // A source bit of 0 draws pulXlate[0] and a bit of 1 draws pulXlate[1]; the chip does the
    // expansion.
    out.Packet<Reg::Background, Reg::Foreground, Reg::SourcePitch, Reg::DrawControl>(
        pulColors[0], pulColors[1], 0, TransferControl(transfer, kMonoLoad | flWrite));
    LoadInBands(transfer.pdev, rclDst, MonoLines(transfer, rclDst, ptlSrc), StartPlainBand,
                MonoLineBudget(rclDst));
    out.Kick();

    // Redraws only a copy that is valid. If that fails, the copy is dropped rather than left
    // showing the old picture.
    if (surface.copy.bValid && !RedrawSystemCopy(transfer, rclDst, ptlSrc)) DropSystemCopy(surface);
}

void LoadNativeImage(const Transfer& transfer, const RECTL& rclDst, POINTL ptlSrc) {
    PDEV& pdev = transfer.pdev;
    // Sends the draw control again ahead of each band, where the other loads send it once for all
    // bands.
    const auto startBand = [&](ChannelWriter& out, const LoadBand& band) {
        WriteControlPacket(pdev, TransferControl(transfer, kColorLoad));
        StartPlainBand(out, band);
    };
    BeginClippedLoad(transfer);
    LoadInBands(pdev, rclDst, NativeLines(transfer, rclDst, ptlSrc), startBand,
                ColorLineBudget(pdev, rclDst));
    ChannelWriter{pdev}.Kick();

    const SURFOBJ& so = *transfer.source.pso;
    // The source already has the target's pixel format, so its bytes can update the copy without
    // conversion. The address is that of ptlSrc itself, without the lead.
    UpdateSystemCopy(transfer, rclDst, PixelAddress(so, ptlSrc, pdev.mode.cjPixel), so.lDelta);
}

void LoadImage4bpp(const Transfer& transfer, const RECTL& rclDst, POINTL ptlSrc) {
    // Clipping has to stay on here, because an odd source x gives a lead of one pixel.
    BeginClippedLoad(transfer);
    WriteControlPacket(transfer.pdev, TransferControl(transfer, kColorLoad));
    LoadInBands(transfer.pdev, rclDst, IndexedLines(transfer, rclDst, ptlSrc), StartPlainBand);
    KickAndDropCopy(transfer);
}

void LoadImage8bpp(const Transfer& transfer, const RECTL& rclDst, POINTL ptlSrc) {
    PDEV& pdev = transfer.pdev;
    SetDestination(pdev, transfer.target.Surface());
    // Whole source bytes mean no lead, so clipping can be off and no limits are written. A format
    // with a lead must not take this path, or the extra pixels would show.
    WriteControlPacket(pdev, TransferControl(transfer, kColorLoad | draw::kNoClip));
    LoadInBands(pdev, rclDst, IndexedLines(transfer, rclDst, ptlSrc), StartBand,
                ColorLineBudget(pdev, rclDst));
    KickAndDropCopy(transfer);
}

void TransparentLoadNative(const Transfer& transfer, const RECTL& rclDst, POINTL ptlSrc) {
    BeginClippedLoad(transfer);
    // The source's pixels go to the chip unconverted, so the transparent colour is used as it is.
    WriteKeyPacket(transfer.pdev, kKeyedLoad, transfer.iTransColor);
    LoadInBands(transfer.pdev, rclDst, NativeLines(transfer, rclDst, ptlSrc), StartKeyedBand);
    KickAndDropCopy(transfer);
}

void TransparentLoad4bpp(const Transfer& transfer, const RECTL& rclDst, POINTL ptlSrc) {
    PDEV& pdev = transfer.pdev;
    BeginClippedLoad(transfer);
    // Clipping stays on for the lead, and the key is translated because the nibbles are converted
    // on the way.
    ChannelWriter{pdev}.Packet<Reg::DrawControl, Reg::SourcePitch, Reg::Foreground, Reg::Background>(
        kKeyedLoad, 0, TranslatedKey(transfer), pdev.mode.ulColorMask);
    LoadInBands(pdev, rclDst, IndexedLines(transfer, rclDst, ptlSrc), StartKeyedNibbleBand);
    KickAndDropCopy(transfer);
}

void TransparentLoad8bpp(const Transfer& transfer, const RECTL& rclDst, POINTL ptlSrc) {
    SetDestination(transfer.pdev, transfer.target.Surface());
    // As in LoadImage8bpp there is no lead to hide, so this is the one keyed load without
    // clipping.
    WriteKeyPacket(transfer.pdev, kKeyedLoad | draw::kNoClip, TranslatedKey(transfer));
    LoadInBands(transfer.pdev, rclDst, IndexedLines(transfer, rclDst, ptlSrc), StartBand);
    KickAndDropCopy(transfer);
}
