/*
 * Keeps a clip as disjoint rectangles in bands, and gives them out as the visible pieces of an
 * area or as the driver's enumeration. Overlapping input is first cut into bands at each top and
 * bottom edge. SetBands then stores the rectangles and derives the bounds and complexity codes
 * from them, so these stay in step. An enumeration works on a list of its own: StartEnumeration
 * fills it and Enumerate drains it.
 */
#include "sim/engine/clip.h"

#include <algorithm>
#include <climits>
#include <set>
#include <utility>

#include "sim/engine/geometry.h"

namespace sim {
namespace {

// `rects` is sorted by left edge.
std::vector<RECTL> BandOf(const std::vector<RECTL>& rects, LONG top, LONG bottom) {
    std::vector<RECTL> band;
    for (const RECTL& rect : rects) {
        // The caller cuts at each top and bottom edge, so a rectangle either spans the whole band
        // or lies outside it.
        if (rect.top > top || rect.bottom < bottom) continue;
        // Rectangles that only touch are joined too: 0 to 10 and 10 to 20 become 0 to 20.
        if (!band.empty() && rect.left <= band.back().right) {
            band.back().right = std::max(band.back().right, rect.right);
        } else {
            band.push_back({rect.left, top, rect.right, bottom});
        }
    }
    return band;
}

bool Continues(const RECTL& above, const RECTL& below) {
    return above.bottom == below.top && above.left == below.left && above.right == below.right;
}

// {0, 0, 10, 10} and {5, 5, 15, 15} have the edges 0, 5, 10 and 15, which gives {0, 0, 10, 5}, {0,
// 5, 15, 10} and {5, 10, 15, 15}.
std::vector<RECTL> CutIntoBands(std::vector<RECTL> rects) {
    std::erase_if(rects, IsEmpty);
    std::ranges::sort(rects, {}, &RECTL::left);
    std::set<LONG> edges;
    for (const RECTL& rect : rects) edges.insert({rect.top, rect.bottom});

    std::vector<RECTL> bands;
    std::size_t lastBand = 0;
    LONG top = edges.empty() ? 0 : edges.extract(edges.begin()).value();
    for (const LONG bottom : edges) {
        const std::vector<RECTL> band = BandOf(rects, std::exchange(top, bottom), bottom);
        const std::span above = std::span{bands}.subspan(lastBand);
        // A band with the same columns as the one right above it lengthens that one. An empty band
        // moves lastBand to the end, so nothing is joined across a gap.
        if (std::ranges::equal(above, band, Continues)) {
            for (RECTL& rect : above) rect.bottom = bottom;
        } else {
            lastBand = bands.size();
            bands.insert(bands.end(), band.begin(), band.end());
        }
    }
    return bands;
}

}  // namespace

Clip Clip::Trivial(const RECTL& bounds) {
    Clip clip{bounds};
    clip.iDComplexity = DC_TRIVIAL;
    return clip;
}

Clip::Clip(const RECTL& rect) : CLIPOBJ{} {
    SetBands({rect});
}

Clip Clip::Union(const std::vector<RECTL>& rects) {
    Clip clip{RECTL{}};
    clip.SetBands(CutIntoBands(rects));
    return clip;
}

Clip Clip::Within(const RECTL& rect) const {
    Clip clip{RECTL{}};
    clip.SetBands(VisiblePieces(this, rect));
    return clip;
}

Clip Clip::Without(const RECTL& hole) const {
    // The sides above and below take the full width and the other two just the hole's height, so
    // the four never overlap. Union drops the empty intersections.
    const RECTL around[] = {{INT_MIN, INT_MIN, INT_MAX, hole.top},
                            {INT_MIN, hole.bottom, INT_MAX, INT_MAX},
                            {INT_MIN, hole.top, hole.left, hole.bottom},
                            {hole.right, hole.top, INT_MAX, hole.bottom}};
    std::vector<RECTL> rest;
    for (const RECTL& rect : Rects()) {
        for (const RECTL& side : around) rest.push_back(Intersection(rect, side));
    }
    return Union(rest);
}

// The driver sets the bounds of the clips that it creates, so those come from the record.
std::vector<RECTL> Clip::Rects() const {
    if (iDComplexity == DC_COMPLEX) return bands_;
    if (IsEmpty(rclBounds)) return {};
    return {rclBounds};
}

int Clip::StartEnumeration(ULONG direction) {
    if (direction > CD_ANY) Fault("%u is no direction of enumeration", direction);
    const int down = direction & CD_UPWARDS ? -1 : 1;
    const int right = direction & CD_LEFTWARDS ? -1 : 1;
    pending_ = Rects();
    // Negating a coordinate reverses its order. CD_ANY sets neither direction bit and so gives top
    // to bottom, left to right.
    std::ranges::sort(*pending_, {}, [&](const RECTL& rect) {
        return std::pair{down * rect.top, right * rect.left};
    });
    return pending_->size();
}

bool Clip::Enumerate(ULONG& count, std::span<RECTL> buffer) {
    if (!pending_) Fault("a clip was enumerated without a start, or beyond its end");
    count = std::min(buffer.size(), pending_->size());
    std::copy_n(pending_->begin(), count, buffer.begin());
    pending_->erase(pending_->begin(), pending_->begin() + count);
    // The list goes away with its last rectangle. Five rectangles and a buffer of two give counts
    // of 2, 2 and 1, and the third call returns false.
    if (pending_->empty()) pending_.reset();
    return pending_.has_value();
}

void Clip::SetBands(std::vector<RECTL> rects) {
    constexpr std::size_t kFewRects = 4;
    bands_ = std::move(rects);
    rclBounds = {};
    for (const RECTL& rect : bands_) rclBounds = Hull(rclBounds, rect);
    // No rectangles at all count as DC_RECT with empty bounds, for which Rects() returns nothing.
    iDComplexity = bands_.size() > 1 ? DC_COMPLEX : DC_RECT;
    iFComplexity = bands_.size() > kFewRects ? FC_COMPLEX : bands_.size() > 1 ? FC_RECT4 : FC_RECT;
}

std::vector<RECTL> VisiblePieces(const CLIPOBJ* clip, const RECTL& area) {
    const bool cuts = clip && clip->iDComplexity != DC_TRIVIAL;
    std::vector<RECTL> pieces = cuts ? Clip::Of(clip).Rects() : std::vector{area};
    for (RECTL& piece : pieces) piece = Intersection(piece, area);
    std::erase_if(pieces, IsEmpty);
    return pieces;
}

}  // namespace sim
