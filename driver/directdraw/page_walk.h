// Lines that the chip writes into locked pages of system memory, which lie anywhere on the bus.
#pragma once

#include <algorithm>
#include <span>

#include "chip/draw_control.h"
#include "platform/integers.h"

// The part of a line that lies in one page.
struct PagePiece {
    ULONG ulOrigin;  // the page, for Reg::TargetOrigin
    LONG cjInPage;   // where the piece starts there
    LONG cjInLine;   // and in the line
    LONG cj;
};

// The line starts `cjOffset` bytes into the pages. What lies beyond the last of them is left out.
void ForEachPagePiece(std::span<const ULONG> pages, ULONGLONG cjOffset, LONG cjLine, auto&& visit) {
    constexpr ULONG kEntryAttributes = 0x7;

    ULONGLONG iPage = cjOffset / kPageSize;
    LONG cjInPage = cjOffset % kPageSize;
    for (LONG cjDone = 0; cjDone < cjLine && iPage < pages.size(); ++iPage, cjInPage = 0) {
        const LONG cj = std::min<LONG>(cjLine - cjDone, kPageSize - cjInPage);
        visit(PagePiece{(pages[iPage] & ~kEntryAttributes) | origin::kBusMemory, cjInPage, cjDone, cj});
        cjDone += cj;
    }
}
