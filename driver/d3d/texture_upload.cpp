#include "d3d/texture_upload.h"

#include "d3d/ample_room.h"
#include "d3d/context.h"
#include "d3d/device.h"
#include "d3d/mmx_upload.h"
#include "d3d/surface_format.h"
#include "directdraw/copy_walk.h"
#include "directdraw/stream_batch.h"

namespace {

using UploadRoutine = void (*)(D3DContext&, const D3DSurfaceRecord& src, POINTL ptlSrc,
                               const D3DSurfaceRecord& dst, const RECTL& rclDst);

SystemPixels PixelsOf(const D3DSurfaceRecord& record) {
    return {record.pCpuAddress, record.lPitch, record.dwBitsPerPixel};
}

void CpuCopyToVideo(D3DContext& ctx, const D3DSurfaceRecord& src, POINTL ptlSrc, const D3DSurfaceRecord& dst,
                    const RECTL& rclDst) {
    for (const DdSurfaceRecord* const pRecord : {src.pDdSurface, dst.pDdSurface}) {
        if (pRecord) WaitForSurfaceIdle(*ctx.pPDev, *pRecord);
    }
    CopyPixels(PixelsOf(src), ptlSrc, dst.pCpuAddress, dst.lPitch, rclDst);
}

void UploadRectViaCopyHook(D3DContext&, const D3DSurfaceRecord& src, POINTL ptlSrc,
                           const D3DSurfaceRecord& dst, const RECTL& rclDst) {
    SurfaceCopyHook(PixelsOf(src), ptlSrc, *dst.pDdSurface, rclDst);
}

// The origin of a palettized texture is that of its 16-bit copy.
ULONG SourceOrigin(const D3DSurfaceRecord& src) {
    return src.pPaletteCopy ? src.pDdSurface->ulChipAddrTagged : src.adwLevelAddr[0];
}

void DmaTextureLoad(D3DContext& ctx, const D3DSurfaceRecord& src, POINTL ptlSrc, const D3DSurfaceRecord& dst,
                    const RECTL& rclDst) {
    if (dst.dwPitchTexels % kCopyPitchStep != 0 || dst.dwBytesPerPixel == 0)
        return CpuCopyToVideo(ctx, src, ptlSrc, dst, rclDst);

    const CopyWalk walk = PlanWalk(src.dwPitchTexels, RectAt(ptlSrc, SizeOf(rclDst)), TopLeft(rclDst),
                                   src.dwChipAddress == dst.dwChipAddress);
    const ULONG ulFence = AdvanceFence(*ctx.pPDev);
    StampSurface(*src.pDdSurface, ulFence);
    StampSurface(*dst.pDdSurface, ulFence);

    StreamWriter stream{*ctx.pCmdStream};
    PacketCursor out = ReservePacketsAmply(stream, 5);
    out.Packet<Reg::PixelFormat, Reg::PlaneMask, Reg::TargetOrigin, Reg::SourceOrigin>(
        EnginePixelFormat(dst), kAllPlanes, dst.dwTargetAddr, SourceOrigin(src));
    out.Packet<Reg::TargetPitch, Reg::SourceStart, Reg::SourceEnd, Reg::SourcePitch>(
        dst.dwPitchTexels, walk.lStart, walk.lStart + walk.lExtent, walk.lLineStep);
    out.Packet<Reg::XBounds, Reg::Length, Reg::Y, Reg::Direction>(InclusiveXWord(rclDst), Height(rclDst),
                                                                  walk.FirstRow(rclDst), walk.flDirection);
    out.Packet<Reg::TargetPixelOrigin, Start(Reg::DrawControl), Reg::Pad, Reg::Fence>(0, kCopyControl,
                                                                                      ulFence);
    out.Packet<Reg::SourceOrigin, Reg::TargetOrigin>(0, 0);
    stream.Submit();
    ctx.hw.dwHwDirty |= HWDIRTY_REGISTERS;
}

// By the source's memory and then the destination's: system, video, AGP. The head enabled last decides.
constexpr ULONG kMemoryKinds = 3;
UploadRoutine UploadTable[kMemoryKinds][kMemoryKinds] = {
    {CpuCopyToVideo, CpuCopyToVideo, CpuCopyToVideo},
    {CpuCopyToVideo, DmaTextureLoad, DmaTextureLoad},
    {CpuCopyToVideo, DmaTextureLoad, DmaTextureLoad},
};

constexpr ULONG IndexOf(MemoryKind kind) {
    return static_cast<ULONG>(kind) - static_cast<ULONG>(MemoryKind::System);
}

}  // namespace

void UploadRect(D3DContext& ctx, const D3DSurfaceRecord& src, POINTL ptlSrc, const D3DSurfaceRecord& dst,
                const RECTL& rclDst) {
    const ULONG iFrom = IndexOf(src.dwMemoryKind);
    const ULONG iTo = IndexOf(dst.dwMemoryKind);
    if (iFrom < kMemoryKinds && iTo < kMemoryKinds) UploadTable[iFrom][iTo](ctx, src, ptlSrc, dst, rclDst);
}

void InitTextureUploadTable(const PDEV& pdev) {
    UploadRoutine* const pfnFromSystem = UploadTable[IndexOf(MemoryKind::System)];
    pfnFromSystem[IndexOf(MemoryKind::Local)] = pfnFromSystem[IndexOf(MemoryKind::Agp)] =
        pdev.d3d.pBlock->settings.bMmx ? UploadRectViaCopyHook : CpuCopyToVideo;
}

void SelectSurfaceCopyRoutine(const PDEV& pdev) {
    SurfaceCopyHook = pdev.d3d.pBlock->settings.bMmx ? CpuCopyRectWaitIdle : CopySurfaceFromSystem;
}
