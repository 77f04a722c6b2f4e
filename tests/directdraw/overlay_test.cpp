// The overlay: what the monitor shows of a scaled source, and how the scaler gets there.
#include "directdraw/overlay.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "chip/packet.h"
#include "core/status_records.h"
#include "directdraw/bes_window.h"
#include "directdraw/four_cc.h"
#include "directdraw/prescaler.h"
#include "display_config/panning.h"
#include "sim/engine/drawing.h"
#include "tests/support/directdraw_rig.h"
#include "tests/support/pictures.h"
#include "tests/support/random.h"

namespace {

using namespace sim;
using namespace sim::format;

// Its three channels differ from one another and from those of the key colour, so a pixel with
// channels exchanged does not pass for desktop.
constexpr Rgb kDesktop = 0x203040;

// The scaler alone, without halving by the drawing engine first.
const auto kWithoutPrescaler = WithOption(u"Prescaling", 0);
constexpr Rgb kKey = 0xFF00FF;  // of a 32-bit desktop

// A new value needs a case in `FormatOf`, `ColorOfSample` and `PaintSource`. Without one, the
// first takes it for 32-bit RGB, the second for YUV, and the third stores nothing.
enum class Source { Yuy2, Uyvy, Yv12, Rgb15, Rgb16, Rgb32 };

DDPIXELFORMAT FormatOf(Source source) {
    switch (source) {
        case Source::Yuy2: return FourCC(four_cc::kYuy2);
        case Source::Uyvy: return FourCC(four_cc::kUyvy);
        case Source::Yv12: return FourCC(four_cc::kYv12);
        case Source::Rgb15: return kRgb555;
        case Source::Rgb16: return kRgb565;
        default: return kXrgb8888;
    }
}

// Every texel tells where it is: luma and the colours change from one to the next.
int LumaAt(int x, int y) {
    return 16 + (x * 7 + y * 31) % 220;
}
int UAt(int x, int y, Source source) {
    // `x / 2` gives both pixels of a pair the same value, as they share one chroma sample. In Yv12
    // two lines share it as well, so `y` must stay out: `PaintSource` writes such a sample once
    // from each line, and the later line would win. The result lies within 40 to 219.
    return source == Source::Yv12 ? 40 + x / 2 * 23 % 180 : 40 + (x / 2 * 23 + y * 3) % 180;
}
int VAt(int x, int y, Source source) {
    // The remainder is taken before the subtraction, so the result lies within 51 to 200. Line and
    // column count as they do in `UAt`.
    return source == Source::Yv12 ? 200 - x / 2 * 11 % 150 : 200 - (x / 2 * 11 + y * 5) % 150;
}
Rgb RgbAt(int x, int y) {
    return (x * 9 % 256) << 16 | (y * 13 % 256) << 8 | (x + y) * 5 % 256;
}

// Rounds to the nearest level before the value is packed. The bounds matter because the YUV sums
// leave the range of a byte at both ends, and a negative one converted to unsigned would spill
// into the neighbouring channels.
std::uint32_t Clamp(double level) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(level, 0.0, 255.0)));
}

// What a texel looks like on the monitor, with the chroma of column `chromaX`.
Rgb ColorOfSample(Source source, int x, int chromaX, int y) {
    switch (source) {
        case Source::Rgb15: {
            const Rgb c = RgbAt(x, y);
            // Five bits are kept and their top three repeated below them, so that full intensity
            // stays 0xFF. 100 becomes 96 | 3 = 99, which is what a 5-bit channel can give back of
            // it.
            const auto Widen5 = [](std::uint32_t v) { return (v >> 3) << 3 | v >> 5; };
            return Widen5(c >> 16 & 0xFF) << 16 | Widen5(c >> 8 & 0xFF) << 8 | Widen5(c & 0xFF);
        }
        case Source::Rgb16: {
            const Rgb c = RgbAt(x, y);
            const auto Widen5 = [](std::uint32_t v) { return (v >> 3) << 3 | v >> 5; };
            // Green has one bit more in 5-6-5: 100 becomes 100 | 1 = 101, where `Widen5` would
            // give 99.
            const auto Widen6 = [](std::uint32_t v) { return (v >> 2) << 2 | v >> 6; };
            return Widen5(c >> 16 & 0xFF) << 16 | Widen6(c >> 8 & 0xFF) << 8 | Widen5(c & 0xFF);
        }
        case Source::Rgb32: return RgbAt(x, y);
        default: {
            // Video-range YUV: luma 16 is black and chroma 128 is neutral. Texel (0, 0) of a
            // packed source has luma 16, U 40 and V 200, so l = 0, u = -88 and v = 72. Red becomes
            // 115, while green at about -24 and blue at about -178 are both clamped to 0.
            const double l = 1.164 * (LumaAt(x, y) - 16);
            const double u = UAt(chromaX, y, source) - 128, v = VAt(chromaX, y, source) - 128;
            return Clamp(l + 1.596 * v) << 16 | Clamp(l - 0.391 * u - 0.813 * v) << 8 | Clamp(l + 2.018 * u);
        }
    }
}

Rgb ColorOfTexel(Source source, int x, int y) {
    // The texel's own column serves as chroma column too; `UAt` and `VAt` halve it, so either
    // column of a pair gives the same chroma.
    return ColorOfSample(source, x, x, y);
}

// Stores the low byte first, whatever the alignment of `pj` or the byte order of the host.
void Store16(BYTE* pj, std::uint32_t value) {
    pj[0] = value & 0xFF;
    pj[1] = value >> 8 & 0xFF;
}

// Writes the pattern of `LumaAt`, `UAt`, `VAt` and `RgbAt` in the layout of `source`, which must
// be the format that the surface was created with. `ColorOfSample` computes the colours from the
// same functions, so a change of pattern goes there and not here. It returns void because
// ASSERT_TRUE needs that, and a failed lock ends only this function.
void PaintSource(DdSurface& surface, Source source) {
    const SurfaceLock lock = surface.Lock();
    ASSERT_TRUE(lock);
    const SIZEL size = surface.Size();
    const LONG pitch = surface.Pitch();
    for (int y = 0; y < size.cy; ++y) {
        BYTE* row = lock.Row(y);
        for (int x = 0; x < size.cx; ++x) {
            const Rgb c = RgbAt(x, y);
            switch (source) {
                case Source::Yuy2:
                case Source::Uyvy: {
                    // The first byte of the four that hold the pair. For x = 5 the pair starts at
                    // byte 8: YUY2 has its luma at 10 and the chroma at 9 and 11, UYVY has its
                    // luma at 11 and the chroma at 8 and 10. Both pixels of the pair store the
                    // same chroma bytes.
                    BYTE* pair = row + (x & ~1) * 2;
                    const bool chromaFirst = source == Source::Uyvy;
                    pair[(x & 1) * 2 + (chromaFirst ? 1 : 0)] = LumaAt(x, y);
                    pair[chromaFirst ? 0 : 1] = UAt(x, y, source);
                    pair[chromaFirst ? 2 : 3] = VAt(x, y, source);
                    break;
                }
                case Source::Yv12: {
                    row[x] = LumaAt(x, y);
                    // The V plane comes straight after the luma and the U plane after V, each with
                    // half the pitch and half the lines, hence a quarter of the luma's bytes.
                    // Exchanging the two would exchange red and blue errors rather than fail
                    // outright.
                    BYTE* v = lock.Bits() + pitch * size.cy;
                    BYTE* u = v + pitch * size.cy / 4;
                    const int chroma = y / 2 * (pitch / 2) + x / 2;
                    v[chroma] = VAt(x, y, source);
                    u[chroma] = UAt(x, y, source);
                    break;
                }
                case Source::Rgb15:
                    // The shifts take the top five bits of each 8-bit channel: red from bit 19,
                    // green from bit 11 and blue from bit 3.
                    Store16(row + x * 2, (c >> 19 & 0x1F) << 10 | (c >> 11 & 0x1F) << 5 | (c >> 3 & 0x1F));
                    break;
                case Source::Rgb16:
                    // Green is taken from bit 10 here, one lower than for 15 bits, because it
                    // keeps six bits; red moves up by one to make room.
                    Store16(row + x * 2, (c >> 19 & 0x1F) << 11 | (c >> 10 & 0x3F) << 5 | (c >> 3 & 0x1F));
                    break;
                case Source::Rgb32: std::memcpy(row + x * 4, &c, 4); break;
            }
        }
    }
}

// One row of the picture test. `from` is in texels of the source and may crop it; `to` may reach
// beyond the screen. With `keyed`, the left half of the monitor holds the key colour and only
// there may the overlay appear.
struct PictureCase {
    const char* name;
    Source source;
    SIZEL size;
    RECTL from;
    RECTL to;  // on the desktop; the monitor shows 320 x 240 of it
    bool keyed;
    // It also decides whether the test turns the prescaler on, and the factor that the driver
    // chose is checked against it.
    int prescale =
        1;  // the factor by which the drawing engine narrows the source first; 1 without the prescaler
    DWORD flags = 0;  // of the update, besides showing and keying
};

// Both flags have to be set. Bob alone shows each field from the whole surface, so a plain test
// for a bit in common would take it for woven.
bool IsWoven(const PictureCase& c) {
    return (c.flags & (DDOVER_BOB | DDOVER_INTERLEAVED)) == (DDOVER_BOB | DDOVER_INTERLEAVED);
}

// The source texel whose centre is nearest to that of a window pixel.
int IdealTexel(int at, LONG destStart, LONG destSize, LONG srcStart, LONG srcSize) {
    // Compares centres in integers, with both sides doubled to avoid the half. With 40 texels on
    // 120 pixels from 20 on, pixel 22 gives 5 * 40 / 240 = 0 and pixel 23 gives 7 * 40 / 240 = 1.
    // `at` must not lie before `destStart`, as the division truncates towards zero; the caller
    // asks for pixels inside the window only. A window that starts at -30 works: pixel 0 gives 61
    // * 40 / 240 = 10.
    return srcStart + static_cast<int>(((at - destStart) * 2 + 1) * srcSize / (2 * destSize));
}

// Each pixel of the window may show any texel next to the ideal one of the picture that the scaler reads: a
// prescaled texel stands for as many columns as the factor, and a woven source's lines for one field.
Picture ExpectedPicture(const PictureCase& c, const Picture& monitor) {
    // The monitor's picture is an input: where a permitted texel matches what is shown, that texel
    // becomes the expectation, and otherwise the ideal one stays, so that the comparison fails
    // against a meaningful colour. Outside the window or the key nothing is searched for, and the
    // desktop or the key is expected exactly as filled.
    Picture expected{monitor.width, monitor.height};
    const int columns = c.prescale;
    const int lines = IsWoven(c) ? 2 : 1;
    // The drawing engine narrows each of three planes apart, so a pixel's chroma is next to the ideal one in
    // the narrowed chroma plane, whose texels are twice as wide.
    const bool bChromaApart = columns > 1 && c.source == Source::Yv12;
    const RECTL& d = c.to;
    const RECTL& s = c.from;
    // The rectangle in units of what the scaler reads. For {40, 4, 200, 28} and a factor of 4 it
    // is columns 10 to 50 of the narrowed picture, with the lines unchanged; a woven source of 64
    // lines has 32 in each field.
    const RECTL read{s.left / columns, s.top / lines, s.right / columns, s.bottom / lines};
    for (int y = 0; y < monitor.height; ++y) {
        for (int x = 0; x < monitor.width; ++x) {
            // The half must agree with the test's fill of the key colour, which covers columns 0
            // to 159 of the 320.
            const bool inKey = !c.keyed || x < monitor.width / 2;
            const bool inWindow = x >= d.left && x < d.right && y >= d.top && y < d.bottom;
            Rgb& pixel = expected.At(x, y);
            pixel = c.keyed && x < monitor.width / 2 ? kKey : kDesktop;
            if (!inWindow || !inKey) continue;
            const int rx = IdealTexel(x, d.left, d.right - d.left, read.left, read.right - read.left);
            const int ry = IdealTexel(y, d.top, d.bottom - d.top, read.top, read.bottom - read.top);
            // The fallback when no neighbour matches. Multiplying leads back from the scaler's
            // units to source texels, which is what the pattern functions take.
            pixel = ColorOfTexel(c.source, rx * columns, ry * lines);
            // Covers the ideal narrowed texel and one to either side. With a factor of 4 and rx =
            // 12 these are source columns 44 to 55, clamped to the source rectangle; without the
            // prescaler they are just rx - 1 to rx + 1.
            const int firstX = std::max<int>((rx - 1) * columns, s.left);
            const int lastX = std::min<int>((rx + 2) * columns - 1, s.right - 1);
            const int chromaColumns = 2 * columns;
            // A chroma texel of the narrowed picture stands for twice as many source columns as a
            // luma texel. With a factor of 2 and rx = 20 the ideal one is 10, and its
            // neighbourhood is source columns 36 to 47. The clamp is to the whole surface, not to
            // the source rectangle, so chroma from just outside a crop is accepted.
            const int firstChroma = std::max(0, (rx / 2 - 1) * chromaColumns);
            const int lastChroma = std::min<int>((rx / 2 + 2) * chromaColumns - 1, c.size.cx - 1);
            // Neighbouring lines are counted in lines of the field; multiplying by `lines` below
            // leads to the even lines of a woven surface.
            for (int ty = std::max<int>(ry - 1, read.top); ty <= std::min<int>(ry + 1, read.bottom - 1);
                 ++ty) {
                for (int tx = firstX; tx <= lastX; ++tx) {
                    // Without separate chroma this runs once, with the luma's own column. With it,
                    // the step of two visits each chroma sample once, as a pair of columns shares
                    // one.
                    for (int cx = bChromaApart ? firstChroma : tx; cx <= (bChromaApart ? lastChroma : tx);
                         cx += 2) {
                        const Rgb candidate = ColorOfSample(c.source, tx, cx, ty * lines);
                        const Rgb shown = monitor.At(x, y);
                        const auto Near = [&](int shift) {
                            // The casts to int are needed: an unsigned difference below zero would
                            // wrap to a huge number. The margin of 2 leaves room for rounding in
                            // the conversion and is the one that the test hands to `SamePicture`.
                            return std::abs(static_cast<int>(candidate >> shift & 0xFF) -
                                            static_cast<int>(shown >> shift & 0xFF)) <= 2;
                        };
                        // The last match wins. It makes no difference which one does, since each
                        // that gets here is within 2 of the shown pixel in all three channels.
                        if (Near(0) && Near(8) && Near(16)) pixel = candidate;
                    }
                }
            }
        }
    }
    return expected;
}

class OverlayPicture : public testing::TestWithParam<PictureCase> {};

TEST_P(OverlayPicture, ShowsTheNearestTexels) {
    const PictureCase& c = GetParam();
    // The prescaler is on only in the cases that expect it, so that the others show what the
    // scaler does by itself even when shrinking.
    DirectDrawRig rig{{}, SmallMode(32), 0, c.prescale > 1 ? WithOption(u"Prescaling") : kWithoutPrescaler};
    rig.Pdev().pInfo->flFitted |= fitted::kEnhancedOverlay;
    SurfaceChain primary = rig.directDraw.CreatePrimary();
    ASSERT_EQ(primary->Fill(kDesktop), kDone);
    if (c.keyed) {
        // Comes after the desktop fill, which covers the whole primary and would wipe the key
        // colour out again. The key must be set on the primary, since it is the destination's
        // colour that lets the overlay through.
        ASSERT_EQ(primary->Fill(kKey, {.to = RECTL{0, 0, 160, 240}}), kDone);
        ASSERT_EQ(primary->SetColorKey(kKey, DDCKEY_DESTOVERLAY), kDone);
    }
    SurfaceChain overlay = rig.Create({DDSCAPS_OVERLAY, c.size, FormatOf(c.source)});
    ASSERT_TRUE(overlay) << overlay.Result();
    PaintSource(*overlay, c.source);

    const DWORD flags = DDOVER_SHOW | (c.keyed ? DDOVER_KEYDEST : 0) | c.flags;
    ASSERT_EQ(overlay->UpdateOverlay(*primary, c.from, c.to, flags), kDone);
    const PrescaleState& prescale = rig.Pdev().directDraw.prescale;
    // The factor counts only while the prescaler is active. An inactive one stands for 1, so a
    // case also fails when the source was narrowed though none was expected.
    EXPECT_EQ(IsPrescaleActive(prescale) ? prescale.dwPrescaleFactor : 1, ULONG(c.prescale));
    const Picture monitor = rig.Monitor();
    EXPECT_TRUE(SamePicture(ExpectedPicture(c, monitor), monitor, 2));
}

// The monitor shows (0, 0) to (320, 240) of the desktop.
const PictureCase kPictureCases[] = {
    {"Yuy2Enlarged", Source::Yuy2, {40, 30}, {0, 0, 40, 30}, {20, 16, 140, 106}, false},
    {"UyvyEnlarged", Source::Uyvy, {40, 30}, {0, 0, 40, 30}, {20, 16, 100, 76}, false},
    {"Yv12Enlarged", Source::Yv12, {48, 32}, {0, 0, 48, 32}, {30, 20, 174, 84}, false},
    {"Rgb15Enlarged", Source::Rgb15, {40, 30}, {0, 0, 40, 30}, {10, 10, 110, 85}, false},
    {"Rgb16Enlarged", Source::Rgb16, {40, 30}, {0, 0, 40, 30}, {10, 10, 90, 100}, false},
    {"Rgb32Enlarged", Source::Rgb32, {40, 30}, {0, 0, 40, 30}, {10, 10, 130, 70}, false},
    {"Yuy2Shrunk", Source::Yuy2, {128, 96}, {0, 0, 128, 96}, {40, 40, 110, 100}, false},
    {"Yv12Shrunk", Source::Yv12, {128, 96}, {0, 0, 128, 96}, {40, 40, 120, 100}, false},
    {"Rgb32Shrunk", Source::Rgb32, {128, 96}, {0, 0, 128, 96}, {40, 40, 115, 105}, false},
    {"Rgb16Cropped", Source::Rgb16, {64, 48}, {8, 6, 56, 40}, {50, 50, 146, 118}, false},
    {"Yuy2LeftEdge", Source::Yuy2, {40, 30}, {0, 0, 40, 30}, {-30, 20, 90, 110}, false},
    {"Rgb32TopEdge", Source::Rgb32, {40, 30}, {0, 0, 40, 30}, {30, -25, 150, 65}, false},
    {"Yv12TopEdge", Source::Yv12, {32, 32}, {0, 0, 32, 32}, {30, -21, 126, 75}, false},
    {"UyvyRightEdge", Source::Uyvy, {40, 30}, {0, 0, 40, 30}, {260, 20, 380, 110}, false},
    {"Rgb15BottomEdge", Source::Rgb15, {40, 30}, {0, 0, 40, 30}, {40, 200, 160, 290}, false},
    {"Yuy2Keyed", Source::Yuy2, {40, 30}, {0, 0, 40, 30}, {100, 40, 220, 130}, true},
    {"Rgb32Keyed", Source::Rgb32, {40, 30}, {0, 0, 40, 30}, {100, 40, 220, 130}, true},
    // Shrunk further than the scaler can: the drawing engine halves the source first, once or twice.
    {"Rgb15Prescaled", Source::Rgb15, {128, 48}, {0, 0, 128, 48}, {40, 40, 100, 88}, false, 2},
    {"Rgb16Prescaled", Source::Rgb16, {256, 32}, {0, 0, 256, 32}, {20, 20, 60, 84}, false, 4},
    {"Rgb32Prescaled", Source::Rgb32, {128, 64}, {0, 0, 128, 64}, {30, 30, 90, 70}, false, 2},
    {"Yv12Prescaled", Source::Yv12, {128, 64}, {16, 8, 128, 64}, {30, 30, 80, 90}, false, 2},
    {"Rgb16PrescaledCropped", Source::Rgb16, {256, 32}, {40, 4, 200, 28}, {-10, 100, 26, 160}, false, 4},
    {"Rgb16WovenPrescaled",
     Source::Rgb16,
     {128, 64},
     {0, 0, 128, 64},
     {40, 40, 100, 120},
     false,
     2,
     DDOVER_BOB | DDOVER_INTERLEAVED},
};

// The result becomes part of the test's name, so the names in a table must be unique and made of
// letters, digits and underscores.
std::string NameOf(const testing::TestParamInfo<PictureCase>& param) {
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(, OverlayPicture, testing::ValuesIn(kPictureCases), NameOf);

// A packed source whose every surface of the chain looks different.
void PaintChain(SurfaceChain& chain, int first) {
    // Surface i gets pattern `first + i`. A single surface painted with `first` = 2 therefore
    // holds the same bytes as the third surface of a chain painted from 0, which is how the
    // history test compares a flipped chain with a fresh overlay. Two bytes per pixel are written,
    // so it suits packed sources.
    for (int i = 0; i < chain.Count(); ++i) {
        const SurfaceLock lock = chain[i].Lock();
        ASSERT_TRUE(lock);
        const SIZEL size = chain[i].Size();
        for (int y = 0; y < size.cy; ++y) {
            for (int x = 0; x < size.cx * 2; ++x) lock.Row(y)[x] = (x * 5 + y * 11 + (first + i) * 77) & 0xFF;
        }
    }
}

// The words that have one register whatever set is shown. The control word and the plane addresses
// depend on the set and are left out here; `ReadScaler` treats them apart.
constexpr Reg kSetFreeWords[] = {
    Reg::OverlayPitch,          Reg::OverlayWindowX,      Reg::OverlayWindowY,     Reg::OverlayStepX,
    Reg::OverlayStepY,          Reg::OverlayStartX,       Reg::OverlayEndX,        Reg::OverlayLuma,
    Reg::OverlayWeightField1,   Reg::OverlayWeightField0, Reg::OverlaySourceWidth, Reg::OverlayLastLineField1,
    Reg::OverlayLastLineField0, Reg::OverlayGlobal,
};

// What the scaler shows, whichever set it shows it from.
struct ScalerState {
    // Starts with whether the scaler is on. If it is off nothing follows, so two hidden overlays
    // compare equal whatever their registers still hold.
    std::vector<std::uint32_t> words;
    Picture picture;
};

// The front surface, or the prescale buffer that holds it narrowed. Which of the two buffers that is depends
// on the history, and so do addresses in it, which are counted from its start.
ULONG ShownBase(Rig& rig, const DdSurface& front) {
    // `front` must be the surface that is on show now, not the one that was first in the chain
    // when it was created.
    const PrescaleState& prescale = rig.Pdev().directDraw.prescale;
    if (IsPrescaleActive(prescale)) return prescale.aBuffers[prescale.dwPrescaleBuffer].ulChipAddrTagged;
    return RecordOf(&front)->ulChipAddrTagged;
}

ScalerState ReadScaler(Rig& rig, const DdSurface& front) {
    // The order matters: the engine first finishes what is in the stream, which may include blits
    // of the prescaler and a queued flip, and the blank after that lets the scaler take up the
    // set. Read the other way round, the registers could still show the previous surface.
    rig.chip.RunUntilIdle();
    rig.chip.RunUntilVerticalBlank(0);
    ScalerState state;
    const bool bShown = rig.chip.Peek(Reg::OverlayControl) & bes_ctl::kEnable;
    state.words.push_back(bShown);
    if (bShown) {
        for (const Reg reg : kSetFreeWords) state.words.push_back(rig.chip.Peek(reg));
        // The set number depends on how many flips went before, so it is masked out; the remaining
        // control bits have to agree.
        state.words.push_back(rig.chip.Peek(Reg::OverlayControl) & ~bes_ctl::kSetMask);
        // The set that the scaler really shows, which selects the plane registers to read.
        const ULONG iSet = rig.chip.Peek(Reg::OverlayStatus);
        const ULONG ulBase = ShownBase(rig, front);
        for (const Reg plane : kOverlayPlanes) {
            // Relative to the start of the surface or buffer, an address says only how far a crop
            // moved it, so it can be compared between two rigs with different memory layouts.
            state.words.push_back(rig.chip.Peek(OverlayPlaneReg(plane, iSet)) - ulBase);
        }
    }
    state.picture = rig.chip.ScanOut(0);
    return state;
}

// A model of the overlay, kept beside the driver during a history: what one update and one colour
// control would have to ask for to reach the same state. `placed` stays true after a hide, and
// `front` counts flips round the chain.
struct Final {
    bool shown = false;
    bool placed = false;
    RECTL from{}, to{};
    // Brightness 5000, contrast 10000 and colour on are what an untouched overlay reports, so a
    // history without colour steps needs no special case.
    DDCOLORCONTROL color{0, 0, 5000, 10000, 0, 0, 0, 0, 1, 0};
    int front = 0;
};

// `left` leaves room for `narrowest` columns, so the range for the right edge is not empty: with
// 256 columns and a narrowest source of 128, `left` is at most 128. The source has at least 4
// lines, and the surface needs at least 8 lines and 8 columns.
RECTL RandomSource(Random& random, SIZEL size, LONG narrowest) {
    const LONG left = random.Between(0, size.cx - std::max(narrowest, LONG{8}));
    const LONG top = random.Between(0, size.cy - 8);
    return {left, top, random.Between(left + narrowest, size.cx), random.Between(top + 4, size.cy)};
}

// Some of the window stays on the screen.
RECTL RandomWindow(Random& random, LONG widest) {
    // A window 8 wide may start at -4 or at 316 of the 320 columns and has 4 columns on the screen
    // in either case; the lines work alike with 236 of 240. A window wholly off the screen would
    // leave nothing to compare in the picture.
    const LONG width = random.Between(8, widest), height = random.Between(8, 160);
    const LONG left = random.Between(-width + 4, 316), top = random.Between(-height + 4, 236);
    return {left, top, left + width, top + height};
}

// `narrowestSource` and `widestWindow` steer how strongly the source is shrunk, and so how often
// the prescaler is needed. The seed makes a failing history repeatable.
struct HistoryCase {
    const char* name;
    bool prescaling;
    SIZEL size;
    LONG narrowestSource, widestWindow;
    std::uint32_t seed;
};

class OverlayHistory : public testing::TestWithParam<HistoryCase> {};

// With the prescaler, sources are wide and windows narrow, so that about half of the updates narrow the
// source first and the others do not.
TEST_P(OverlayHistory, AnySequenceLeavesWhatOneFreshUpdateWould) {
    const HistoryCase& c = GetParam();
    const SIZEL kSize = c.size;
    const auto options = c.prescaling ? WithOption(u"Prescaling") : kWithoutPrescaler;
    constexpr int kChain = 3;
    // One generator serves all rounds, so each round goes on with new numbers; creating it inside
    // the loop would repeat the first history six times.
    Random random{c.seed};
    int prescaledRounds = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(testing::Message{} << "round " << round);
        Final final;
        ScalerState afterHistory;
        {
            // This rig lives in a block of its own and is gone before the fresh one is made.
            // Whatever must outlast it is copied into `afterHistory`.
            DirectDrawRig rig{{}, SmallMode(32), 0, options};
            SurfaceChain primary = rig.directDraw.CreatePrimary();
            ASSERT_EQ(primary->Fill(kDesktop), kDone);
            SurfaceChain overlay = rig.Create(
                {DDSCAPS_OVERLAY | DDSCAPS_FLIP | DDSCAPS_COMPLEX, kSize, FormatOf(Source::Yuy2), kChain});
            ASSERT_TRUE(overlay) << overlay.Result();
            PaintChain(overlay, 0);
            for (int step = 0; step < 20; ++step) {
                switch (random.Between(0, 4)) {
                    case 0: {
                        final.from = RandomSource(random, kSize, c.narrowestSource);
                        final.to = RandomWindow(random, c.widestWindow);
                        final.placed = final.shown = true;
                        ASSERT_EQ(overlay->UpdateOverlay(*primary, final.from, final.to, DDOVER_SHOW), kDone);
                        break;
                    }
                    case 1: {
                        const RECTL to = RandomWindow(random, c.widestWindow);
                        ASSERT_EQ(overlay->SetOverlayPosition(*primary, to.left, to.top), kDone);
                        // A move before the first update is accepted by the driver but leaves the
                        // model alone: there is no window yet whose size could be kept.
                        if (!final.placed) break;
                        // A move keeps the size. The sizes are computed from the old `final.to`
                        // before it is overwritten: {20, 30, 100, 90} moved to (150, 60) becomes
                        // {150, 60, 230, 120}.
                        final.to = {to.left, to.top, to.left + final.to.right - final.to.left,
                                    to.top + final.to.bottom - final.to.top};
                        break;
                    }
                    case 2:
                        // May come before any update, and then both rectangles are empty; hiding
                        // must succeed all the same.
                        ASSERT_EQ(overlay->UpdateOverlay(*primary, final.from, final.to, DDOVER_HIDE), kDone);
                        final.shown = false;
                        break;
                    case 3:
                        ASSERT_EQ(overlay.Flip(), kDone);
                        // Counts in the order in which `PaintChain` numbered the surfaces, so that
                        // the fresh overlay can be painted with the right pattern.
                        final.front = (final.front + 1) % kChain;
                        break;
                    default: {
                        DDCOLORCONTROL color{};
                        // 0x43 is the three flags together. The fields are filled with random
                        // values whether their flag is set or not, so a control taken without its
                        // flag makes the two states differ.
                        color.dwFlags = random.OneOf<DWORD>(
                            {DDCOLOR_BRIGHTNESS, DDCOLOR_CONTRAST, DDCOLOR_COLORENABLE, 0x43});
                        color.lBrightness = random.Between(0, 10000);
                        color.lContrast = random.Between(0, 20000);
                        color.lColorEnable = random.Between(0, 1);
                        // 2 sets the controls, 1 would read them. The model below copies just the
                        // flagged fields, as the driver is expected to.
                        ASSERT_EQ(overlay->ColorControl(2, color), kDone);
                        if (color.dwFlags & DDCOLOR_BRIGHTNESS) final.color.lBrightness = color.lBrightness;
                        if (color.dwFlags & DDCOLOR_CONTRAST) final.color.lContrast = color.lContrast;
                        if (color.dwFlags & DDCOLOR_COLORENABLE)
                            final.color.lColorEnable = color.lColorEnable;
                    }
                }
            }
            afterHistory = ReadScaler(rig, *overlay);
            // Must be asked while the history's rig still exists. The count guards against a table
            // or a seed with which the prescaled case would pass without exercising the prescaler.
            if (final.shown && IsPrescaleActive(rig.Pdev().directDraw.prescale)) prescaledRounds++;
        }

        DirectDrawRig rig{{}, SmallMode(32), 0, options};
        SurfaceChain primary = rig.directDraw.CreatePrimary();
        ASSERT_EQ(primary->Fill(kDesktop), kDone);
        SurfaceChain overlay = rig.Create({DDSCAPS_OVERLAY, kSize, FormatOf(Source::Yuy2)});
        ASSERT_TRUE(overlay);
        // The fresh overlay has one surface and is not flipped; it is painted like the surface
        // that the history ended on.
        PaintChain(overlay, final.front);
        // All three flags, so that the whole of the model is applied in one call, whichever of
        // them the history touched.
        final.color.dwFlags = 0x43;
        ASSERT_EQ(overlay->ColorControl(2, final.color), kDone);
        // After a history that ended hidden, the fresh overlay gets no update at all, and both
        // states then consist of the single word for off and the bare desktop.
        if (final.shown) {
            ASSERT_EQ(overlay->UpdateOverlay(*primary, final.from, final.to, DDOVER_SHOW), kDone);
        }
        const ScalerState fresh = ReadScaler(rig, *overlay);
        EXPECT_EQ(afterHistory.words, fresh.words);
        EXPECT_TRUE(SamePicture(fresh.picture, afterHistory.picture));
    }
    if (c.prescaling) {
        EXPECT_GT(prescaledRounds, 0) << "no history ended with a prescaled overlay";
    }
}

const HistoryCase kHistoryCases[] = {
    {"Unscaled", false, {64, 48}, 4, 200, 61},
    {"Prescaled", true, {256, 24}, 128, 96, 62},
};

INSTANTIATE_TEST_SUITE_P(, OverlayHistory, testing::ValuesIn(kHistoryCases),
                         [](const auto& param) { return std::string{param.param.name}; });

// One source, two pictures of it.
struct OverlayScene {
    // The prescaler is off, so a flip goes straight to the registers and can be read back at once
    // with `Word`. The two surfaces hold different patterns. The source has to be a packed one,
    // because `PaintChain` writes two bytes per pixel.
    explicit OverlayScene(Source source = Source::Yuy2, const RigConfig& config = {})
        : rig{config, SmallMode(32), 0, kWithoutPrescaler},
          primary{rig.directDraw.CreatePrimary()},
          overlay{
              rig.Create({DDSCAPS_OVERLAY | DDSCAPS_FLIP | DDSCAPS_COMPLEX, {40, 30}, FormatOf(source), 2})} {
        primary->Fill(kDesktop);
        PaintChain(overlay, 0);
    }
    Answer Show(const RECTL& to, DWORD flags = DDOVER_SHOW) {
        return overlay->UpdateOverlay(*primary, {0, 0, 40, 30}, to, flags);
    }
    std::uint32_t Word(Reg reg) { return rig.chip.Peek(reg); }

    // The order of these three matters: members are constructed in it and destroyed in reverse, so
    // the rig exists before the chains are made and outlives them.
    DirectDrawRig rig;
    SurfaceChain primary;
    SurfaceChain overlay;
};

TEST(OverlayUpdate, AnUpdateAskedForAgainAfterAMoveOrAnEmptyWindowIsCarriedOut) {
    OverlayScene scene;
    constexpr RECTL kFirst{20, 30, 100, 90};
    ASSERT_EQ(scene.Show(kFirst), kDone);
    const std::uint32_t placed = scene.Word(Reg::OverlayWindowX);
    // The window word holds the first column in its upper half and the last one, not the one after
    // it, in its lower half: 20 and 100 - 1.
    EXPECT_EQ(placed, 20u << 16 | 99);

    ASSERT_EQ(scene.overlay->SetOverlayPosition(*scene.primary, 150, 60), kDone);
    // The window was 80 wide, so it ends at 150 + 80 - 1 = 229.
    EXPECT_EQ(scene.Word(Reg::OverlayWindowX), 150u << 16 | 229);
    EXPECT_EQ(scene.Word(Reg::OverlayWindowY), 60u << 16 | 119) << "moved with its size";
    // The same rectangle as in the last update, but no longer where the window is. An update
    // skipped as a repetition would leave the window at 150.
    ASSERT_EQ(scene.Show(kFirst), kDone);
    EXPECT_EQ(scene.Word(Reg::OverlayWindowX), placed);

    // No width, though a height. The call succeeds and turns the scaler off rather than being
    // refused.
    ASSERT_EQ(scene.Show({60, 60, 60, 80}), kDone);
    EXPECT_FALSE(scene.Word(Reg::OverlayControl) & bes_ctl::kEnable) << "an empty window is off";
    ASSERT_EQ(scene.Show(kFirst), kDone);
    EXPECT_TRUE(scene.Word(Reg::OverlayControl) & bes_ctl::kEnable);
}

TEST(OverlayUpdate, LeavesTheScalerAloneWhenNothingChanged) {
    OverlayScene scene;
    ASSERT_EQ(scene.Show({20, 30, 100, 90}), kDone);
    const ChipTrace& trace = scene.rig.chip.StartTrace();
    ASSERT_EQ(scene.Show({20, 30, 100, 90}), kDone);
    for (const RegisterWrite& write : trace.direct) {
        const ULONG offset = static_cast<ULONG>(write.reg);
        // Within the scaler's range only the control word may be written by a repeated update.
        // Writes to other parts of the chip are not looked at.
        EXPECT_FALSE(offset >= static_cast<ULONG>(Reg::OverlayPitch) &&
                     offset <= static_cast<ULONG>(Reg::OverlayGlobal) && write.reg != Reg::OverlayControl)
            << "register " << std::hex << offset;
    }
}

// The scaler takes a window's words two lines above its top. A window at the very top takes them at the end
// of the blank before it: the first CRTC's display end and its three further vertical timing words. Any move
// up, or down by more than a line, first waits at the end of the picture until the beam is past the top.
TEST(OverlayUpdate, TakesItsWordsTwoLinesAboveTheWindowOrAtTheEndOfTheBlank) {
    OverlayScene scene;
    // The record is read as plain ULONGs, with byte offsets divided by 4 as indices. If fields of
    // the CRTC record move, these offsets have to follow.
    const auto* const record = reinterpret_cast<const ULONG*>(&scene.rig.Pdev().pInfo->aCrtc[0]);
    const ULONG displayEnd = record[0x10 / 4];
    const ULONG frameEnd = displayEnd + record[0x44 / 4] + record[0x48 / 4] + record[0x4C / 4];
    // The blank must be longer than the two lines, or the line expected for a window at the very
    // top would fall inside the picture.
    ASSERT_GT(frameEnd, displayEnd + 2);
    // The rows run in order on one scene, and `waits` depends on the row before: from 30 to 31 is
    // one line down and needs no wait, from 31 to 2 is up and does. From -20 to 0 does not wait
    // either, because both windows begin at the first line of the screen.
    const struct {
        LONG top;
        ULONG latch;
        bool waits;
    } kCases[] = {
        {30, 28, true},           {31, 29, false},          {2, 0, true}, {-20, frameEnd - 2, true},
        {0, frameEnd - 2, false}, {1, frameEnd - 2, false},
    };
    const ChipTrace& trace = scene.rig.chip.StartTrace();
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message{} << "top " << c.top);
        // The trace grows through all rows, so each row looks only at the writes from here on.
        const std::size_t first = trace.direct.size();
        ASSERT_EQ(scene.Show({20, c.top, 100, c.top + 60}), kDone);
        std::vector<ULONG> latches;
        for (std::size_t i = first; i < trace.direct.size(); ++i) {
            const RegisterWrite& write = trace.direct[i];
            // The line at which the words are taken sits in the upper bits of the global word, so
            // each write of that register gives one entry.
            if (write.reg == Reg::OverlayGlobal)
                latches.push_back(write.value >> bes_global::kLatchLineShift);
        }
        // An update that waits writes the word twice: first with the end of the picture, then with
        // the line that belongs to the new window. One that does not wait writes only the latter.
        EXPECT_EQ(latches, (c.waits ? std::vector{displayEnd, c.latch} : std::vector{c.latch}));
    }
}

TEST(OverlayFlip, AHiddenOverlayStaysHiddenAndColourStaysOffThroughFlips) {
    OverlayScene scene;
    ASSERT_EQ(scene.Show({20, 30, 100, 90}), kDone);
    // Zeroed, so with the colour flag set it asks for colour to be switched off. A flip rewrites
    // the control word and has to carry that bit along.
    DDCOLORCONTROL color{};
    color.dwFlags = DDCOLOR_COLORENABLE;
    ASSERT_EQ(scene.overlay->ColorControl(2, color), kDone);
    ASSERT_EQ(scene.overlay.Flip(), kDone);
    EXPECT_TRUE(scene.Word(Reg::OverlayControl) & bes_ctl::kColorOff);
    EXPECT_TRUE(scene.Word(Reg::OverlayControl) & bes_ctl::kEnable);

    ASSERT_EQ(scene.Show({20, 30, 100, 90}, DDOVER_HIDE), kDone);
    ASSERT_EQ(scene.overlay.Flip(), kDone);
    EXPECT_FALSE(scene.Word(Reg::OverlayControl) & bes_ctl::kEnable);
    scene.rig.chip.RunUntilVerticalBlank(0);
    // (50, 50) lies inside the window, so the desktop colour there proves that nothing of the
    // overlay is on the screen.
    EXPECT_EQ(scene.rig.chip.ScanOut(0).At(50, 50), kDesktop);
}

// On the chip that needs its pixel format written over before the engine is known to be idle, only the
// primary's status does that: the overlay's only asks.
TEST(OverlayFlip, ItsStatusAsksTheEngineWithoutSettlingIt) {
    OverlayScene scene{Source::Yuy2, {.chip = ChipType::Type11}};
    ASSERT_EQ(scene.Show({20, 30, 100, 90}), kDone);
    scene.rig.chip.RunUntilIdle();
    // Each call starts a trace of its own, so the two counts do not mix. The engine was run idle
    // before, so both questions meet an engine that has nothing left to do.
    const auto SettlingWrites = [&](DdSurface& surface) {
        const ChipTrace& trace = scene.rig.chip.StartTrace();
        EXPECT_EQ(surface.FlipStatus(DDGFS_CANFLIP), kDone);
        return std::ranges::count(trace.direct, Reg::PixelFormat, &RegisterWrite::reg);
    };
    EXPECT_EQ(SettlingWrites(*scene.overlay), 0);
    EXPECT_EQ(SettlingWrites(*scene.primary), 8);
}

TEST(OverlayFlip, SetsGoRoundAndBobFieldsKeepTheirParity) {
    OverlayScene scene;
    ASSERT_EQ(scene.Show({20, 30, 100, 90}), kDone);
    // Plain flips go through the four sets in turn, starting after the one that the update used:
    // 1, 2, 3, then back to 0.
    for (const ULONG expected : {1u, 2u, 3u, 0u, 1u}) {
        ASSERT_EQ(scene.overlay.Flip(), kDone);
        EXPECT_EQ((scene.Word(Reg::OverlayControl) & bes_ctl::kSetMask) >> bes_ctl::kSetShift, expected);
    }
    ASSERT_EQ(scene.Show({20, 30, 100, 90}, DDOVER_SHOW | DDOVER_BOB), kDone);
    // The update leaves set 0 as the last one shown.
    for (const auto& [flags, expected] : {std::pair{DDFLIP_EVEN, 2u},
                                          {DDFLIP_ODD, 1u},
                                          {DDFLIP_ODD, 3u},
                                          {DDFLIP_EVEN, 0u},
                                          {DDFLIP_EVEN, 2u},
                                          {DDFLIP_EVEN, 0u}}) {
        // Even fields use sets 0 and 2, odd ones sets 1 and 3, and each flip takes the one of its
        // pair that was not used last. From set 0 an even flip goes to 2; the first odd one goes
        // to 1 and the next to 3, and then an even one goes back to 0.
        ASSERT_EQ(scene.overlay.Flip(flags), kDone);
        EXPECT_EQ((scene.Word(Reg::OverlayControl) & bes_ctl::kSetMask) >> bes_ctl::kSetShift, expected);
    }
}

// A bob pair's odd field goes to the other set of its parity, so it waits for the even field to be taken up
// where any other flip is refused.
TEST(OverlayFlip, AnOddFieldWaitsForTheEvenOneWhereOtherFlipsAreRefused) {
    OverlayScene scene;
    ASSERT_EQ(scene.Show({20, 30, 100, 90}, DDOVER_SHOW | DDOVER_BOB), kDone);
    const Crtc& crtc = scene.rig.chip.Controller(0);
    const auto Shown = [&] { return scene.Word(Reg::OverlayStatus); };
    // Starts just after a blank, so that almost a whole frame lies before the next one and the
    // calls below all happen before the even field is taken up.
    ASSERT_EQ(scene.rig.directDraw.WaitForVerticalBlank(DDWAITVB_BLOCKEND), kDone);
    ASSERT_EQ(scene.overlay.Flip(DDFLIP_EVEN, Wait::No), kDone);
    // Read before any further call, as it is the moment that the refused flips must not reach and
    // the odd one must.
    const std::uint64_t takenAt = crtc.NextBlankAt();
    ASSERT_EQ(Shown(), 0u) << "the even field is not taken up before the blank";

    // A copy, whereas `overlay` below refers to the live state; with two references the comparison
    // could not fail.
    const OverlayState before = scene.rig.Pdev().directDraw.overlay;
    EXPECT_EQ(scene.overlay.Flip(DDFLIP_EVEN, Wait::No), kBusy);
    EXPECT_EQ(scene.overlay.Flip(0, Wait::No), kBusy);
    const OverlayState& overlay = scene.rig.Pdev().directDraw.overlay;
    EXPECT_EQ(overlay.dwBesBuffer, before.dwBesBuffer);
    EXPECT_EQ(overlay.dwBesCtl, before.dwBesCtl);
    EXPECT_LT(scene.rig.clock.Now(), takenAt) << "a refused flip does not wait";

    // Wait::No does not keep this one from waiting: it returns only after the blank at `takenAt`,
    // with the even field on the screen.
    ASSERT_EQ(scene.overlay.Flip(DDFLIP_ODD, Wait::No), kDone);
    EXPECT_GE(scene.rig.clock.Now(), takenAt);
    EXPECT_EQ((scene.Word(Reg::OverlayControl) & bes_ctl::kSetMask) >> bes_ctl::kSetShift, 1u);
    scene.rig.chip.RunUntilVerticalBlank(0);
    EXPECT_EQ(Shown(), 1u);
}

// A double-scanned mode sends every line twice, so the window's lines are counted in lines sent: the scaler
// gets the words of a window twice as tall and twice as far down on a mode that is not.
TEST(OverlayUpdate, ADoubleScannedModeDoublesTheWindowsLines) {
    OverlayScene scene;
    // All registers from the first plane address up to the status, 4 bytes apart, so the
    // comparison covers every word of the scaler that the update could have got wrong.
    const auto ScalerWords = [&] {
        std::vector<std::uint32_t> words;
        for (ULONG reg = static_cast<ULONG>(Reg::OverlayPlaneA); reg < static_cast<ULONG>(Reg::OverlayStatus);
             reg += 4) {
            words.push_back(scene.Word(static_cast<Reg>(reg)));
        }
        return words;
    };
    ASSERT_EQ(scene.Show({20, 60, 100, 180}), kDone);
    const std::vector<std::uint32_t> expected = ScalerWords();

    // A reference into the live mode record: the flag is changed under a scene that is already set
    // up, and takes effect with the next update.
    ULONG& flScan = scene.rig.Pdev().pInfo->aCrtc[0].timing.flScan;
    flScan |= scan::kDoubled;
    ASSERT_EQ(scene.Show({20, 30, 100, 90}), kDone);
    flScan &= ~scan::kDoubled;
    EXPECT_EQ(scene.Word(Reg::OverlayWindowY), 60u << 16 | 179);
    EXPECT_EQ(ScalerWords(), expected);
}

// A packed source shrunk further than the scaler can, so that the drawing engine halves it first.
struct PrescaledScene {
    // 256 columns on a window of 40 are 6.4 to one. With the factor of 4 that the tests expect,
    // the scaler is left with 64 columns, or 1.6 to one.
    static constexpr SIZEL kSize{256, 30};
    static constexpr RECTL kWindow{20, 30, 60,
                                   90};  // a quarter of the source's width is as far as the scaler goes
    explicit PrescaledScene(Source source = Source::Yuy2)
        : rig{{}, SmallMode(32), 0, WithOption(u"Prescaling", 1)},
          primary{rig.directDraw.CreatePrimary()},
          overlay{
              rig.Create({DDSCAPS_OVERLAY | DDSCAPS_FLIP | DDSCAPS_COMPLEX, kSize, FormatOf(source), 2})} {
        primary->Fill(kDesktop);
        PaintChain(overlay, 0);
    }
    Answer Show(const RECTL& to, DWORD flags = DDOVER_SHOW) {
        return overlay->UpdateOverlay(*primary, {0, 0, kSize.cx, kSize.cy}, to, flags);
    }
    std::uint32_t Word(Reg reg) { return rig.chip.Peek(reg); }
    // Refers to the live state, so a caller that keeps the reference sees what later flips do;
    // anything to be compared across a flip must be copied out first.
    const PrescaleState& Prescale() { return rig.Pdev().directDraw.prescale; }
    // Same order as in `ReadScaler`: the stream has to be worked off before the blank in which its
    // result is taken up.
    void Settle() {
        rig.chip.RunUntilIdle();
        rig.chip.RunUntilVerticalBlank(0);
    }

    DirectDrawRig rig;
    SurfaceChain primary;
    SurfaceChain overlay;
};

// The chip does not split a packed picture into its planes, so the scaler's words and the geometry of the
// narrowed picture in its buffer are what shows that the scaler reads that picture.
TEST(OverlayPrescaled, APackedSourceIsReadNarrowedFromItsBuffer) {
    constexpr ULONG kUntouched = 0xA5A5A5A5;
    constexpr RECTL kTo = PrescaledScene::kWindow;
    constexpr LONG kNarrowed = PrescaledScene::kSize.cx / 4;
    for (const Source source : {Source::Yuy2, Source::Uyvy}) {
        SCOPED_TRACE(source == Source::Yuy2 ? "YUY2" : "UYVY");
        PrescaledScene scene{source};
        const PrescaleState& prescale = scene.Prescale();
        for (const DdSurfaceRecord& buffer : prescale.aBuffers) {
            // Both buffers are filled before the update, since which of them it will use is the
            // driver's choice. A word that still holds this value afterwards counts as not
            // written.
            std::fill_n(reinterpret_cast<ULONG*>(buffer.pvCpu), buffer.lPitch / 4 * buffer.dwHeight,
                        kUntouched);
        }
        ASSERT_EQ(scene.Show(kTo), kDone);
        ASSERT_TRUE(IsPrescaleActive(prescale));
        ASSERT_EQ(prescale.dwPrescaleFactor, 4u);
        scene.Settle();

        const DdSurfaceRecord& buffer = prescale.aBuffers[prescale.dwPrescaleBuffer];
        const ULONG iSet = scene.Word(Reg::OverlayStatus);
        // Nothing is cropped here, so the scaler must read from the very first byte of the buffer
        // and not from the surface.
        EXPECT_EQ(scene.Word(OverlayPlaneReg(Reg::OverlayPlaneA, iSet)), buffer.ulChipAddrTagged);
        EXPECT_EQ(scene.Word(Reg::OverlayPitch), ULONG(buffer.lPitchPixels));
        EXPECT_EQ(scene.Word(Reg::OverlayWindowX), ULONG(kTo.left) << 16 | (kTo.right - 1));
        EXPECT_EQ(scene.Word(Reg::OverlayWindowY), ULONG(kTo.top) << 16 | (kTo.bottom - 1));
        // The upper half holds the last column of the narrowed picture, 63, not that of the
        // 256-column source.
        EXPECT_EQ(scene.Word(Reg::OverlaySourceWidth), ULONG(kNarrowed - 1) << 16);
        // Steps and ends are 4 times a 14-bit fraction of a texel.
        const auto Texels = [&](Reg reg) { return scene.Word(reg) / 4.0 / (1 << 14); };
        const double step = Texels(Reg::OverlayStepX);
        // 64 / 40 = 1.6. The margin is there because the step is counted between the first and
        // last texel: 63 / 39 is about 1.615.
        EXPECT_NEAR(step, double(kNarrowed) / Width(kTo), 0.03);
        EXPECT_EQ(scene.Word(Reg::OverlayStartX), 0u);
        EXPECT_LT(Texels(Reg::OverlayEndX), kNarrowed);
        // Together with the line before, the end must lie between about 60.8 and 64: near the last
        // texel but not past it.
        EXPECT_GT(Texels(Reg::OverlayEndX), kNarrowed - 2 * step);
        EXPECT_EQ(bool(scene.Word(Reg::OverlayGlobal) & bes_global::kOtherByteOrder), source == Source::Uyvy);

        // Every line of the buffer holds the narrowed picture, two pixels a word, and nothing beside it.
        int cWrongWords = 0;
        for (ULONG y = 0; y < buffer.dwHeight; ++y) {
            const auto* pulRow = reinterpret_cast<const ULONG*>(buffer.pvCpu + y * buffer.lPitch);
            // The picture takes 64 / 2 = 32 words of each line. A word is wrong if it is still
            // untouched within those, or no longer untouched beyond them.
            for (LONG i = 0; i < buffer.lPitch / 4; ++i)
                cWrongWords += (pulRow[i] == kUntouched) != (i >= kNarrowed / 2);
        }
        // The engine narrows columns only; the lines are left to the scaler.
        EXPECT_EQ(buffer.dwHeight, ULONG(PrescaledScene::kSize.cy));
        EXPECT_EQ(cWrongWords, 0);
    }
}

// A flip shows its target from the other buffer, but the odd field of a woven surface from the one that holds
// its even field, a line further down.
TEST(OverlayPrescaled, AFlipTakesTheOtherBufferButAWovenOddFieldTheSame) {
    constexpr DWORD kWoven = DDOVER_BOB | DDOVER_INTERLEAVED;
    // Only the last row keeps the buffer. Bob without interleaving narrows a whole surface for
    // each field, so its odd flip changes buffers like a plain one.
    const struct {
        DWORD update, flip;
        bool sameBuffer;
    } kCases[] = {
        {0, 0, false},
        {DDOVER_BOB, DDFLIP_ODD, false},
        {kWoven, DDFLIP_EVEN, false},
        {kWoven, DDFLIP_ODD, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message{} << "update " << std::hex << c.update << ", flip " << c.flip);
        PrescaledScene scene;
        ASSERT_EQ(scene.Show(PrescaledScene::kWindow, DDOVER_SHOW | c.update), kDone);
        const PrescaleState& prescale = scene.Prescale();
        ASSERT_TRUE(IsPrescaleActive(prescale));
        // A copy, because `prescale` refers to the live state and the flip below may change it.
        const ULONG iBefore = prescale.dwPrescaleBuffer;
        ASSERT_EQ(scene.overlay.Flip(c.flip), kDone);
        scene.Settle();

        const ULONG iAfter = prescale.dwPrescaleBuffer;
        EXPECT_EQ(iAfter == iBefore, c.sameBuffer);
        EXPECT_EQ(prescale.apLastSource[iAfter], RecordOf(&*scene.overlay))
            << "the buffer holds the new front";
        const DdSurfaceRecord& buffer = prescale.aBuffers[iAfter];
        const ULONG ulA = scene.Word(OverlayPlaneReg(Reg::OverlayPlaneA, scene.Word(Reg::OverlayStatus)));
        // Has to hold before the subtraction, which is unsigned and would turn an address below
        // the buffer into a large offset.
        ASSERT_GE(ulA, buffer.ulChipAddrTagged);
        const ULONG cjInto = ulA - buffer.ulChipAddrTagged;
        EXPECT_LT(cjInto, buffer.lPitch * buffer.dwHeight);
        const bool bWovenOdd = (c.update & kWoven) == kWoven && c.flip == DDFLIP_ODD;
        // The lines of a woven field are two pitches apart, so the remainder tells on which of the
        // two it starts: 0 for the even field and one pitch for the odd one. Without weaving each
        // line is one pitch and the remainder must be 0.
        const ULONG cjLine = buffer.lPitch * ((c.update & kWoven) == kWoven ? 2 : 1);
        EXPECT_EQ(cjInto % cjLine, bWovenOdd ? ULONG(buffer.lPitch) : 0u)
            << "the field starts on a line of its own";
    }
}

// Once the last overlay is gone nothing is prescaled until an update asks for it again, or the next
// overlay's flips would be narrowed by the size of one that no longer exists.
TEST(OverlayPrescaled, TheNextOverlayIsFlippedFromItsOwnMemory) {
    DirectDrawRig rig{{}, SmallMode(32), 0, WithOption(u"Prescaling", 1)};
    SurfaceChain primary = rig.directDraw.CreatePrimary();
    const PrescaleState& prescale = rig.Pdev().directDraw.prescale;
    constexpr DWORD kChainCaps = DDSCAPS_OVERLAY | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    {
        // Destroyed at the end of this block, which releases the last overlay while its narrowing
        // is still active.
        SurfaceChain wide = rig.Create({kChainCaps, PrescaledScene::kSize, FormatOf(Source::Yuy2), 2});
        ASSERT_TRUE(wide);
        ASSERT_EQ(wide->UpdateOverlay(*primary, RectAt({}, PrescaledScene::kSize), PrescaledScene::kWindow,
                                      DDOVER_SHOW),
                  kDone);
        ASSERT_TRUE(IsPrescaleActive(prescale));
    }
    EXPECT_FALSE(IsPrescaleActive(prescale));

    SurfaceChain narrow = rig.Create({kChainCaps, {64, 16}, FormatOf(Source::Yuy2), 2});
    ASSERT_TRUE(narrow);
    // This overlay was not shown by any update, so the flip has nothing but the surface itself to
    // take its address from.
    ASSERT_EQ(narrow.Flip(), kDone);
    rig.chip.RunUntilIdle();
    rig.chip.RunUntilVerticalBlank(0);
    const DdSurfaceRecord& front = *RecordOf(&*narrow);
    const ULONG ulA = rig.chip.Peek(OverlayPlaneReg(Reg::OverlayPlaneA, rig.chip.Peek(Reg::OverlayStatus)));
    // The address must fall inside the front surface. Leftover state of the prescaler would give
    // one inside a prescale buffer instead.
    EXPECT_GE(ulA, front.ulChipAddrTagged);
    EXPECT_LT(ulA, front.ulChipAddrTagged + front.lPitch * front.dwHeight);
}

// The miniport loads the set in the blank, behind all that the stream held before.
TEST(OverlayFlip, AQueuedFlipCostsItsDwordsAndIsRefusedWhileNoRecordIsFree) {
    PrescaledScene scene;
    ASSERT_EQ(scene.Show({20, 30, 60, 90}), kDone);
    OverlayState& overlay = scene.rig.Pdev().directDraw.overlay;
    const PrescaleState& prescale = scene.rig.Pdev().directDraw.prescale;
    ASSERT_TRUE(IsPrescaleActive(prescale));
    // The first flip narrows the back buffer into the other prescale buffer; the second finds the front
    // one still held there, so that it costs its own words alone.
    ASSERT_EQ(scene.overlay.Flip(0, Wait::No), kDone);
    scene.rig.chip.RunUntilIdle();
    scene.rig.chip.RunUntilVerticalBlank(0);

    // Cleared after the first flip has been worked off, so the counts below belong to the second
    // flip alone.
    scene.rig.counters = {};
    ASSERT_EQ(scene.overlay.Flip(0, Wait::No), kDone);
    scene.rig.chip.RunUntilIdle();
    // Two batches, each called as a list, and the request's trap, whose header and entry the chip takes.
    constexpr int kTrapTaken = 2;
    const Counters& counters = scene.rig.counters;
    EXPECT_EQ(counters.kicks, 3);
    // The calls of the two lists and the trap are subtracted, which leaves the words of the flip
    // itself. The counts are exact on purpose of comparison: a word more or less in a queued flip
    // has to be entered here.
    EXPECT_EQ(counters.dwords - 2 * int{kListCallDwords} - kTrapTaken, 55);
    EXPECT_EQ(counters.paddingDwords, 50);
    scene.rig.chip.RunUntilVerticalBlank(0);
    // The update used set 0 and the two flips went on to 1 and 2.
    EXPECT_EQ(scene.Word(Reg::OverlayStatus), 2u);
    EXPECT_EQ(scene.Word(OverlayPlaneReg(Reg::OverlayPlaneA, 2)),
              prescale.aBuffers[prescale.dwPrescaleBuffer].ulChipAddrTagged)
        << "the buffer that holds the target narrowed";

    const std::span<StatusRecord> records = StatusRecords(scene.rig.Shared(), StatusGroup::Overlay);
    // Every record of the overlay's group now looks as if its request were still pending, so the
    // next flip finds none free and has to be refused.
    for (StatusRecord& record : records) record.SetRequest(StatusRequest::FlipOverlay);
    const OverlayState before = overlay;
    EXPECT_EQ(scene.overlay.Flip(0, Wait::No), kBusy);
    // A refused flip must leave no trace: the set number, the control word and the flip target are
    // as before, or the next flip would start from a state that the chip does not have.
    EXPECT_EQ(overlay.dwBesBuffer, before.dwBesBuffer);
    EXPECT_EQ(overlay.dwBesCtl, before.dwBesCtl);
    EXPECT_EQ(overlay.fpBesFlipTo, before.fpBesFlipTo);
    // Takes the marks back, so that no request which nobody will answer is left behind when the
    // scene is torn down.
    for (StatusRecord& record : records) record.MarkDone();
}

// A queued flip that needs no new narrowing still writes the engine's registers in the stream, so it takes
// the engine from 2-D drawing first; else the next fill would keep the destination that it last loaded.
TEST(OverlayFlip, AQueuedFlipLeavesTwoDimensionalDrawingWhereItWas) {
    PrescaledScene scene;
    DirectDrawRig& rig = scene.rig;
    ASSERT_EQ(scene.Show({20, 30, 60, 90}), kDone);
    // After these two flips both surfaces of the chain have been narrowed, one into each buffer,
    // so the flip further down needs no blit.
    ASSERT_EQ(scene.overlay.Flip(), kDone);
    ASSERT_EQ(scene.overlay.Flip(), kDone);
    SurfaceChain plain = rig.Create({.size = {16, 8}});
    ASSERT_TRUE(plain);
    const auto bitmap = plain->Derive();
    ASSERT_TRUE(bitmap);
    // Loads this surface as the destination of 2-D drawing. The second fill goes to the same one,
    // so the driver could wrongly take it as still loaded after the flip.
    ASSERT_TRUE(FillRect(*bitmap, {0, 0, 16, 8}, 0x111111));

    ASSERT_EQ(scene.overlay.Flip(), kDone);
    ASSERT_TRUE(FillRect(*bitmap, {4, 2, 8, 6}, 0x777777));
    rig.chip.RunUntilIdle();
    // (5, 3) lies inside the second fill and (0, 0) outside it, so one shows that the fill arrived
    // and the other that it kept to its rectangle.
    EXPECT_EQ(plain->Read().Get(5, 3), 0x777777u);
    EXPECT_EQ(plain->Read().Get(0, 0), 0x111111u);
}

// The miniport loads a queued flip's control word in the next blank: what changes the control word while that
// flip is on its way must not be undone by it.
TEST(OverlayFlip, AQueuedFlipDoesNotUndoWhatFollowsIt) {
    // Each row changes the control word by another route, and `bit` is what a late load of the
    // flip's own control word would put back.
    const struct {
        const char* name;
        std::function<void(PrescaledScene&)> change;
        ULONG bit;
        bool set;
    } kCases[] = {
        {"hidden",
         [](PrescaledScene& scene) {
             ASSERT_EQ(scene.overlay->UpdateOverlay(*scene.primary, {}, {}, DDOVER_HIDE), kDone);
         },
         bes_ctl::kEnable, false},
        {"emptied",
         [](PrescaledScene& scene) {
             ASSERT_EQ(scene.Show({20, 30, 20, 90}), kDone);
         },
         bes_ctl::kEnable, false},
        {"colour off",
         [](PrescaledScene& scene) {
             DDCOLORCONTROL color{};
             color.dwFlags = DDCOLOR_COLORENABLE;
             ASSERT_EQ(scene.overlay->ColorControl(2, color), kDone);
         },
         bes_ctl::kColorOff, true},
        {"suspended", [](PrescaledScene& scene) { SuspendOverlay(scene.rig.Pdev(), false); },
         bes_ctl::kEnable, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        PrescaledScene scene;
        ASSERT_EQ(scene.Show({20, 30, 60, 90}), kDone);
        // Worked off completely, then the beam leaves the blank: the flip that follows has nearly
        // a whole frame in which it stays queued.
        ASSERT_EQ(scene.overlay.Flip(), kDone);
        scene.rig.chip.RunUntilIdle();
        scene.rig.chip.RunUntilVerticalBlank(0);
        scene.rig.directDraw.WaitForVerticalBlank(DDWAITVB_BLOCKEND);
        ASSERT_EQ(scene.overlay.Flip(0, Wait::No), kDone);
        // Without a flip on its way the change below would meet no competitor, and the test would
        // prove nothing.
        ASSERT_TRUE(scene.rig.Pdev().directDraw.overlay.bFlipQueued);
        c.change(scene);
        scene.rig.chip.RunUntilIdle();
        // Two blanks: the queued flip is loaded in the first, and the control word must still
        // carry the change after the second.
        scene.rig.chip.RunUntilVerticalBlank(0);
        scene.rig.chip.RunUntilVerticalBlank(0);
        EXPECT_EQ(static_cast<bool>(scene.Word(Reg::OverlayControl) & c.bit), c.set);
    }
}

// Every texel of a packed source the same grey.
void PaintGrey(DdSurface& surface, BYTE luma) {
    const SurfaceLock lock = surface.Lock();
    ASSERT_TRUE(lock);
    const SIZEL size = surface.Size();
    for (int y = 0; y < size.cy; ++y) {
        // YUY2 has its luma in the even bytes and the chroma in the odd ones; 128 is neutral
        // chroma. The other byte order would exchange the two.
        for (int x = 0; x < size.cx * 2; ++x) lock.Row(y)[x] = x % 2 ? 128 : luma;
    }
}

// `prescaling` is both the value of the option and, as zero or not, the expectation whether the
// prescaler is active, so `size` has to be wide enough whenever it is set.
struct OverlayFlipMethod {
    const char* name;
    RigConfig config;
    ULONG prescaling;
    SIZEL size;  // a wide source is shrunk by the prescaler first
    DWORD overlayFlags;
};

class EveryOverlayFlip : public testing::TestWithParam<OverlayFlipMethod> {};

// Straight to the registers, or through the miniport behind the prescaler's blits: once the status says
// that the flip is done, the monitor shows its target.
TEST_P(EveryOverlayFlip, ShowsTheTargetOnceTheStatusSaysDone) {
    const auto& [name, config, prescaling, size, overlayFlags] = GetParam();
    DirectDrawRig rig{config, SmallMode(32), 0, WithOption(u"Prescaling", prescaling)};
    SurfaceChain primary = rig.directDraw.CreatePrimary();
    ASSERT_EQ(primary->Fill(kDesktop), kDone);
    SurfaceChain overlay =
        rig.Create({DDSCAPS_OVERLAY | DDSCAPS_FLIP | DDSCAPS_COMPLEX, size, FourCC(four_cc::kYuy2), 3});
    ASSERT_TRUE(overlay) << overlay.Result();
    // The front starts black and each round flips to a brighter grey not used before, so a stale
    // surface or a stale prescale buffer cannot pass for the target.
    PaintGrey(*overlay, 16);
    constexpr RECTL kWindow{20, 30, 60, 90};
    ASSERT_EQ(overlay->UpdateOverlay(*primary, {0, 0, size.cx, size.cy}, kWindow, DDOVER_SHOW | overlayFlags),
              kDone);
    ASSERT_EQ(IsPrescaleActive(rig.Pdev().directDraw.prescale), prescaling != 0);

    // Bob fields come in any order, each to the set of its parity that is not on the screen.
    const DWORD kFields[] = {DDFLIP_EVEN, DDFLIP_ODD, DDFLIP_ODD, DDFLIP_EVEN, DDFLIP_EVEN};
    int field = 0;
    for (const BYTE luma : {60, 100, 140, 180, 220}) {
        SCOPED_TRACE(testing::Message{} << "luma " << int{luma});
        PaintGrey(overlay.Back(), luma);
        // In the middle of a frame, which the scaler finishes from the set that it began with.
        rig.directDraw.WaitForVerticalBlank(DDWAITVB_BLOCKEND);
        ASSERT_EQ(overlay.Flip(overlayFlags & DDOVER_BOB ? kFields[field++] : 0), kDone);
        while (overlay->FlipStatus() == kBusy) rig.chip.Pause();
        // Scanned out directly after the status, without running on to a blank: a status that said
        // done too early would show the old grey here.
        const Picture monitor = rig.chip.ScanOut(0);
        // Luma 60 gives 1.164 * 44, rounded to 51; the multiplication copies it into all three
        // channels as 0x333333.
        const Rgb grey = Clamp(1.164 * (luma - 16)) * 0x010101;
        // Starts as a copy of the monitor, so only the pixels of the window are put to the test.
        Picture expected = monitor;
        for (int y = kWindow.top; y < kWindow.bottom; ++y) {
            for (int x = kWindow.left; x < kWindow.right; ++x) expected.At(x, y) = grey;
        }
        EXPECT_TRUE(SamePicture(expected, monitor, 2));
    }
}

INSTANTIATE_TEST_SUITE_P(
    , EveryOverlayFlip,
    testing::Values(OverlayFlipMethod{"Registers", {}, 0, {40, 30}, 0},
                    OverlayFlipMethod{"RegistersBob", {}, 0, {40, 30}, DDOVER_BOB},
                    OverlayFlipMethod{
                        "RegistersAfterPrescaling", {.channel = ChannelMode::RegisterFile}, 1, {256, 30}, 0},
                    OverlayFlipMethod{"Queued", {}, 1, {256, 30}, 0},
                    OverlayFlipMethod{"QueuedBob", {}, 1, {256, 30}, DDOVER_BOB}),
    [](const auto& row) { return row.param.name; });

// The scaler stops with the last surface that it could read, and a flip of the next overlay does not
// bring the old window back, nor the prescaler's narrowing of a source that is gone.
TEST(OverlayFlip, NothingOfAReleasedOverlayIsShownOrPrescaledAgain) {
    DirectDrawRig rig{{}, SmallMode(32), 0, WithOption(u"Prescaling", 1)};
    SurfaceChain primary = rig.directDraw.CreatePrimary();
    ASSERT_EQ(primary->Fill(kDesktop), kDone);
    const SurfaceRequest request{DDSCAPS_OVERLAY | DDSCAPS_FLIP | DDSCAPS_COMPLEX, PrescaledScene::kSize,
                                 FourCC(four_cc::kYuy2), 2};
    {
        SurfaceChain overlay = rig.Create(request);
        ASSERT_TRUE(overlay) << overlay.Result();
        PaintChain(overlay, 0);
        const RECTL whole{0, 0, PrescaledScene::kSize.cx, PrescaledScene::kSize.cy};
        ASSERT_EQ(overlay->UpdateOverlay(*primary, whole, {20, 30, 60, 90}, DDOVER_SHOW), kDone);
        ASSERT_EQ(overlay.Flip(), kDone);
        ASSERT_TRUE(IsPrescaleActive(rig.Pdev().directDraw.prescale));
        rig.chip.RunUntilIdle();
        rig.chip.RunUntilVerticalBlank(0);
        // Proves that the window was on the screen, so that the desktop colour at the same place
        // after the release means something.
        ASSERT_NE(rig.chip.ScanOut(0).At(40, 60), kDesktop);
        // Released while the next flip is on its way.
        rig.directDraw.WaitForVerticalBlank(DDWAITVB_BLOCKEND);
        // Left queued when the block ends: the flip's set must not switch the scaler on again
        // after the surfaces are gone.
        ASSERT_EQ(overlay.Flip(0, Wait::No), kDone);
    }
    rig.chip.RunUntilIdle();
    rig.chip.RunUntilVerticalBlank(0);
    EXPECT_FALSE(rig.chip.Peek(Reg::OverlayControl) & bes_ctl::kEnable);
    EXPECT_EQ(rig.chip.ScanOut(0).At(40, 60), kDesktop);
    EXPECT_FALSE(IsPrescaleActive(rig.Pdev().directDraw.prescale));

    SurfaceChain next = rig.Create(request);
    ASSERT_TRUE(next) << next.Result();
    // Cleared after the creation, so that only what the flip itself sends is counted.
    rig.counters = {};
    // The new overlay has the same size and format but no window. Its flip succeeds, yet must
    // neither narrow anything nor turn the scaler on.
    ASSERT_EQ(next.Flip(), kDone);
    rig.chip.RunUntilVerticalBlank(0);
    EXPECT_FALSE(rig.chip.Peek(Reg::OverlayControl) & bes_ctl::kEnable);
    EXPECT_EQ(rig.counters.dwords, 0) << "no prescale blit and no queued flip";
}

// A request for the whole source. The window is clipped at the left and top only, so `to` must not
// pass the right or bottom of the screen. The pitch is in pixels: the crop test expects 256 times
// the pixel's bytes for one line.
BesWindowRequest WindowRequest(BesFormat format, SIZEL source, RECTL to) {
    BesWindowRequest request{};
    request.rclSrc = request.rclBounds = {0, 0, source.cx, source.cy};
    request.rclDest = to;
    request.rclClipped = {std::max(to.left, LONG{0}), std::max(to.top, LONG{0}), to.right, to.bottom};
    request.format = format;
    request.ulPitch = 256;
    request.bFilter = request.bEnable = true;
    request.ulDisplayEnd = 240;
    request.ulVerticalBlank = 45;
    return request;
}

TEST(BesWindow, FiltersAndStepsFollowTheScale) {
    using namespace bes_ctl;
    // Steps are 4 times a 14-bit fraction, so 0x10000 is one texel per pixel. Exactly half goes
    // from the first to the last texel in 31 steps, 63 / 31, and does not count as below half; 31
    // pixels do. 4000 columns on 2 pixels would need a step of 3999 texels and are held at the
    // largest one, just under 128.
    const struct {
        const char* name;
        SIZEL source;
        RECTL to;
        ULONG filters;       // of kFilterX, kFilterY and kShrinkBelowHalfX
        ULONG stepX, stepY;  // 0 where the arithmetic is not the point
    } kCases[] = {
        {"unscaled", {64, 48}, {0, 0, 64, 48}, 0, 0x10000, 0x10000},
        {"exactly half",
         {64, 48},
         {0, 0, 32, 24},
         kFilterX | kFilterY,
         4 * ((63 << 14) / 31),
         4 * ((47 << 14) / 23)},
        {"below half", {64, 48}, {0, 0, 31, 48}, kFilterX | kShrinkBelowHalfX, 0, 0x10000},
        {"enlarged", {32, 24}, {0, 0, 64, 48}, kFilterX | kFilterY, 0, 0},
        {"one texel",
         {1, 1},
         {0, 0, 40, 30},
         kFilterX | kFilterY,
         4 * ((1 << 14) / 40),
         4 * ((1 << 14) / 30)},
        {"one pixel", {64, 48}, {0, 0, 1, 1}, kFilterX | kShrinkBelowHalfX, 64 << 16, 48 << 16},
        {"huge shrink", {4000, 48}, {0, 0, 2, 48}, kFilterX | kShrinkBelowHalfX, 4 * 0x1FFFFC, 0x10000},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        BesWindowWords words;
        ASSERT_TRUE(ComputeBesWindow(WindowRequest(BesFormat::Packed, c.source, c.to), words));
        EXPECT_EQ(words.ulControl & (kFilterX | kFilterY | kShrinkBelowHalfX), c.filters);
        if (c.stepX) {
            EXPECT_EQ(words.ulStepX, c.stepX);
        }
        if (c.stepY) {
            EXPECT_EQ(words.ulStepY, c.stepY);
        }
        // Holds for every row, including those whose exact step is not given: the word must not
        // exceed what the huge shrink is limited to.
        EXPECT_LE(words.ulStepX, 4u * 0x1FFFFC);
        EXPECT_LE(words.field0.ulLastLine, kOverlayMostLastLine);
    }
}

TEST(BesWindow, ACroppedTopStartsEveryPlaneInsideTheSource) {
    // Half the window lies above the screen: the source starts 16 lines down, whatever the depth.
    for (const auto& [format, bytes] : {std::pair{BesFormat::Rgb32, 4u},
                                        {BesFormat::Rgb16, 2u},
                                        {BesFormat::Packed, 2u},
                                        {BesFormat::Planar, 1u}}) {
        BesWindowWords words;
        // The source is not scaled, so 16 hidden window lines are 16 source lines. At 256 pixels a
        // line that makes 16384 bytes for 32-bit RGB, 8192 for two bytes per pixel and 4096 for
        // the luma plane.
        ASSERT_TRUE(ComputeBesWindow(WindowRequest(format, {64, 32}, {0, -16, 64, 16}), words));
        EXPECT_EQ(words.field1.offsets.a, 16 * bytes * 256) << static_cast<int>(format);
    }

    // Bob doubles each field's lines; the chroma of three planes starts on its luma's line.
    BesWindowRequest request = WindowRequest(BesFormat::Planar, {64, 32}, {0, -40, 64, 88});
    request.bBob = request.bAllBuffers = request.bField = true;
    BesWindowWords words;
    ASSERT_TRUE(ComputeBesWindow(request, words));
    // 32 luma lines of 256 bytes are 8192. The plane behind `c` follows with 2048 bytes and the
    // one behind `b` after that, so `c` must lie in 8192 to 10239 and `b` in 10240 to 12287.
    const ULONG luma = 32 * 256;
    for (const BesFieldWords& field : {words.field0, words.field1}) {
        EXPECT_LT(field.offsets.a, luma);
        EXPECT_GE(field.offsets.c, luma);
        EXPECT_LT(field.offsets.c, luma + luma / 4);
        EXPECT_GE(field.offsets.b, luma + luma / 4);
        EXPECT_LT(field.offsets.b, luma + luma / 2);
    }
}

TEST(BesWindow, NothingIsWrittenForAnEmptyRectangleOrAnUnknownFormat) {
    BesWindowWords words;
    EXPECT_FALSE(ComputeBesWindow(WindowRequest(BesFormat::Packed, {0, 8}, {0, 0, 8, 8}), words));
    EXPECT_FALSE(ComputeBesWindow(WindowRequest(BesFormat::Packed, {8, 8}, {0, 0, 8, 0}), words));
    EXPECT_FALSE(ComputeBesWindow(WindowRequest(BesFormat::None, {8, 8}, {0, 0, 8, 8}), words));
}

TEST(OverlayColor, ControlsAreTakenByTheirFlagsAndMappedToTheLumaWord) {
    OverlayScene scene;
    // Brightness 0 to 10000 becomes a signed byte, -128 to 127, in the upper half; contrast 0 to
    // 20000 becomes 0 to 255 in the lower one. The rows build on each other: contrast stays at its
    // default of 128 while only brightness is flagged, and the third row puts brightness back to 0
    // before contrast is tried.
    const struct {
        DWORD flags;
        LONG brightness, contrast;
        std::uint32_t luma;
    } kCases[] = {
        {DDCOLOR_BRIGHTNESS, 10000, 0, 127 << 16 | 128},
        {DDCOLOR_BRIGHTNESS, 0, 0, 0x80 << 16 | 128},
        {DDCOLOR_BRIGHTNESS, 5000, 0, 128},
        {DDCOLOR_CONTRAST, 0, 20000, 255},
        {DDCOLOR_CONTRAST, 0, 10000, 128},
    };
    for (const auto& c : kCases) {
        DDCOLORCONTROL color{};
        color.dwFlags = c.flags;
        color.lBrightness = c.brightness;
        color.lContrast = c.contrast;
        ASSERT_EQ(scene.overlay->ColorControl(2, color), kDone);
        EXPECT_EQ(scene.Word(Reg::OverlayLuma), c.luma)
            << c.flags << " " << c.brightness << " " << c.contrast;
    }
    DDCOLORCONTROL got{};
    // The last rows left both controls at their middle values, so these are the values to read
    // back; a new row at the end of the table has to restore them too.
    ASSERT_EQ(scene.overlay->ColorControl(1, got), kDone);
    EXPECT_EQ(got.dwFlags, 0x43u);
    EXPECT_EQ(got.lBrightness, 5000);
    EXPECT_EQ(got.lContrast, 10000);
    EXPECT_EQ(got.lColorEnable, 1);
    EXPECT_EQ(scene.overlay->ColorControl(3, got), Refused(0x80004001));

    DirectDrawRig& rig = scene.rig;
    // No overlay, so the request is refused, and the luma word keeps its 128 instead of taking on
    // the contrast of 1.
    SurfaceChain rgb = rig.Create({DDSCAPS_OFFSCREENPLAIN, {8, 8}});
    DDCOLORCONTROL set{};
    set.dwFlags = DDCOLOR_CONTRAST;
    set.lContrast = 1;
    EXPECT_EQ(rgb->ColorControl(2, set), Refused(0x80004001));
    EXPECT_EQ(scene.Word(Reg::OverlayLuma), 128u);
}

TEST(OverlayUpdate, AModeSwitchSuspendsTheOverlayAndAPanMovesItsWindow) {
    OverlayScene scene{Source::Uyvy};
    ASSERT_EQ(scene.Show({20, 30, 100, 90}), kDone);
    PDEV& pdev = scene.rig.Pdev();
    EXPECT_TRUE(scene.Word(Reg::OverlayGlobal) & bes_global::kOtherByteOrder);

    // False suspends and true brings the overlay back as it was, without a new update. The flip in
    // between succeeds and must not show it before that.
    SuspendOverlay(pdev, false);
    EXPECT_FALSE(scene.Word(Reg::OverlayControl) & bes_ctl::kEnable);
    EXPECT_FALSE(scene.Word(Reg::OverlayGlobal) & bes_global::kOtherByteOrder);
    ASSERT_EQ(scene.overlay.Flip(), kDone);
    EXPECT_FALSE(scene.Word(Reg::OverlayControl) & bes_ctl::kEnable) << "a flip does not show it";
    SuspendOverlay(pdev, true);
    EXPECT_TRUE(scene.Word(Reg::OverlayControl) & bes_ctl::kEnable);
    EXPECT_TRUE(scene.Word(Reg::OverlayGlobal) & bes_global::kOtherByteOrder);

    UpdateOverlayForPan(pdev, {8, 10});
    EXPECT_EQ(scene.Word(Reg::OverlayWindowX), 12u << 16 | 91);
    EXPECT_EQ(scene.Word(Reg::OverlayWindowY), 20u << 16 | 79);
    ASSERT_EQ(scene.Show({20, 30, 100, 90}, DDOVER_HIDE), kDone);
    // Panning back would give 20 again, so the old value shows that the register was left alone.
    UpdateOverlayForPan(pdev, {0, 0});
    EXPECT_EQ(scene.Word(Reg::OverlayWindowX), 12u << 16 | 91) << "a hidden overlay is not programmed";
}

TEST(OverlayLimits, TheSecondCrtcAndThePrescalerChooseTheTriples) {
    ModeTimingRecord timing{};
    for (ULONG i = 0; i < kLimitTriples; i++) {
        // Each triple differs from all the others, so a wrong choice shows up as the index that
        // was taken instead.
        timing.aLimits[i] = {static_cast<USHORT>(2000 - 10 * i), static_cast<USHORT>(100 + i), 0};
    }
    // A narrower triple, or one that cannot shrink as far, takes over as the walk goes on.
    timing.aLimits[9] = {500, 50, 0};
    const auto Kept = [&](ULONG i) {
        const TimingLimit& t = timing.aLimits[i];
        return LimitTriple{t.cMaxWidth, t.usMinStretch, t.usMinPrescaled};
    };
    const struct {
        const char* name;
        bool prescaling;
        ULONG secondWidth, secondBits;
        bool usable;
        LimitTriple a, b;
    } kCases[] = {
        {"prescaled, second off", true, 0, 16, true, Kept(0), Kept(1)},
        {"prescaled, 800 at 16", true, 800, 16, true, Kept(6), Kept(7)},
        {"prescaled, 1280 at 32", true, 1280, 32, true, Kept(20), Kept(21)},
        {"prescaled, too wide", true, 1600, 16, false, {}, {}},
        {"prescaled, 24 bits", true, 640, 24, false, {}, {}},
        {"unscaled, second off", false, 0, 16, true, Kept(33), Kept(33)},
        {"unscaled, too wide", false, 1600, 32, false, {}, {}},
    };
    DirectDrawRig rig{{}, SmallMode(32)};
    PDEV& pdev = rig.Pdev();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        pdev.d3d.pBlock->options.bPrescaling = c.prescaling;
        CrtcInfo& second = pdev.pInfo->aCrtc[1];
        // The state of the second CRTC is written straight into the driver's record; a width of 0
        // stands for a CRTC that is off.
        second.ulWidth = c.secondWidth;
        second.ulBitsPerPixel = c.secondBits;
        second.flState = c.secondWidth ? 0 : crtc_state::kOff;
        EXPECT_EQ(UpdateOverlayLimits(pdev, timing, false), c.usable);
        const OverlayState& overlay = pdev.directDraw.overlay;
        EXPECT_EQ(overlay.bOverlayUsable, c.usable);
        EXPECT_EQ(overlay.limitA, c.a);
        EXPECT_EQ(overlay.limitB, c.b);
        // After a refusal the triples are empty, and the smallest stretch is not looked at.
        if (c.usable) {
            EXPECT_EQ(overlay.dwMinStretch, c.b.ulMinStretch);
        }
    }

    // A mode beyond the tables.
    EXPECT_TRUE(UpdateOverlayLimits(pdev, {}, true));
    const OverlayState& overlay = pdev.directDraw.overlay;
    EXPECT_TRUE(overlay.bOverlayUsable);
    EXPECT_EQ(overlay.limitB, (LimitTriple{1024, 0, 0}));
    EXPECT_EQ(overlay.aTvLimits[9], (LimitTriple{1024, 0, 0}));
    EXPECT_EQ(overlay.dwMinStretch, 31u);
}

// The key is compared field by field with the stored pixel, and at 8 bits with the first index of its colour.
TEST(OverlayKey, IsSplitByTheModesFields) {
    // At 8 bits, 200 and 255 have the same colour as index 3 and give 3, while 7 has a colour of
    // its own and stays 7. 0x7C1F is split 5-5-5 into 31, 0 and 31, and 0x07E0 is split 5-6-5 into
    // green 63, unwidened in both cases.
    const struct {
        int bits;
        ULONG key;
        BYTE red, green, blue;
    } kCases[] = {
        {8, 200, 3, 3, 3},       {8, 255, 3, 3, 3},      {8, 7, 7, 7, 7},
        {15, 0x7C1F, 31, 0, 31}, {16, 0x07E0, 0, 63, 0}, {32, 0x123456, 0x12, 0x34, 0x56},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message{} << c.bits << " bits, key " << c.key);
        DirectDrawRig rig{{}, SmallMode(c.bits)};
        PDEV& pdev = rig.Pdev();
        // Blackens the whole palette first, so that no entry of the default colours matches one of
        // the keys before the intended index does.
        for (VIDEO_CLUTDATA& entry : pdev.palette.aColors) entry = {0, 0, 0, 0};
        pdev.palette.aColors[3] = pdev.palette.aColors[200] = pdev.palette.aColors[255] = {10, 20, 30, 0};
        pdev.palette.aColors[7] = {1, 2, 3, 0};
        SetOverlayColorKey(pdev, c.key);
        EXPECT_EQ(ReadReg(pdev.pRegisters, DacReg::OverlayKeyMode), kOverlayKeyOn);
        EXPECT_EQ(ReadReg(pdev.pRegisters, DacReg::OverlayKeyRed), c.red);
        EXPECT_EQ(ReadReg(pdev.pRegisters, DacReg::OverlayKeyGreen), c.green);
        EXPECT_EQ(ReadReg(pdev.pRegisters, DacReg::OverlayKeyBlue), c.blue);
        EXPECT_EQ(ReadReg(pdev.pRegisters, DacReg::OverlayKeyMaskGreen), kOverlayKeyAllBits);
    }
}

}  // namespace
