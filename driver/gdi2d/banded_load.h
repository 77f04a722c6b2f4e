// Feeds an image to the chip through the channel, in bands of whole lines that each fit a command buffer.
// The caller has set the destination, the clip and the control word of an image load, and kicks afterwards.
#pragma once

#include "core/align.h"
#include "core/channel_writer.h"
#include "core/rect.h"
#include "gdi2d/source_lines.h"

// Calls draw(const RECTL&) with each band of the rectangle, from the top: as many lines of `cjLine` bytes as
// `cjMost` bytes hold, and at least one.
void ForEachBand(const RECTL& rcl, ULONG cjMost, ULONG cjLine, auto&& draw) {
    const LONG cBandLines = std::max<ULONG>(cjMost / cjLine, 1);
    for (RECTL rclBand = rcl; rclBand.top < rcl.bottom; rclBand.top = rclBand.bottom) {
        rclBand.bottom = rclBand.top + std::min(cBandLines, rcl.bottom - rclBand.top);
        draw(rclBand);
    }
}

struct LoadBand {
    RECTL rcl;     // as the chip draws it, the lead included
    LONG cLead;    // pixels at the left that the left limit must hide
    LONG cDwords;  // of data
};

// Starts the load of a band with a single packet, which does nothing about a lead.
inline void StartBand(ChannelWriter& out, const LoadBand& band) {
    out.ReserveLoadStart(band.cDwords)
        .Packet<Reg::XBounds, Reg::YAndHeight, Reg::SourceStart, Start(Reg::SourceEnd)>(
            InclusiveXWord(band.rcl), YWord(band.rcl), 0, Width(band.rcl) - 1);
}

// The rectangle is not empty. What the lines have in excess of its width is their lead. Each band begins
// with start(ChannelWriter&, const LoadBand&). `cjLineBudget` makes the bands shorter than they need be.
void LoadInBands(PDEV& pdev, const RECTL& rclDst, SourceLines lines, auto&& start, ULONG cjLineBudget = 0) {
    const LONG cLead = lines.cPixels - Width(rclDst);
    const RECTL rclLoaded{rclDst.left - cLead, rclDst.top, rclDst.right, rclDst.bottom};
    const LONG cLineDwords = DwordsFor(BytesPerLine(lines));
    const ULONG cjLine = cLineDwords * sizeof(ULONG);

    DmaChannel& channel = *pdev.pAdapterShared->pChannel;
    ChannelWriter out{channel};
    ForEachBand(rclLoaded, channel.cjBandLimit, std::max(cjLine, cjLineBudget), [&](const RECTL& rcl) {
        const LoadBand band{rcl, cLead, Height(rcl) * cLineDwords};
        start(out, band);
        TakeLines(lines, Height(rcl), reinterpret_cast<BYTE*>(out.CallSecondary(band.cDwords)), cjLine);
    });
}

// One bit a pixel and each line padded to a byte, as a glyph is. An empty rectangle loads nothing.
inline void LoadPackedBits(PDEV& pdev, const RECTL& rcl, const BYTE* pjBits) {
    if (IsRectEmpty(rcl)) return;
    SourceLines lines{
        .pjLine = pjBits, .lDelta = 0, .x = 0, .cPixels = static_cast<ULONG>(Width(rcl)), .cBitsPerPixel = 1};
    lines.lDelta = BytesPerLine(lines);
    LoadInBands(pdev, rcl, lines, StartBand);
}
