/*
 * Copies a rectangle of two-byte pixels into a client's locked pages, line by line and cut at page
 * borders, since neighbouring pages need not be adjacent on the bus. The source colour key selects
 * mode flags, PlaceLines turns them into a byte offset, a pitch and a line count, and ForEachPiece
 * drives either a straight byte copy or a textured copy from these. CanBltToZlm4 tests the source
 * record that BltToZlm4 then uses unchecked, so it has to pass first. The base offset stays in the
 * PDEV between calls, because some modes reuse the last one read.
 */
#include "directdraw/page_copy.h"

#include "core/rect.h"
#include "directdraw/engine_access.h"
#include "directdraw/page_walk.h"
#include "directdraw/stream_batch.h"
#include "directdraw/stretch.h"
#include "directdraw/texture_axis.h"

namespace {

constexpr ULONG kSetUpRoom = 400;
constexpr ULONG kLineRoom = 800;

constexpr LONG kPixelBytes = 2;

// Goes into Reg::TargetPitch with every copy into pages.
constexpr ULONG kPagedPitch = 0x8000;

// The clip around a page, which each piece narrows to its own columns.
constexpr ULONG kPageClipX = PackHalves(kPageSize - 1, 0);
constexpr ULONG kPageClipBottom = 0x1FFE;

// CopyMode::fl.
constexpr FLONG kEveryOtherLine = 0x1;
constexpr FLONG kOneLineLower = 0x2;
constexpr FLONG kOneLineFewer = 0x4;
constexpr FLONG kPreviousBase = 0x8;
constexpr FLONG kUpsideDown = 0x10;

struct CopyMode {
    DWORD dwKey;
    FLONG fl;
};

constexpr CopyMode kCopyModes[] = {
    {0x8800C6, kEveryOtherLine},
    {0x7700E6, kOneLineLower | kOneLineFewer},
    {0x990066, kEveryOtherLine | kOneLineLower | kPreviousBase},
    {0xAA0029, kUpsideDown},
    {0xBB0226, kUpsideDown | kOneLineLower | kOneLineFewer | kPreviousBase},
};

// Without the override flag, or with a key that the table lacks, the result is 0: a straight copy
// of every line with a freshly read base.
FLONG CopyModeOf(const DD_BLTDATA& data) {
    if (!(data.dwFlags & DDBLT_KEYSRCOVERRIDE)) return 0;
    const CopyMode* const pMode =
        std::ranges::find(kCopyModes, data.bltFX.ddckSrcColorkey.dwColorSpaceLowValue, &CopyMode::dwKey);
    return pMode == std::end(kCopyModes) ? 0 : pMode->fl;
}

// Where the lines go.
struct PagedTarget {
    std::span<const ULONG> pages;
    ULONGLONG cjFirstLine;  // wide, so that no base of the client's wraps back into the pages
    ULONG cjPitch;
    LONG cjLine;
    LONG cLines;
};

PagedTarget PlaceLines(PDEV& pdev, const DD_BLTDATA& data, FLONG flMode) {
    const DD_SURFACE_GLOBAL& surface = *data.lpDDDestSurface->lpGbl;
    const PageList& list = *RecordOf(data.lpDDDestSurface)->pPageList;

    // A reference, so that a base read here is kept for a later copy with kPreviousBase. The
    // client can change the dword at any time; it is read once, and the whole copy works from that
    // value.
    ULONG& cjBase = pdev.directDraw.cjLastZlm4Base;
    if (!(flMode & kPreviousBase)) cjBase = *reinterpret_cast<const volatile ULONG*>(surface.fpVidMem);

    const ULONG cjPitch = flMode & kEveryOtherLine ? 2 * surface.lPitch : surface.lPitch;
    // With a pitch of 1440, kOneLineLower and a left edge of 10, the first line starts 1440 + 20 =
    // 1460 bytes after the base.
    const ULONG cjIntoPicture = (flMode & kOneLineLower ? cjPitch : 0) + kPixelBytes * data.rDest.left;
    return {.pages = {list.pEntries, list.cEntries},
            .cjFirstLine = ULONGLONG{cjBase} + cjIntoPicture,
            .cjPitch = cjPitch,
            .cjLine = kPixelBytes * Width(data.rSrc),
            .cLines = Height(data.rSrc) - (flMode & kOneLineFewer ? 1 : 0)};
}

// Every piece goes to the chip at once, so that the bus is at work while the rest is written.
void ForEachPiece(StreamBatch& out, const PagedTarget& target, auto write) {
    // Sends the set-up packets ahead, so the pieces that follow find the formats and pitches in
    // place.
    out.Submit();
    for (LONG iLine = 0; iLine < target.cLines; ++iLine) {
        const ULONGLONG cjOffset = target.cjFirstLine + iLine * target.cjPitch;
        ForEachPagePiece(target.pages, cjOffset, target.cjLine, [&](const PagePiece& piece) {
            // Room is asked for per piece, not per line, because each piece is submitted on its
            // own. With 4096-byte pages, a line of 1440 bytes at offset 4000 makes two: 96 bytes,
            // then 1344 at the start of the next page.
            out.EnsureRoom(kLineRoom);
            write(iLine, piece);
            out.Submit();
        });
    }
}

// Runs the engine with one-byte pixels, so that starts, ends and bounds are plain byte counts and
// need no conversion from a piece.
void CopyStraight(StreamBatch& out, const DdSurfaceRecord& src, const RECTL& rclSrc,
                  const PagedTarget& target) {
    out.Packet<Reg::SourceOrigin, Reg::Direction, Reg::PixelFormat, Reg::TargetPitch>(
        src.ulChipAddrTagged, 0, pixel_format::kOneByte, target.cjPitch | kPagedPitch);

    ForEachPiece(out, target, [&](LONG iLine, const PagePiece& piece) {
        // An offset from the source's origin. With a pitch of 2048, top 2, left 8, the second line
        // and a piece 96 bytes into it: 3 * 2048 + 16 + 96 = 6256.
        const LONG cjSrc = (rclSrc.top + iLine) * src.lPitch + kPixelBytes * rclSrc.left + piece.cjInLine;
        // Source end and right bound are inclusive, hence the - 1 in both.
        out.Packet<Reg::SourceStart, Reg::SourceEnd, Reg::TargetOrigin, Reg::XBounds>(
            cjSrc, cjSrc + piece.cj - 1, piece.ulOrigin,
            PackHalves(piece.cjInPage + piece.cj - 1, piece.cjInPage));
        out.Packet<Reg::Length, Reg::Y, Start(Reg::DrawControl)>(1, 0, kCopyControl | draw::kIgnoreDirection);
    });
}

// Draws each piece as a textured rectangle one line high. This path counts in pixels, so the
// target pitch and the byte positions of a piece are divided by kPixelBytes.
void CopyUpsideDown(StreamBatch& out, const BlitSource& src, const PagedTarget& target) {
    const TextureAxis u(src.lPitchPixels, src.rcl.left, src.rcl.right, Width(src.rcl), false);
    const TextureAxis v(src.rcl.bottom, src.rcl.top, src.rcl.bottom, Height(src.rcl), true);

    out.Packet<Reg::TargetOrigin, Reg::Direction, Reg::PixelFormat, Reg::TargetPitch>(
        0, 0, pixel_format::kTwoBytes, target.cjPitch / kPixelBytes | kPagedPitch);
    out.Packet<Reg::Foreground, Reg::Pad, Reg::TextureOrigin, Reg::TextureControl>(
        kAllPlanes, src.ulAddress, BlitTextureControl(src.format, src.lPitchPixels));
    out.Packet<Reg::TextureFilter, Reg::TextureKeyLow, Reg::TextureKeyHigh, Reg::Blend>(
        FilterWord(texture_filter::kNearest), kNoTextureKey, kNoTextureKey, blend::kReplace);
    out.Packet<Reg::ClipX, Reg::ClipTop, Reg::ClipBottom>(kPageClipX, 0, kPageClipBottom);

    ForEachPiece(out, target, [&](LONG iLine, const PagePiece& piece) {
        // The target origin moves to the piece's page each time, so the row is 0 for every line
        // and only the column varies.
        const RECTL rcl = RectAt({piece.cjInPage / kPixelBytes, 0}, {piece.cj / kPixelBytes, 1});
        out.Packet<Reg::ClipX>(InclusiveXWord(rcl));
        WriteTextureAxes(out, u, piece.cjInLine / kPixelBytes, v, iLine);
        out.Packet<Reg::TextureDivisorPerPixel, Reg::TextureDivisorPerLine, Reg::TextureDivisorStart,
                   Reg::TargetOrigin>(0, 0, kFlatTextureDivisor, piece.ulOrigin);
        out.Packet<Reg::XBounds, Reg::Length, Reg::Y, Start(Reg::DrawControl)>(XWord(rcl), 1, 0,
                                                                               kTexturedControl);
    });
}

}  // namespace

bool CanBltToZlm4(const DD_BLTDATA& data) {
    const DdSurfaceRecord* const pSrc = RecordOf(data.lpDDSrcSurface);
    if (!pSrc || !pSrc->bInitialized) return false;
    // Only the upside-down modes read the source as a texture; a straight copy takes any
    // initialized source.
    return !(CopyModeOf(data) & kUpsideDown) || CanBeTexture(AsBlitSource(*pSrc, data.rSrc));
}

bool BltToZlm4(PDEV& pdev, const DD_BLTDATA& data) {
    // Comes before PlaceLines, so a failed acquire leaves the remembered base as it was.
    if (!DdAcquireStream(pdev)) return false;
    DdSurfaceRecord& src = *RecordOf(data.lpDDSrcSurface);
    const FLONG flMode = CopyModeOf(data);
    const PagedTarget target = PlaceLines(pdev, data, flMode);

    StreamBatch out{pdev, kSetUpRoom};
    if (flMode & kUpsideDown) {
        CopyUpsideDown(out, AsBlitSource(src, data.rSrc), target);
    } else {
        CopyStraight(out, src, data.rSrc, target);
    }
    out.Fence({&src});
    return true;
}
