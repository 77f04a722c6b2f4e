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

// Calls load(ChannelWriter&, const LoadBand&) with each band of the rectangle, lines of `cLineDwords`
// dwords each and `cLead` pixels of lead. `cjLineBudget` makes the bands shorter than they need be.
void ForEachLoadBand(PDEV& pdev, const RECTL& rclLoaded, LONG cLead, LONG cLineDwords, ULONG cjLineBudget,
                     auto&& load) {
    DmaChannel& channel = *pdev.pAdapterShared->pChannel;
    ChannelWriter out{channel};
    const ULONG cjLine = cLineDwords * sizeof(ULONG);
    ForEachBand(rclLoaded, channel.cjBandLimit, std::max(cjLine, cjLineBudget), [&](const RECTL& rcl) {
        load(out, LoadBand{rcl, cLead, Height(rcl) * cLineDwords});
    });
}

// The rectangle is not empty. What the lines have in excess of its width is their lead. Each band begins
// with start(ChannelWriter&, const LoadBand&); the budget is as above.
void LoadInBands(PDEV& pdev, const RECTL& rclDst, SourceLines lines, auto&& start, ULONG cjLineBudget = 0) {
    const LONG cLead = lines.cPixels - Width(rclDst);
    const RECTL rclLoaded{rclDst.left - cLead, rclDst.top, rclDst.right, rclDst.bottom};
    const LONG cLineDwords = DwordsFor(BytesPerLine(lines));
    ForEachLoadBand(
        pdev, rclLoaded, cLead, cLineDwords, cjLineBudget, [&](ChannelWriter& out, const LoadBand& band) {
            start(out, band);
            TakeLines(lines, Height(band.rcl), reinterpret_cast<BYTE*>(out.CallSecondary(band.cDwords)),
                      cLineDwords * sizeof(ULONG));
        });
}
