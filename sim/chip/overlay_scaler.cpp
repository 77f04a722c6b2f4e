/*
 * Keeps the overlay's registers and paints its window into a picture. Writes go into a plain array
 * of words that DrawOver and SourceColor decode as they draw; a control write also names the set
 * of planes to show next. DrawOver walks the window, holds the stored screen pixel against the
 * key, turns the place in the window into a source pixel with fixed-point steps, and has
 * SourceColor fetch and convert it. Source reads pass through Byte or Pixel, which check them
 * against the end of video memory.
 */
#include "sim/chip/overlay_scaler.h"

#include <algorithm>

#include "sim/chip/color.h"
#include "sim/chip/memory.h"
#include "sim/fault.h"

namespace sim {
namespace {

constexpr std::uint32_t kFirst = static_cast<std::uint32_t>(Reg::OverlayPlaneA);
constexpr std::uint32_t kEnd = static_cast<std::uint32_t>(Reg::OverlayStatus) + 4;
constexpr int kStepShift = 16;
constexpr int kMiddleChroma = 128;
constexpr int kUnitContrast = 128;

int High(std::uint32_t word) {
    return static_cast<int>(word >> 16);
}

int Low(std::uint32_t word) {
    return static_cast<int>(word & 0xFFFF);
}

// Studio-range YUV, as video is recorded.
Argb RgbOfYuv(int y, int u, int v) {
    // The factors are in 256ths, and the added 128 rounds. With both chromas at 128, y = 235 gives
    // 298 * 219 = 65262 and (65262 + 128) >> 8 = 255, while y = 16 gives 0. Input beyond that
    // range overshoots, hence the clamping.
    const int c = 298 * (y - 16);
    const int d = u - kMiddleChroma;
    const int e = v - kMiddleChroma;
    return MakeArgb(0, ClampLevel((c + 409 * e + 128) >> 8), ClampLevel((c - 100 * d - 208 * e + 128) >> 8),
                    ClampLevel((c + 516 * d + 128) >> 8));
}

// The fields of a stored pixel that the key compares, as the DAC splits them for the depth.
std::array<std::uint8_t, 3> KeyFields(std::uint32_t pixel, int bitsPerPixel) {
    // A field keeps its own width and is not widened to 8 bits, so the key has to be in the same
    // units: 0xF81F at 16 bits gives 31, 0, 31.
    const auto Field = [&](int shift, int bits) {
        return static_cast<std::uint8_t>(pixel >> shift & ((1u << bits) - 1));
    };
    switch (bitsPerPixel) {
        // An 8-bit pixel is a single field, so it stands in all three places and has to pass all
        // three comparisons.
        case 8: return {Field(0, 8), Field(0, 8), Field(0, 8)};
        case 15: return {Field(10, 5), Field(5, 5), Field(0, 5)};
        case 16: return {Field(11, 5), Field(5, 6), Field(0, 5)};
        default: return {Field(16, 8), Field(8, 8), Field(0, 8)};
    }
}

// A mask of 0 makes its field match whatever the pixel holds; three such masks match every pixel.
bool MatchesKey(const OverlayKey& key, const std::array<std::uint8_t, 3>& fields) {
    for (int i = 0; i < 3; ++i) {
        if ((fields[i] & key.mask[i]) != (key.color[i] & key.mask[i])) return false;
    }
    return true;
}

}  // namespace

bool OverlayScaler::IsOwnRegister(Reg reg) {
    const std::uint32_t offset = static_cast<std::uint32_t>(reg);
    return offset >= kFirst && offset < kEnd && offset % 4 == 0;
}

// Does no check of its own: a register below the first one would wrap to a huge index, so
// IsOwnRegister has to hold for `reg`.
std::uint32_t OverlayScaler::Index(Reg reg) {
    return (static_cast<std::uint32_t>(reg) - kFirst) / 4;
}

std::uint32_t OverlayScaler::Read(Reg reg) const {
    // The status is worked out from the clock at each read; its word in the array is never filled.
    if (reg == Reg::OverlayStatus) return ShownSet();
    return At(reg);
}

void OverlayScaler::Write(Reg reg, std::uint32_t value) {
    if (reg == Reg::OverlayStatus) Fault("the overlay's status register is written with %#x", value);
    At(reg) = value;
    if (reg != Reg::OverlayControl) return;
    // Like the CRTC's start: a frame is finished from the set that it began with.
    shownSet_ = ShownSet();
    // This must follow the line above, because ShownSet still judges by the old pending set and
    // its time. An earlier choice whose blank has passed has become the shown set by now; one
    // still waiting is replaced without having been shown.
    pendingSet_ = (value & bes_ctl::kSetMask) >> bes_ctl::kSetShift;
    // A time of 0 has always passed, so without a running scan, or inside the blank, the new set
    // counts at once.
    setLatchesAt_ = crtc_.IsScanning() && !crtc_.InVerticalBlank() ? crtc_.NextBlankAt() : 0;
}

std::uint32_t OverlayScaler::ShownSet() const {
    return clock_.Now() >= setLatchesAt_ ? pendingSet_ : shownSet_;
}

std::uint8_t OverlayScaler::Byte(std::uint32_t address) const {
    if (address >= videoMemory_.size()) Fault("the overlay reads %#x, outside video memory", address);
    return videoMemory_[address];
}

std::uint32_t OverlayScaler::Pixel(std::uint32_t address, int bytes) const {
    // The sum is made in 64 bits, since 0xFFFFFFFE + 4 would wrap to 2 in 32 bits and pass the
    // check.
    if (std::uint64_t{address} + bytes > videoMemory_.size())
        Fault("the overlay reads %#x, outside video memory", address);
    return LoadPixel(&videoMemory_[address], bytes);
}

// x and y count pixels and lines from the set's addresses; chroma is shared by two pixels across and, of
// three planes, by two lines down.
std::uint32_t OverlayScaler::SourceColor(std::uint32_t set, std::uint32_t x, std::uint32_t y) const {
    const std::uint32_t global = At(Reg::OverlayGlobal);
    const std::uint32_t control = At(Reg::OverlayControl);
    const std::uint32_t pitch = At(Reg::OverlayPitch);
    const std::uint32_t a = At(OverlayPlaneReg(Reg::OverlayPlaneA, set));
    int luma, u, v;
    switch (global & bes_global::kFormatMask) {
        case bes_global::kPacked:
        case bes_global::kPacked | bes_global::kOtherByteOrder: {
            // Two pixels share four bytes, and the pitch counts pixels of two bytes. For x = 5 the
            // pair starts 8 bytes into the line; with luma first, luma is byte 10, u byte 9 and v
            // byte 11.
            const std::uint32_t pair = a + y * pitch * 2 + (x & ~1u) * 2;
            const bool chromaFirst = global & bes_global::kOtherByteOrder;
            const int lumaAt = chromaFirst ? 1 : 0;
            const int chromaAt = chromaFirst ? 0 : 1;
            luma = Byte(pair + (x & 1) * 2 + lumaAt);
            u = Byte(pair + chromaAt);
            v = Byte(pair + chromaAt + 2);
            break;
        }
        case bes_global::kThreePlanes: {
            luma = Byte(a + y * pitch + x);
            // The chroma planes have half the pitch: with a pitch of 720, x = 5 and y = 3 lead to
            // 1 * 360 + 2 = 362.
            const std::uint32_t chroma = y / 2 * (pitch / 2) + x / 2;
            v = Byte(At(OverlayPlaneReg(Reg::OverlayPlaneC, set)) + chroma);
            u = Byte(At(OverlayPlaneReg(Reg::OverlayPlaneB, set)) + chroma);
            break;
        }
        // The RGB formats return here, so brightness, contrast and the colour switch below act on
        // YUV alone.
        case bes_global::kRgb15: return kArgb1555.unpack(Pixel(a + (y * pitch + x) * 2, 2)) & kWhiteRgb;
        case bes_global::kRgb16: return kRgb565.unpack(Pixel(a + (y * pitch + x) * 2, 2)) & kWhiteRgb;
        case bes_global::kRgb32: return kArgb8888.unpack(Pixel(a + (y * pitch + x) * 4, 4)) & kWhiteRgb;
        default: Fault("the overlay has no format it knows (%#x)", global);
    }
    const std::uint32_t lumaControl = At(Reg::OverlayLuma);
    const int contrast = static_cast<int>(lumaControl & 0xFF);
    // NOLINTNEXTLINE(bugprone-signed-char-misuse): the brightness is a signed byte
    const int brightness = static_cast<std::int8_t>(lumaControl >> 16 & 0xFF);
    // A contrast of 128 changes nothing. Luma 100 with contrast 160 and brightness -10 gives 125 -
    // 10 = 115.
    luma = static_cast<int>(ClampLevel(luma * contrast / kUnitContrast + brightness));
    if (control & bes_ctl::kColorOff) u = v = kMiddleChroma;
    return RgbOfYuv(luma, u, v);
}

void OverlayScaler::DrawOver(Picture& picture, const OverlayKey& key) const {
    const std::uint32_t control = At(Reg::OverlayControl);
    // The mode is dereferenced further down for its depth, so this test has to stay ahead of it.
    if (!(control & bes_ctl::kEnable) || !crtc_.Mode()) return;
    const std::uint32_t set = ShownSet();
    const std::uint32_t global = At(Reg::OverlayGlobal);
    // With the high pixel clock the source moves on once in two screen pixels: a step of one
    // source pixel shows columns 0, 0, 1, 1.
    const int pixelsPerStep = global & bes_global::kHighPixelClock ? 2 : 1;
    // Both ends belong to the window, which is why the loops below run with <=.
    const int left = High(At(Reg::OverlayWindowX)), right = Low(At(Reg::OverlayWindowX));
    const int top = High(At(Reg::OverlayWindowY)), bottom = Low(At(Reg::OverlayWindowY));
    const std::uint32_t stepX = At(Reg::OverlayStepX), stepY = At(Reg::OverlayStepY);
    const std::uint32_t startX = At(Reg::OverlayStartX);
    const std::uint32_t lastX = At(Reg::OverlaySourceWidth) >> kStepShift;
    // Odd sets show field 0, even ones field 1; both start on the line that their addresses name.
    const bool field0 = set % 2;
    const std::uint32_t weight = At(field0 ? Reg::OverlayWeightField0 : Reg::OverlayWeightField1);
    const std::uint32_t startY = weight & kOverlayWeightNegative ? 0 : weight & 0xFFFF;
    const std::uint32_t lastY = At(field0 ? Reg::OverlayLastLineField0 : Reg::OverlayLastLineField1);
    const int bitsPerPixel = crtc_.Mode()->bitsPerPixel;

    for (int y = std::max(top, 0); y <= std::min(bottom, picture.height - 1); ++y) {
        const std::uint32_t sy = std::min((startY + (y - top) * stepY) >> kStepShift, lastY);
        for (int x = std::max(left, 0); x <= std::min(right, picture.width - 1); ++x) {
            if (key.on && !MatchesKey(key, KeyFields(crtc_.StoredPixel(videoMemory_, x, y), bitsPerPixel)))
                continue;
            const std::uint32_t step = (x - left) / pixelsPerStep;
            const std::uint32_t sx = std::min((startX + step * stepX) >> kStepShift, lastX);
            picture.At(x, y) = SourceColor(set, sx, sy);
        }
    }
}

}  // namespace sim
