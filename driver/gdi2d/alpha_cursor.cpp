/*
 * Draws a pointer with per-pixel alpha by blending its image into the screen, after copying what
 * lies beneath to a save area. Setting a shape loads the image and picks one of two preset packet
 * lists, for plain or doubled size. Hiding copies the saved pixels back; showing saves them afresh
 * and blends. While bHidden is false, the save area holds the background of rclDrawn, so that
 * rectangle may change only when the pointer is hidden or as part of a composed move. Small moves
 * and new images of equal size are put together off screen, if there was memory for it.
 */
#include "gdi2d/alpha_cursor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "chip/draw_control.h"
#include "chip/texture.h"
#include "core/destination.h"
#include "core/engine_owner.h"
#include "core/rect.h"
#include "d3d/device_block.h"
#include "display_config/views.h"
#include "gdi2d/preset_page.h"
#include "gdi2d/transfer.h"

namespace {

constexpr LONG kLargestShape = 128;
constexpr LONG kImagePixelBytes = 4;
constexpr ULONG kImageAlignment = 0x100;
constexpr ULONG kCopy =
    draw::kBlit | draw::kColorSource | draw::kForward | draw::kNoClip | draw::Rop(kRopCopy);

// A move is composed when the old and the new place together are at most this large.
constexpr LONG ComposedLimit(LONG cPixels) {
    // A pointer 32 pixels wide gives 48, so it may move by up to 16 pixels on that axis.
    return 3 * cPixels / 2;
}

// Reg::XBounds for copying that many pixels to the start of a line.
constexpr ULONG LeadingSpan(LONG cPixels) {
    // Copies take an inclusive right edge: 32 pixels give 31. Blended rectangles take an exclusive
    // one, so this must not be used for them.
    return PackHalves(cPixels - 1, 0);
}

// The part of a rectangle that is drawn. The chip itself drops what lies above or left of the screen.
RECTL CutToScreen(const PDEV& pdev, const RECTL& rcl) {
    const SIZEL sizl = pdev.mode.sizlScreen;
    // Left and top stay as they are, even when negative, because the sources start at their first
    // pixel. A rectangle from -5 to 27 must still match its column 0 with -5; moving the left edge
    // to 0 would shift the picture by five pixels.
    const RECTL rclCut{rcl.left, rcl.top, std::min(rcl.right, sizl.cx), std::min(rcl.bottom, sizl.cy)};
    return IsRectEmpty(rclCut) ? RECTL{} : rclCut;
}

// The views copy what changed on the screen, which the chip cut at its left and top edges.
void TellViews(PDEV& pdev, const RECTL& rclChanged) {
    PrimaryViews& views = pdev.views;
    views.rclPointer = {std::max<LONG>(rclChanged.left, 0), std::max<LONG>(rclChanged.top, 0),
                        rclChanged.right, rclChanged.bottom};
    views.flPending |= view_pending::kPointer;
    FlushPointerViewDirtyRect(pdev);
}

void Submit(PDEV& pdev, const RECTL& rclChanged) {
    // By now each caller has the target registers back on the screen.
    SetDestination(pdev, *pdev.offscreen.pScreen);
    ChannelWriter{pdev}.Kick();
    if (pdev.flState & state::kSplitViews) TellViews(pdev, rclChanged);
}

void SubmitShown(PDEV& pdev, const RECTL& rclChanged) {
    // Only the drawing paths come through here. They run a preset list, which loads the texture
    // stage register, so the shared record has to follow.
    pdev.pAdapterShared->ulTextureStage = pdev.pointer.alpha.ulTextureStage;
    pdev.pointer.bHidden = false;
    Submit(pdev, rclChanged);
}

// The first two packets of a copy from the screen to the corner of an area.
void PrepareScreenRead(PacketCursor& out, const PDEV& pdev, const RECTL& rcl, const OffscreenSurface& area) {
    const OffscreenSurface& screen = *pdev.offscreen.pScreen;
    // The source end is the last pixel of the first line, not of the rectangle. The caller still
    // has to send the height, which starts the copy.
    const ULONG iFirst = PixelIndex(screen, TopLeft(rcl));
    out.Packet<Reg::DrawControl, Reg::SourcePitch, Reg::SourceStart, Reg::SourceEnd>(
        kCopy, screen.cPitch, iFirst, iFirst + Width(rcl) - 1);
    out.Packet<Reg::SourceOrigin, Reg::TargetOrigin, Reg::TargetPitch, Reg::XBounds>(
        screen.ulOrigin, area.ulOrigin, area.cPitch, LeadingSpan(Width(rcl)));
}

// Copies the saved background over the pointer. A second call does nothing, since the first sets
// bHidden.
void ExcludeAlphaCursor(PDEV& pdev) {
    PointerState& pointer = pdev.pointer;
    if (pointer.bHidden) return;
    const OffscreenSurface& save = *pointer.alpha.pSave;
    const RECTL rclShown = CutToScreen(pdev, pointer.rclDrawn);

    SwitchEngineOwner(pdev, EngineOwner::Gdi);
    SetDestination(pdev, *pdev.offscreen.pScreen);
    PacketCursor out = ChannelWriter{pdev}.ReservePackets(2);
    // The source span is that of the whole pointer, as it was saved, though the target may be cut
    // at the right or the bottom.
    out.Packet<Reg::DrawControl, Reg::SourcePitch, Reg::SourceStart, Reg::SourceEnd>(
        kCopy, save.cPitch, 0, Width(pointer.rclDrawn) - 1);
    out.Packet<Reg::PixelFormat, Reg::SourceOrigin, Reg::XBounds, Start(Reg::YAndHeight)>(
        pdev.mode.ulPixelFormat, save.ulOrigin, InclusiveXWord(rclShown), YWord(rclShown));
    pointer.bHidden = true;
    Submit(pdev, rclShown);
}

// Saves the background, then blends the pointer over it. The pointer must not be on the screen
// already, or its own image would be saved as background; MoveAlphaCursor tests bHidden for that,
// and AdoptAlphaCursor hides the old pointer first.
void RestoreAlphaCursor(PDEV& pdev) {
    const PointerState& pointer = pdev.pointer;
    if (pointer.bRemoved || IsRectEmpty(pointer.rclDrawn)) return;
    const OffscreenSurface& screen = *pdev.offscreen.pScreen;
    const AlphaCursor& cursor = pointer.alpha;
    const RECTL rclShown = CutToScreen(pdev, pointer.rclDrawn);

    SwitchEngineOwner(pdev, EngineOwner::Gdi);
    PacketCursor out = ChannelWriter{pdev}.ReservePackets(4);
    PrepareScreenRead(out, pdev, pointer.rclDrawn, *cursor.pSave);
    out.Packet<Reg::PixelFormat, Start(Reg::YAndHeight), Reg::ListStart, Reg::ListEnd>(
        pdev.mode.ulPixelFormat, Height(pointer.rclDrawn), cursor.list.ulStart, cursor.list.ulEnd);
    out.Packet<Reg::TargetOrigin, Reg::TargetPitch, Reg::XBounds, Start(Reg::YAndHeight)>(
        screen.ulOrigin, screen.cPitch, XWord(rclShown), YWord(rclShown));
    SubmitShown(pdev, rclShown);
}

// In the compose area, the old background goes back and the new one is saved. Starts the screen read too.
void ExchangeBackground(PacketCursor& out, const PDEV& pdev, LONG cUnionLines, const RECTL& rclOld,
                        const RECTL& rclNew) {
    const OffscreenSurface& save = *pdev.pointer.alpha.pSave;
    const OffscreenSurface& compose = *pdev.pointer.alpha.pCompose;
    const LONG cPixels = Width(rclNew);
    const ULONG iNew = PixelIndex(compose, TopLeft(rclNew));

    // The first height completes the screen read that PrepareScreenRead set up. The target stays
    // the compose area for the next copy as well.
    out.Packet<Reg::PixelFormat, Start(Reg::YAndHeight), Reg::SourcePitch, Reg::SourceStart>(
        pdev.mode.ulPixelFormat, cUnionLines, save.cPitch, 0);
    // This must come before the new background is read. If a pointer 32 pixels wide moves 8 to the
    // right, the places share 24 columns, and those would be saved with the old pointer still in
    // them. The width of the new place serves for the old one, as a move keeps the size.
    out.Packet<Reg::SourceEnd, Reg::SourceOrigin, Reg::XBounds, Start(Reg::YAndHeight)>(
        cPixels - 1, save.ulOrigin, InclusiveXWord(rclOld), YWord(rclOld));
    out.Packet<Reg::SourcePitch, Reg::SourceStart, Reg::SourceEnd, Reg::SourceOrigin>(
        compose.cPitch, iNew, iNew + cPixels - 1, compose.ulOrigin);
    out.Packet<Reg::TargetOrigin, Reg::TargetPitch, Reg::XBounds, Start(Reg::YAndHeight)>(
        save.ulOrigin, save.cPitch, LeadingSpan(cPixels), Height(rclNew));
}

// Copies the union of both places into the compose area, moves the pointer there, and copies it back.
void ComposeMove(PDEV& pdev, const RECTL& rclUnion, const RECTL& rclTo) {
    // Two packets from PrepareScreenRead, four from ExchangeBackground and five below. A packet
    // added to any of them must be counted here.
    constexpr LONG kPackets = 11;
    const OffscreenSurface& screen = *pdev.offscreen.pScreen;
    const AlphaCursor& cursor = pdev.pointer.alpha;
    const OffscreenSurface& compose = *cursor.pCompose;
    // Both places become relative to the corner of the union, which lies at the compose area's
    // origin. For a move from x = 100 to x = 108 the new left edge is 8.
    const RECTL rclOld = OffsetRect(pdev.pointer.rclDrawn, -rclUnion.left, -rclUnion.top);
    const RECTL rclNew = OffsetRect(rclTo, -rclUnion.left, -rclUnion.top);
    const RECTL rclShown = CutToScreen(pdev, rclUnion);

    SwitchEngineOwner(pdev, EngineOwner::Gdi);
    PacketCursor out = ChannelWriter{pdev}.ReservePackets(kPackets);
    PrepareScreenRead(out, pdev, rclUnion, compose);
    ExchangeBackground(out, pdev, Height(rclUnion), rclOld, rclNew);

    out.Packet<Reg::TargetOrigin, Reg::TargetPitch, Reg::XBounds>(compose.ulOrigin, compose.cPitch,
                                                                  XWord(rclNew));
    // The pads take no values. They put the list registers in the third and fourth places, where
    // the other packets that run a list have them too.
    out.Packet<Reg::Pad, Reg::Pad, Reg::ListStart, Reg::ListEnd>(cursor.list.ulStart, cursor.list.ulEnd);
    // The height starts the blend, and only then may the control word go back to a copy, which the
    // list had replaced.
    out.Packet<Start(Reg::YAndHeight), Reg::DrawControl, Reg::SourcePitch, Reg::SourceStart>(
        YWord(rclNew), kCopy, compose.cPitch, 0);

    // This copy is the only one that writes to the screen, so the pointer is not seen missing
    // between its two places.
    out.Packet<Reg::SourceEnd, Reg::SourceOrigin, Reg::TargetOrigin, Reg::TargetPitch>(
        Width(rclUnion) - 1, compose.ulOrigin, screen.ulOrigin, screen.cPitch);
    out.Packet<Reg::XBounds, Start(Reg::YAndHeight)>(InclusiveXWord(rclShown), YWord(rclShown));
    SubmitShown(pdev, rclShown);
}

// Draws a new image of the same size over the saved background, and copies that to the screen.
void ComposeInPlace(PDEV& pdev) {
    // Relies on LoadImage having run just before, which takes the engine for GDI and leaves the
    // mode's pixel format set. The screen is not read: place and size are unchanged and the
    // pointer is shown, so the save area still holds the right background.
    constexpr LONG kPackets = 6;
    const OffscreenSurface& screen = *pdev.offscreen.pScreen;
    const AlphaCursor& cursor = pdev.pointer.alpha;
    const OffscreenSurface& compose = *cursor.pCompose;
    const auto [cPixels, cLines] = SizeOf(pdev.pointer.rclDrawn);
    const RECTL rclShown = CutToScreen(pdev, pdev.pointer.rclDrawn);

    PacketCursor out = ChannelWriter{pdev}.ReservePackets(kPackets);
    out.Packet<Reg::DrawControl, Reg::TargetOrigin, Reg::TargetPitch, Reg::SourceOrigin>(
        kCopy, compose.ulOrigin, compose.cPitch, cursor.pSave->ulOrigin);
    out.Packet<Reg::SourcePitch, Reg::SourceStart, Reg::SourceEnd, Reg::XBounds>(
        cursor.pSave->cPitch, 0, cPixels - 1, LeadingSpan(cPixels));
    out.Packet<Start(Reg::YAndHeight), Reg::Pad, Reg::ListStart, Reg::ListEnd>(cLines, cursor.list.ulStart,
                                                                               cursor.list.ulEnd);
    // The blend needs the exclusive right edge, 32 for 32 pixels, where the copy before it had 31.
    out.Packet<Reg::XBounds, Start(Reg::YAndHeight), Reg::DrawControl, Reg::SourcePitch>(
        PackHalves(cPixels, 0), cLines, kCopy, compose.cPitch);
    out.Packet<Reg::SourceStart, Reg::SourceEnd, Reg::SourceOrigin, Reg::TargetOrigin>(
        0, cPixels - 1, compose.ulOrigin, screen.ulOrigin);
    out.Packet<Reg::TargetPitch, Reg::XBounds, Start(Reg::YAndHeight)>(
        screen.cPitch, InclusiveXWord(rclShown), YWord(rclShown));
    SubmitShown(pdev, rclShown);
}

void MoveAlphaCursor(PDEV& pdev, POINTL ptl) {
    PointerState& pointer = pdev.pointer;
    const RECTL rclFrom = pointer.rclDrawn;
    const RECTL rclTo = RectAt(ptl - pointer.alpha.ptlHotSpot, SizeOf(rclFrom));
    if (rclTo != rclFrom) {
        const RECTL rclUnion = BoundingRect(rclFrom, rclTo);
        const bool bSmall = Width(rclUnion) <= ComposedLimit(Width(rclFrom)) &&
                            Height(rclUnion) <= ComposedLimit(Height(rclFrom));
        // A composed move starts from the saved background, which is valid only while the pointer
        // is shown.
        if (bSmall && pointer.alpha.pCompose && !pointer.bHidden) {
            ComposeMove(pdev, rclUnion, rclTo);
        } else {
            ExcludeAlphaCursor(pdev);
        }
        // Set only now, because both branches above read the old place from it.
        pointer.rclDrawn = rclTo;
    }
    // After a composed move the pointer is shown already. After an exclude, or if it was hidden on
    // entry, it is drawn at the place just set.
    if (pointer.bHidden) RestoreAlphaCursor(pdev);
}

void LoadImageBand(PDEV& pdev, const SURFOBJ& so, const RECTL& rclBand, LONG yInImage) {
    const OffscreenSurface& image = *pdev.pointer.alpha.pImage;
    const auto [cPixels, cLines] = SizeOf(rclBand);
    const ULONG cjLine = cPixels * kImagePixelBytes;

    // The lines are packed without gaps, whatever the stride of the bitmap, so the source pitch
    // below is simply the width.
    const StagingPiece piece = AllocStagingSpace(pdev, *pdev.staging.pLoad, cjLine * cLines);
    for (LONG y = 0; y < cLines; ++y) {
        std::memcpy(piece.pjData + y * cjLine,
                    PixelAddress(so, {rclBand.left, rclBand.top + y}, kImagePixelBytes), cjLine);
    }

    ChannelWriter channel{pdev};
    PacketCursor out = channel.ReservePackets(3);
    out.Packet<Reg::DrawControl, Reg::SourcePitch, Reg::SourceStart, Reg::SourceEnd>(kCopy, cPixels, 0,
                                                                                     cPixels - 1);
    out.Packet<Reg::SourceOrigin, Reg::TargetOrigin, Reg::TargetPitch, Reg::XBounds>(
        piece.ulChipAddress, image.ulOrigin, image.cPitch, LeadingSpan(cPixels));
    // The copy starts under the four-byte format, the mode's own format then comes back, and the
    // fence follows the copy that reads the staging space.
    out.Packet<Reg::PixelFormat, Start(Reg::YAndHeight), Reg::PixelFormat, Reg::Fence>(
        pixel_format::kFourBytes, PackHalves(yInImage, cLines), pdev.mode.ulPixelFormat, piece.ulFence);
    channel.Kick();
}

void LoadImage(PDEV& pdev, const SURFOBJ& so, const RECTL& rcl) {
    if (IsRectEmpty(rcl)) return;
    SwitchEngineOwner(pdev, EngineOwner::Gdi);
    // A shape 128 pixels wide takes 512 bytes a line, so 16384 usable bytes would make bands of 32
    // lines. The space must hold at least one line, as the loop advances by this count.
    const LONG cBandLines = pdev.staging.pLoad->cjUsable / (Width(rcl) * kImagePixelBytes);
    for (LONG y = rcl.top; y < rcl.bottom; y += cBandLines) {
        LoadImageBand(pdev, so, {rcl.left, y, rcl.right, std::min(y + cBandLines, rcl.bottom)}, y - rcl.top);
    }
    // The bands pointed the target registers at the image area directly, so what was recorded
    // about the destination no longer holds.
    ForgetDestination(pdev);
}

void AdoptAlphaCursor(PDEV& pdev, const RECTL& rclDrawn) {
    PointerState& pointer = pdev.pointer;
    // The old pointer goes through its own handler, while the handlers and rclDrawn still describe
    // it. If either were replaced first, the wrong pixels would be put back.
    pointer.ops.ExcludeCursor(pdev);
    pdev.flState |= state::kEnginePointer;
    pointer.kind = CursorKind::Alpha;
    pointer.ops.MoveCursor = MoveAlphaCursor;
    pointer.ops.ExcludeCursor = ExcludeAlphaCursor;
    pointer.ops.RestoreCursor = RestoreAlphaCursor;
    pointer.rclDrawn = rclDrawn;
    pointer.bHidden = true;

    if (pointer.ptlPosition.x >= 0 && pointer.ptlPosition.y >= 0) {
        RestoreAlphaCursor(pdev);
    } else {
        PlaceNewCursor(pdev);
    }
}

// Returns false to decline a shape; the tests for that come before the image area and the cursor's
// fields are touched.
bool SetAlphaCursorShape(PDEV& pdev, SURFOBJ& soColor, const RECTL& rclShown) {
    PointerState& pointer = pdev.pointer;
    const LONG cLongerSide = std::max(Width(rclShown), Height(rclShown));
    if (!IsCursorUsable(pdev) || cLongerSide > kLargestShape || !pointer.bAlphaShapes) return false;
    const SURFOBJ* const psoPixels = ShapeInSystemMemory(soColor);
    if (!psoPixels) return false;
    // The old pointer may still be on the screen while its image is overwritten, because hiding it
    // needs only the save area.
    LoadImage(pdev, *psoPixels, rclShown);

    AlphaCursor& cursor = pointer.alpha;
    // Doubling applies only if the result still fits: a side of 64 becomes 128, but one of 65
    // stays as it is.
    const LONG lZoom = pointer.bLargeCursor && 2 * cLongerSide <= kLargestShape ? 2 : 1;
    // The hot spot is made relative to the part shown, then scaled with it. At (10, 12), with the
    // part starting at (4, 4), it becomes (6, 8), or (12, 16) when doubled.
    const POINTL ptlHotSpot = pointer.ptlHotSpot - TopLeft(rclShown);
    cursor.list = lZoom == 1 ? cursor.plainList : cursor.zoomedList;
    cursor.ptlHotSpot = {ptlHotSpot.x * lZoom, ptlHotSpot.y * lZoom};

    const RECTL rclDrawn = RectAt(pointer.ptlPosition - pdev.ptlDeviceOrigin - cursor.ptlHotSpot,
                                  {Width(rclShown) * lZoom, Height(rclShown) * lZoom});
    if (pointer.kind == CursorKind::Alpha && rclDrawn == pointer.rclDrawn && cursor.pCompose &&
        !pointer.bHidden) {
        ComposeInPlace(pdev);
    } else {
        AdoptAlphaCursor(pdev, rclDrawn);
    }
    return true;
}

// Appends one list to the page and returns its bus addresses. The cursor is shared between calls,
// so the second list begins where the first one stopped.
CursorList WritePresetList(PacketCursor& out, const PDEV& pdev, ULONG ulZoom) {
    // The source colour is added at full weight, so the image must hold colours already multiplied
    // by their alpha.
    constexpr ULONG kBlend =
        blend::Factors(BlendFactor::One, BlendFactor::InverseSourceAlpha) | blend::kAlphaChannel;
    constexpr ULONG kLogHeight = LogTextureSize(kLargestShape);
    const AlphaCursor& cursor = pdev.pointer.alpha;
    const ULONG cPitch = cursor.pImage->cPitch;
    const ULONG ulLogPitch = LogTextureSize(cPitch);
    const auto busAddress = [&] {
        return cursor.page.ulBusAddress +
               (out.Position() - static_cast<ULONG*>(cursor.page.pv)) * sizeof(ULONG);
    };

    const ULONG ulStart = busAddress();
    out.Packet<Reg::Combiner0, Reg::Combiner1, Reg::TextureControl, Reg::TextureStage>(
        0, 0, PowerOfTwoTextureControl(TextureFormat::Argb8888, cPitch), cursor.ulTextureStage);
    out.Packet<Reg::Blend, Reg::TextureOrigin, Reg::TextureWidth, Reg::TextureHeight>(
        kBlend, cursor.pImage->ulOrigin, TextureSizeWord(cPitch, ulLogPitch),
        TextureSizeWord(kLargestShape, kLogHeight));
    // At zoom 2 the step is half a texel a pixel, so each texel covers two pixels, and nearest
    // filtering repeats it without blur. The step per line below works alike.
    out.Packet<Reg::TextureKeyLow, Reg::TextureFilter, Reg::TextureUPerPixel, Reg::TextureUPerLine>(
        kNoTextureKey, texture_filter::kNearest, TexelStep(ulLogPitch) / ulZoom, 0);
    out.Packet<Reg::TextureVPerPixel, Reg::TextureVPerLine, Reg::TextureDivisorPerPixel,
               Reg::TextureDivisorPerLine>(0, TexelStep(kLogHeight) / ulZoom, 0, 0);
    out.Packet<Reg::TextureUStart, Reg::TextureVStart, Reg::TextureDivisorStart, Reg::DrawControl>(
        0, 0, kFlatTextureDivisor, kBlendedRectangle);
    return {ulStart, PresetListEnd(pdev, busAddress())};
}

// The image area is laid out in the screen's pixels and written in its own, so at 16 bits a pixel it
// takes twice the lines.
bool AllocAreas(PDEV& pdev) {
    const auto alloc = [&](LONG cPixels, LONG cLines, ULONG cjAlignment) {
        return AllocOffscreenSurface(pdev.offscreen.videoHeap, {cPixels, cLines}, cjAlignment,
                                     placement::kPermanent);
    };
    AlphaCursor& cursor = pdev.pointer.alpha;
    // At 16 bits this gives 256 by 256 pixels, or 128 KB. Read at 32 bits with the same pitch, a
    // line takes 1024 bytes, and the 128 lines of the largest shape fill exactly that.
    const LONG cImageSide = kLargestShape * kImagePixelBytes / pdev.mode.cjPixel;
    cursor.pImage = alloc(cImageSide, cImageSide, kImageAlignment);
    cursor.pSave = alloc(kLargestShape, kLargestShape, kDefaultAlignment);
    // The side is 192, enough for any union that MoveAlphaCursor lets through. The result ignores
    // a failure here, since the pointer then falls back to hiding and showing.
    cursor.pCompose = alloc(ComposedLimit(kLargestShape), ComposedLimit(kLargestShape), kDefaultAlignment);
    return cursor.pImage && cursor.pSave;
}

}  // namespace

void InitAlphaCursor(PDEV& pdev) {
    if (!CanBlendOnChip(pdev) || pdev.staging.pLoad->cjSize == 0) return;

    AlphaCursor& cursor = pdev.pointer.alpha;
    if (AllocAreas(pdev)) cursor.page = AllocPresetPage(pdev);
    if (!cursor.page) {
        FreeAlphaCursor(pdev);
        return;
    }

    // The lists take this value from the cursor, so it has to be set before they are written.
    cursor.ulTextureStage = pdev.d3d.pBlock->settings.dwTexCacheModeBits;
    PacketCursor out{static_cast<ULONG*>(cursor.page.pv)};
    cursor.plainList = WritePresetList(out, pdev, 1);
    cursor.zoomedList = WritePresetList(out, pdev, 2);
    // Hooked last, when areas and lists are ready. After an early return above, the hook is not
    // installed.
    pdev.pointer.ops.SetAlphaShape = SetAlphaCursorShape;
}

void FreeAlphaCursor(PDEV& pdev) {
    // The fields are cleared before anything is freed, so the pointer state never refers to
    // released memory.
    const AlphaCursor cursor = std::exchange(pdev.pointer.alpha, {});
    FreePresetPage(pdev, cursor.page);
    FreeOffscreenSurface(cursor.pCompose);
    FreeOffscreenSurface(cursor.pSave);
    FreeOffscreenSurface(cursor.pImage);
}
