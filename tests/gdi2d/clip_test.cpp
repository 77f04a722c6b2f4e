#include "gdi2d/clip.h"

#include "sim/engine/clip.h"
#include "tests/support/drawing_rig.h"

namespace {

// Far more rectangles than one batch holds.
sim::Clip Grille() {
    std::vector<RECTL> rects;
    for (LONG y = 0; y < 60; y += 5) {
        for (LONG x = 0; x < 60; x += 5) rects.push_back({x, y, x + 4, y + 4});
    }
    return sim::Clip::Union(rects);
}

// Copying piece by piece within one bitmap comes out right only in the right order, with the right sources.
TEST(ForEachClipRect, OrdersThePiecesOfAnOverlappingCopy) {
    Rig rig;
    Random random{8};
    constexpr RECTL kRect = {12, 11, 53, 52};
    const sim::Bitmap original = RandomBitmap(random, {64, 64}, BMF_8BPP);

    for (sim::Clip clip :
         {Grille(), sim::Clip{{20, 0, 64, 30}}, sim::Clip{{53, 0, 64, 64}}, sim::Clip::Trivial()}) {
        for (const POINTL from : {POINTL{5, 11}, {19, 11}, {5, 4}, {19, 4}, {5, 18}, {19, 18}}) {
            // NOLINTNEXTLINE(performance-unnecessary-value-param): a copy, for the target may be the source
            const auto copy = [](sim::Bitmap& target, const sim::Bitmap source, const RECTL& rect,
                                 POINTL at) {
                EXPECT_FALSE(IsRectEmpty(rect));
                for (int y = 0; y < Height(rect); ++y) {
                    for (int x = 0; x < Width(rect); ++x) {
                        target.Set(rect.left + x, rect.top + y, source.Get(at.x + x, at.y + y));
                    }
                }
            };
            sim::Bitmap expected = original, actual = original;
            for (const RECTL& piece : sim::VisiblePieces(&clip, kRect)) {
                copy(expected, original, piece,
                     {piece.left + from.x - kRect.left, piece.top + from.y - kRect.top});
            }
            ForEachClipRect(
                &clip, kRect, from, [&](const RECTL& piece, POINTL at) { copy(actual, actual, piece, at); },
                CopyDirection(kRect, from));
            EXPECT_TRUE(actual == expected) << from.x << ", " << from.y;
        }
    }
}

}  // namespace
