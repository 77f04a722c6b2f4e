// A clip region: rectangles in bands from top to bottom, and from left to right within a band.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "platform/gdi.h"
#include "sim/engine/live.h"

namespace sim {

class Clip : public CLIPOBJ, public Live<Clip> {
public:
    static constexpr char kName[] = "clip";

    // DC_TRIVIAL: it cuts nothing, whatever its bounds.
    static Clip Trivial(const RECTL& bounds = {});

    // DC_RECT.
    explicit Clip(const RECTL& rect);

    // The union of rectangles, which may overlap: DC_COMPLEX unless that is a single rectangle.
    static Clip Union(const std::vector<RECTL>& rects);

    Clip Within(const RECTL& rect) const;
    Clip Without(const RECTL& hole) const;

    std::vector<RECTL> Rects() const;

    // The enumeration that the driver sees. Start returns the number of rectangles.
    int StartEnumeration(ULONG direction);
    bool Enumerate(ULONG& count, std::span<RECTL> buffer);

private:
    void SetBands(std::vector<RECTL> rects);

    std::vector<RECTL> bands_;
    std::optional<std::vector<RECTL>> pending_;
};

// The pieces of an area that a clip, which may be null, lets through.
std::vector<RECTL> VisiblePieces(const CLIPOBJ* clip, const RECTL& area);

}  // namespace sim
