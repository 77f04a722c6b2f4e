// A DirectDraw game in miniature: balloons drift over a lake, triple-buffered, on each head. The landscape is
// a small picture that the chip stretches, and the balloons are sprites with a colour key.
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "sim/engine/geometry.h"
#include "sim/runtime/direct_draw.h"
#include "sim/scenes/scene.h"

namespace sim {
namespace {

constexpr int kBuffers = 3;
constexpr int kFrames = 8;

constexpr SIZEL kLandscapeSize{256, 192};
constexpr int kShore = 144;
constexpr POINTL kSun{170, 100};

constexpr SIZEL kBalloonSize{96, 144};
constexpr Rgb kClear = 0xFF00FF;

constexpr int kWhole = 256;

// Blends each channel by a share in 256ths: 0 gives `from`, 256 gives `to`, and 64 on the way from
// 0 to 200 gives 50. The clamp is part of the contract, as callers pass shares far below 0 and
// above 256.
Rgb Between(Rgb from, Rgb to, int share) {
    share = std::clamp(share, 0, kWhole);
    const auto mix = [&](auto channel) {
        return (channel(from) * (kWhole - share) + channel(to) * share) / kWhole;
    };
    return mix(Red) << 16 | mix(Green) << 8 | mix(Blue);
}

Bitmap Paint(SIZEL size, const std::function<Rgb(int x, int y)>& colorAt) {
    Bitmap bitmap{size, BMF_32BPP};
    for (int y = 0; y < size.cy; ++y) {
        for (int x = 0; x < size.cx; ++x) bitmap.Set(x, y, colorAt(x, y));
    }
    return bitmap;
}

// A zigzag between 0 and half the period.
int Zigzag(int x, int period) {
    // Holds for x of 0 and above, which is what the callers pass. With a period of 8, x = 0 gives
    // 4, x = 4 gives 0 and x = 7 gives 3.
    return std::abs(x % period - period / 2);
}

// Rounds down, so 1368 gives 36 because 37 * 37 is 1369; zero and below give 0.
int SquareRoot(int square) {
    int root = 0;
    while ((root + 1) * (root + 1) <= square) ++root;
    return root;
}

Rgb SkyAt(int x, int y) {
    constexpr Rgb kZenith = 0x1C2C6C, kRose = 0xC8648C, kAmber = 0xFFC070, kSunlight = 0xFFF6D8;
    constexpr int kRoseLine = 72, kSunArea = 150, kGlow = 50000;
    // Rose is reached at row 72 and amber at row 120, 20 rows below the sun's centre; further down
    // the clamp in Between holds the amber.
    const Rgb sky = y < kRoseLine
                        ? Between(kZenith, kRose, y * kWhole / kRoseLine)
                        : Between(kRose, kAmber, (y - kRoseLine) * kWhole / (kSun.y + 20 - kRoseLine));
    const int distanceSquared = (x - kSun.x) * (x - kSun.x) + (y - kSun.y) * (y - kSun.y);
    // The glow falls off with the squared distance. Within the sun's disc the divisor is 50000 /
    // 256 = 195, which gives the full share of 256 and also keeps the division from meeting zero;
    // at a squared distance of 1150 the share is down to 41.
    return Between(sky, kSunlight, kGlow / (std::max(distanceSquared - kSunArea, 0) + kGlow / kWhole));
}

Rgb LandAt(int x, int y) {
    struct Ridge {
        int base, period, phase;
        Rgb color;
    };
    // From the farthest ridge to the nearest: each is laid over those before it, so the order
    // matters.
    constexpr Ridge kRidges[] = {{124, 150, 60, 0x8C5484}, {138, 110, 20, 0x583C70}, {146, 70, 45, 0x2C2448}};

    Rgb color = SkyAt(x, y);
    for (const Ridge& ridge : kRidges) {
        const int along = x + ridge.phase;
        // The crest's height in 256ths of a pixel. Both zigzags are subtracted because y grows
        // downwards: the wide one raises the first ridge by up to 32 pixels, the narrow one
        // roughens it by up to 3.5.
        const int crest = ridge.base * kWhole - Zigzag(along, ridge.period) * 110 - Zigzag(along, 26) * 70;
        // The distance below the crest serves as the share, which smooths the edge: above the
        // crest it clamps to 0 and keeps what lies behind, half a pixel below it is 128, and from
        // a whole pixel on the ridge covers fully.
        color = Between(color, ridge.color, y * kWhole - crest);
    }
    return color;
}

// The lake mirrors the land, foreshortened and rippled.
Rgb LandscapeAt(int x, int y) {
    constexpr Rgb kWater = 0x142850;
    if (y < kShore) return LandAt(x, y);
    const int depth = y - kShore;
    // Each row down the lake looks 1.5 rows further up the land, so the last row, depth 47,
    // mirrors row 74. The zigzag shifts rows by 0 to 4 pixels, and the share of water grows from
    // 70 at the shore to 164.
    return Between(LandAt(x + Zigzag(depth * 3, 8), kShore - depth * 3 / 2), kWater, 70 + depth * 2);
}

struct Stripes {
    Rgb even, odd;
};

// A ball that runs out into a cone, two ropes and a basket.
Rgb BalloonAt(int x, int y, Stripes stripes) {
    constexpr int kRadius = 47, kWaist = 76, kNeck = 116, kBasket = 129, kNeckWidth = 9;
    constexpr Rgb kWicker = 0x7C5028, kRope = 0x30241C, kShadow = 0x201838;
    const int across = x - kBalloonSize.cx / 2;
    if (y >= kBasket) return std::abs(across) <= kNeckWidth ? Between(kWicker, kRope, y % 3 * 50) : kClear;
    // Each rope is three pixels wide, at 7 to 9 pixels from the middle on either side.
    if (y >= kNeck) return std::abs(std::abs(across) - kNeckWidth + 1) <= 1 ? kRope : kClear;

    const int down = std::min(y, kWaist) - kRadius;
    const int round = SquareRoot(kRadius * kRadius - down * down);
    // Down to the waist this is the ball's own half width. Below it `round` stays at 36 and the
    // cone narrows evenly to 9 at the neck: row 96 gives 36 - 27 * 20 / 40 = 23.
    const int half = round - (round - kNeckWidth) * std::max(y - kWaist, 0) / (kNeck - kWaist);
    if (std::abs(across) >= half) return kClear;

    // NOLINTNEXTLINE(clang-analyzer-core.DivideZero): the test above leaves `half` positive
    const int side = across * kWhole / half;  // the sun is on the right
    // The cubic term makes the stripes narrower towards the rim, as on a round body. Adding 512
    // keeps the sum positive, since division rounds towards zero and would otherwise merge the two
    // stripes around it.
    const int gore = (side + side * side / kWhole * side / kWhole / 2 + 2 * kWhole) / 85;
    // The shadow deepens to the left and downwards: side -250 in row 90 gives 30 + 100 + 30 = 160,
    // while side 200 in row 30 gives -40, which clamps to no shadow.
    return Between(gore % 2 ? stripes.odd : stripes.even, kShadow, 30 - side * 2 / 5 + y / 3);
}

// In thousandths of the screen; the nearer balloons come later.
struct Flight {
    int stripes;
    POINTL start;
    POINTL drift;  // each frame
    int height;
};

constexpr Stripes kStripes[] = {{0xF03C30, 0xFFE8C0}, {0x28A8C8, 0xFFD840}, {0x58C060, 0xF8F8F0}};
constexpr Flight kFlights[] = {
    {1, {790, 400}, {2, -1}, 70},  {0, {480, 440}, {3, -2}, 90},  {2, {40, 400}, {4, -3}, 120},
    {0, {790, 150}, {5, -6}, 180}, {2, {470, 130}, {6, -8}, 230}, {1, {290, 330}, {7, -4}, 300},
    {0, {40, 140}, {9, -10}, 420},
};

RECTL PlaceOf(const Flight& flight, int frame, SIZEL screen) {
    constexpr int kThousand = 1000;
    // The height is a share of the screen's height and the width follows from the sprite's
    // proportions, so no balloon is distorted: 420 on a 640 x 480 screen gives 201 high and 134
    // wide.
    const int height = flight.height * screen.cy / kThousand;
    return Rectangle({(flight.start.x + frame * flight.drift.x) * screen.cx / kThousand,
                      (flight.start.y + frame * flight.drift.y) * screen.cy / kThousand},
                     {height * kBalloonSize.cx / kBalloonSize.cy, height});
}

// The sprites lie one below the other.
RECTL SpriteOf(int stripes) {
    return Rectangle({0, stripes * kBalloonSize.cy}, kBalloonSize);
}

Bitmap PaintSprites() {
    return Paint({kBalloonSize.cx, std::ssize(kStripes) * kBalloonSize.cy}, [](int x, int y) {
        // The quotient picks the balloon and the remainder the row within it, matching the places
        // that SpriteOf hands out.
        return BalloonAt(x, y % kBalloonSize.cy, kStripes[y / kBalloonSize.cy]);
    });
}

class Game {
public:
    // Loads the pictures once, so that a frame needs nothing but blits between surfaces. The small
    // landscape is a local, as only its stretched copy is used afterwards.
    Game(Display& display, const Bitmap& landscape, const Bitmap& sprites)
        : directDraw_{display},
          screen_{directDraw_.CreatePrimary(kBuffers)},
          background_{directDraw_.Create({})},
          sprites_{directDraw_.Create({.size = sprites.sizlBitmap})} {
        const SurfaceChain small = directDraw_.Create({.size = landscape.sizlBitmap});
        Expect(screen_ && background_ && sprites_ && small, "create the surfaces");
        small->Write(landscape);
        sprites_->Write(sprites);
        Expect(background_->Blt(*small) == kDone, "stretch the landscape");
    }

    void ShowFrame(int frame) {
        DdSurface& back = screen_.Back();
        // The copy wipes the balloons that an earlier frame left in this buffer, so it has to come
        // first.
        Expect(back.Blt(*background_) == kDone, "copy the background");
        for (const Flight& flight : kFlights) {
            const BltOptions options{PlaceOf(flight, frame, back.Size()), SpriteOf(flight.stripes), kClear};
            Expect(back.Blt(*sprites_, options) == kDone, "draw a balloon");
        }
        Expect(screen_.Flip() == kDone, "flip");
    }

    // A lock on the front buffer is granted when it is on the screen.
    void Finish() { Expect(static_cast<bool>(screen_->Lock()), "finish the last flip"); }

private:
    // Declared before the surfaces because they are created from it; members are destroyed in
    // reverse, so it also outlives them.
    DirectDraw directDraw_;
    SurfaceChain screen_;
    SurfaceChain background_;
    SurfaceChain sprites_;
};

}  // namespace

Monitors PlayFlip(Machine& machine, Driver& driver) {
    Display first{machine.engine, driver, machine.miniport.Handle(0)};
    Display second{machine.engine, driver, machine.miniport.Handle(1)};
    Expect(first.Enable({.width = 640, .height = 480, .bitsPerPixel = 32, .refresh = 75}), "enable head 0");
    Expect(second.Enable({.width = 400, .height = 300, .bitsPerPixel = 32, .refresh = 60}), "enable head 1");

    const Bitmap landscape = Paint(kLandscapeSize, LandscapeAt);
    const Bitmap sprites = PaintSprites();
    Game large{first, landscape, sprites};
    Game small{second, landscape, sprites};

    // The second head plays the flight backwards.
    for (int frame = 0; frame < kFrames; ++frame) {
        large.ShowFrame(frame);
        small.ShowFrame(kFrames - 1 - frame);
    }
    // The last flips have to be finished before the photograph, which should show frame 7 on the
    // first head and frame 0 on the second.
    large.Finish();
    small.Finish();
    return Photograph(machine);
}

}  // namespace sim
