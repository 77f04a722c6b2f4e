/*
 * Stretches video pictures plane by plane through DdEngineBlit. StretchPlanes derives the place
 * and size of each chroma plane from the luma's and hands the planes one at a time to
 * StretchPlane, which applies the field rule first.
 */
#include "directdraw/plane_stretch.h"

#include "directdraw/surface_record.h"

namespace {

constexpr ULONG kPlaneBits = 8;
constexpr ULONG kChromaPlanes = 2;

constexpr RECTL Halved(const RECTL& rcl) {
    return {rcl.left / 2, rcl.top / 2, rcl.right / 2, rcl.bottom / 2};
}

BlitSource ByField(BlitSource src, FieldRule rule) {
    // Has to precede the doubling below, as one line down is measured in the undoubled pitch. For
    // 8 bits, a pitch of 720 and rows 0 to 480, both rules together give an address 720 bytes on,
    // a pitch of 1440 and rows 0 to 240.
    if (rule.bSecondLine) src.ulAddress += src.lPitchPixels * src.cBitsPerPixel / 8;
    if (rule.bOneField) {
        src.lPitchPixels *= 2;
        src.rcl.top /= 2;
        src.rcl.bottom /= 2;
    }
    return src;
}

ULONG LumaBytes(const PlaneSet& planes) {
    return planes.lPitchPixels * planes.cRows;
}

// The chroma planes follow the luma, each a quarter of its size.
PlaneSet ChromaOf(const PlaneSet& planes, ULONG iChroma) {
    // With a pitch of 720 and 480 rows the luma takes 345600 bytes, so the chroma planes start
    // 345600 and 432000 bytes after it.
    const ULONG cjLuma = LumaBytes(planes);
    return {planes.ulAddress + cjLuma + iChroma * cjLuma / 4, planes.lPitchPixels / 2, planes.cRows / 2};
}

}  // namespace

PlaneSet SourcePlanesOf(const DdSurfaceRecord& record, ULONG cRows) {
    return {record.ulChipAddrTagged, record.lPitchPixels, cRows};
}

PlaneSet TargetPlanesOf(const DdSurfaceRecord& record, ULONG cRows) {
    return {record.ulChipAddr, record.lPitchPixels, cRows};
}

bool StretchPlane(PDEV& pdev, const BlitSource& src, FieldRule rule, const BlitTarget& dst,
                  const BlitParams& params) {
    return DdEngineBlit(pdev, ByField(src, rule), dst, params);
}

bool StretchPlanes(PDEV& pdev, const PlaneSet& src, const RECTL& rclSrc, FieldRule rule, const PlaneSet& dst,
                   const RECTL& rclDst, const RECTL& rclClip, const BlitParams& params) {
    const auto Stretch = [&](const PlaneSet& from, const RECTL& rclFrom, const PlaneSet& to,
                             const RECTL& rclTo, const RECTL& rclDrawn) {
        const BlitSource source{from.ulAddress, from.lPitchPixels, kPlaneBits, TextureFormat::Byte, rclFrom};
        return StretchPlane(pdev, source, rule, {to.ulAddress, to.lPitchPixels, kPlaneBits, rclTo, rclDrawn},
                            params);
    };
    // A failure further on leaves the planes already copied in the target.
    if (!Stretch(src, rclSrc, dst, rclDst, rclClip)) return false;
    for (ULONG i = 0; i < kChromaPlanes; ++i) {
        if (!Stretch(ChromaOf(src, i), Halved(rclSrc), ChromaOf(dst, i), Halved(rclDst), Halved(rclClip))) {
            return false;
        }
    }
    return true;
}
