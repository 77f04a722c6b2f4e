/*
 * Loads the chip's colour table and draws with textures of indices into it. For BltIndexToAlpha
 * both go into one StreamBatch: LoadPaletteLut sends the client's palette, then DrawIndices sets
 * up the fill and starts it. The order matters, since the fill needs the colours, and the load
 * leaves its own target origin, pitch and pixel format in registers that the fill must set again.
 * WriteLookupTable and WriteIndexedFill write to the cursor they are given, so their callers
 * reserve the packets.
 */
#include "directdraw/lookup_table.h"

#include "core/engine_owner.h"
#include "core/rect.h"
#include "directdraw/engine_access.h"
#include "directdraw/texture_axis.h"

namespace {

constexpr ULONG kTableRoom = 2800;
constexpr ULONG kAlphaBltRoom = 640;

constexpr ULONG kTableLoadControl = draw::kImageLoad | draw::kReadModifyWrite | draw::kLinearSource |
                                    draw::kIgnorePatternOffset | draw::kColorSource | draw::kNoClip |
                                    draw::Rop(kRopCopy);
constexpr ULONG kTableLoadPitch = 0x400;

constexpr ULONG kAlphaWidthStep = 32;

// The table holds each palette colour as a 5-6-5 texel: the top bits of each byte, red highest.
constexpr ULONG kBitsPerByte = 8;
constexpr ULONG kRedBits = 5, kGreenBits = 6, kBlueBits = 5;

// Red 255, green 128 and blue 8 become 31, 32 and 1, and so 0xF800 | 0x400 | 1 = 0xFC01.
constexpr ULONG To565(const VIDEO_CLUTDATA& color) {
    const auto Top = [](BYTE j, ULONG cBits) { return ULONG{j} >> (kBitsPerByte - cBits); };
    return Top(color.Red, kRedBits) << (kGreenBits + kBlueBits) | Top(color.Green, kGreenBits) << kBlueBits |
           Top(color.Blue, kBlueBits);
}

// One texel for each pixel.
FineAxis FineAxisOf(ULONG cTexels, LONG lFirst) {
    using namespace texture_size;
    constexpr ULONG kFineReciprocalBias = -6;
    const ULONG ulClass = SizeClass(cTexels);
    // In class 8 texels lie 0x400000 apart, so lFirst 3 starts at 0xC00000. The step is 0x3FFFFF,
    // just short of a texel, so 256 steps from 0 stay below kFineDivisor.
    return {SizeWordOf(cTexels, kFineReciprocalBias - ulClass, ulClass + kLogSizeBias),
            lFirst * (kFineDivisor >> ulClass), (kFineDivisor - 1) >> ulClass};
}

void DrawIndices(StreamBatch& out, DdSurfaceRecord& src, POINTL ptlSrc, DdSurfaceRecord& dst,
                 const RECTL& rclDst) {
    out.EnsureRoom(kAlphaBltRoom);
    PacketCursor setup = out.ReservePackets(kIndexedFillPackets);
    WriteIndexedFill(setup,
                     {pixel_format::kOneByte | pixel_format::kNoDither,
                      BlitTextureControl(TextureFormat::TableIndex, src.lPitchPixels), kIdleTextureStage,
                      FineAxisOf(src.dwWidth, ptlSrc.x), FineAxisOf(src.dwHeight, ptlSrc.y), rclDst});
    out.Packet<Reg::TargetOrigin, Reg::TargetPitch, Reg::TextureOrigin>(dst.ulChipAddr, dst.lPitchPixels,
                                                                        src.ulChipAddrTagged);
    // DrawControl starts the fill, so it goes out after all the state above.
    out.Packet<Reg::DepthOrigin, Start(Reg::DrawControl), Reg::Pad, Reg::Fence>(
        0, kTexturedControl | draw::kNoClip, out.NextFence({&dst, &src}));
}

}  // namespace

void WriteLookupTable(PacketCursor& out, std::span<const VIDEO_CLUTDATA> colors, ULONG ulSourceOrigin,
                      FLONG flPixelFormat, ULONG ulFence) {
    out.Packet<Reg::SourceOrigin, Reg::TargetPitch, Reg::Direction, Reg::Fence>(ulSourceOrigin,
                                                                                kTableLoadPitch, 0, ulFence);
    // For 256 colours the end is 255 and the length 256. The span must not be empty, or the end
    // would wrap round.
    out.Packet<Reg::SourceEnd, Reg::SourceStart, Reg::Y, Reg::Length>(colors.size() - 1, 0, 0, colors.size());
    out.Packet<Reg::TargetOrigin, Reg::XBounds, Reg::PixelFormat, Start(Reg::DrawControl)>(
        0, 0, pixel_format::kTableLoad | pixel_format::kTwoBytes | flPixelFormat, kTableLoadControl);

    // Each pass sends eight colours; in the second pass Pair(1) holds colours 10 and 11. The count
    // must be a multiple of eight, or the last pass reads beyond the span.
    for (ULONG iFirst = 0; iFirst < colors.size(); iFirst += kColorsPerPacket) {
        const auto Pair = [&](ULONG iPair) {
            const ULONG iEven = iFirst + 2 * iPair;
            return PackHalves(To565(colors[iEven + 1]), To565(colors[iEven]));
        };
        out.Packet<Reg::ImageData0, Reg::ImageData1, Reg::ImageData2, Reg::ImageData3>(Pair(0), Pair(1),
                                                                                       Pair(2), Pair(3));
    }
}

void LoadPaletteLut(StreamBatch& out, std::span<const VIDEO_CLUTDATA, kClutEntries> colors,
                    FLONG flPixelFormat) {
    out.EnsureRoom(kTableRoom);
    // A whole table takes 3 + 256 / 8 = 35 packets, the number that WriteLookupTable writes.
    PacketCursor packets = out.ReservePackets(LookupTablePackets(kClutEntries));
    WriteLookupTable(packets, colors, 0, flPixelFormat, out.CurrentFence());
}

// Writes exactly the packets that kIndexedFillPackets counts, so the two must change together.
void WriteIndexedFill(PacketCursor& out, const IndexedFill& fill) {
    const FineAxis& u = fill.u;
    const FineAxis& v = fill.v;
    out.Packet<Reg::Blend, Reg::PixelFormat, Reg::Combiner0, Reg::Combiner1>(
        blend::kReplace | blend::kAlphaChannel, fill.ulPixelFormat, 0, 0);
    out.Packet<Reg::TextureControl, Reg::TextureStage, Reg::TextureFilter, Reg::TextureHeight>(
        fill.ulTextureControl, fill.ulTextureStage, FilterWord(texture_filter::kNearest), v.ulSizeWord);
    out.Packet<Reg::TextureWidth, Reg::XBounds, Reg::Y, Reg::Length>(u.ulSizeWord, XWord(fill.rcl),
                                                                     fill.rcl.top, Height(fill.rcl));
    out.Packet<Reg::StencilOperation, Reg::TextureKeyLow, Reg::TextureKeyHigh, Reg::TextureUPerPixel>(
        0, fill.ulKeyLow, fill.ulKeyHigh, u.ulStep);
    // Since u changes only along a line, v only from line to line and the divisor not at all, the
    // texture is neither turned nor skewed.
    out.Packet<Reg::TextureUPerLine, Reg::TextureVPerPixel, Reg::TextureVPerLine,
               Reg::TextureDivisorPerPixel>(0, 0, v.ulStep, 0);
    out.Packet<Reg::TextureDivisorPerLine, Reg::TextureUStart, Reg::TextureVStart, Reg::TextureDivisorStart>(
        0, u.ulStart, v.ulStart, kFineDivisor);
}

bool CanBltIndexToAlpha(const DD_BLTDATA& data) {
    const DdSurfaceRecord& dst = *RecordOf(data.lpDDDestSurface);
    // The width is the whole surface's, not the rectangle's: 96 passes and 100 does not.
    return dst.dwBpp == 8 && dst.dwWidth % kAlphaWidthStep == 0 && !data.IsClipped &&
           RecordOf(data.lpDDSrcSurface)->pPrivateBlock;
}

bool BltIndexToAlpha(PDEV& pdev, const DD_BLTDATA& data) {
    if (!DdAcquireStream(pdev)) return false;
    DdSurfaceRecord& src = *RecordOf(data.lpDDSrcSurface);
    const auto* const pColors = reinterpret_cast<const VIDEO_CLUTDATA*>(src.pPrivateBlock);

    StreamBatch out{pdev, kTableRoom};
    LoadPaletteLut(out, std::span<const VIDEO_CLUTDATA, kClutEntries>{pColors, kClutEntries}, 0);
    // Only the source rectangle's corner counts; the size of rDest decides how many texels are
    // read.
    DrawIndices(out, src, TopLeft(data.rSrc), *RecordOf(data.lpDDDestSurface), data.rDest);
    // Records that the table now holds a client's colours, in place of the head's palette or
    // Direct3D's.
    pdev.pAdapterShared->ulLookupTableOwner = lookup_table::kClientTable;
    pdev.pAdapterShared->ulTextureStage = kIdleTextureStage;
    return true;
}
