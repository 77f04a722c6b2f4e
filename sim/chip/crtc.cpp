/*
 * Works out the beam's position from the clock on demand: LinesScanned counts the lines since
 * SetTiming last restarted the scan, and the line, the field and the next events all follow from
 * that count. SetStart uses the same times to settle when a new address shows. ScanOut does not
 * look at the beam: it builds a whole picture from start_, latched or not.
 */
#include "sim/chip/crtc.h"

#include "sim/chip/color.h"
#include "sim/chip/memory.h"
#include "sim/fault.h"

namespace sim {
namespace {

const ColorFormat& FormatOfDepth(int bitsPerPixel) {
    switch (bitsPerPixel) {
        case 8: return kRgb332;
        case 15: return kArgb1555;
        case 16: return kRgb565;
        case 24: return kRgb888;
        case 32: return kArgb8888;
        default: Fault("a display controller cannot show %d bits per pixel", bitsPerPixel);
    }
}

std::uint32_t ApplyGamma(const Crtc::GammaRamp& gamma, Argb color) {
    const auto& [red, green, blue] = gamma;
    return MakeArgb(0, red[RedOf(color)], green[GreenOf(color)], blue[BlueOf(color)]);
}

}  // namespace

void Crtc::SetMode(const CrtcMode& mode, std::uint32_t start) {
    if (mode.width <= 0 || mode.height <= 0 || mode.refreshHz <= 0) {
        Fault("a display controller cannot show %d x %d at %d Hz", mode.width, mode.height, mode.refreshHz);
    }
    mode_ = mode;
    // With both addresses the same, DisplayedStart gives the new one whatever latch time an
    // earlier SetStart left behind.
    start_ = previousStart_ = start;
    zoom_ = 1;
    SetTiming(mode);
}

void Crtc::SetZoom(int factor) {
    if (factor < 1) Fault("a display controller cannot zoom by %d", factor);
    zoom_ = factor;
}

void Crtc::TurnOff() {
    // Without a mode ScanOut gives an empty picture, but the beam may go on with the idle timing.
    mode_.reset();
    SetTiming(idleTiming_);
}

void Crtc::SetTiming(const std::optional<CrtcMode>& timing) {
    timing_ = timing;
    // Must come before NextBlankAt, which counts its lines from this moment.
    scanBeganAt_ = clock_.Now();
    untakenBlankAt_ = NextBlankAt();
}

void Crtc::SetStart(std::uint32_t start) {
    // Has to be read before start_ is overwritten. If A is shown and B and then C are set before
    // the blank, this stays A, and B is never displayed.
    previousStart_ = DisplayedStart();
    start_ = start;
    startLatchesAt_ = IsScanning() && !InVerticalBlank() ? NextBlankAt() : clock_.Now();
}

// Needs a timing, so callers ask IsScanning first. The division comes last, so that only whole
// lines are dropped.
std::uint64_t Crtc::LinesScanned() const {
    return (clock_.Now() - scanBeganAt_) * FrameLines() * timing_->refreshHz / Clock::kTicksPerSecond;
}

int Crtc::Line() const {
    return IsScanning() ? LinesScanned() % FrameLines() : 0;
}

bool Crtc::InOddField() const {
    return IsScanning() && timing_->interlaced && LinesScanned() / FrameLines() % 2;
}

std::uint64_t Crtc::NextTimeOnLine(int line) const {
    const std::uint64_t following = LinesScanned() + 1;
    const std::uint64_t lines = following + (line + FrameLines() - following % FrameLines()) % FrameLines();
    const int linesPerSecond = FrameLines() * timing_->refreshHz;
    // Rounded up, for a tick earlier LinesScanned would still give the line before.
    return scanBeganAt_ + (lines * Clock::kTicksPerSecond + linesPerSecond - 1) / linesPerSecond;
}

std::uint64_t Crtc::NextLineAt() const {
    return IsScanning() ? NextTimeOnLine(Line() + 1) : kNever;
}

std::uint64_t Crtc::NextBlankAt() const {
    return IsScanning() ? NextTimeOnLine(VisibleLines()) : kNever;
}

std::uint64_t Crtc::NextFrameAt() const {
    return IsScanning() ? NextTimeOnLine(0) : kNever;
}

bool Crtc::TakeBlank() {
    if (clock_.Now() < untakenBlankAt_) return false;
    // The next blank is later than now, so each is reported once, and several missed ones count as
    // one.
    untakenBlankAt_ = NextBlankAt();
    return true;
}

std::uint32_t Crtc::LineStart(int y) const {
    const int line = y / zoom_;
    if (!mode_->interlaced) return start_ + line * mode_->pitchBytes;
    const std::uint32_t field = line % 2 ? start_ : otherFieldStart_;
    return field + line / 2 * 2 * mode_->pitchBytes;
}

std::uint32_t Crtc::StoredPixel(std::span<const std::uint8_t> videoMemory, int x, int y) const {
    const int bytes = FormatOfDepth(mode_->bitsPerPixel).bytes;
    return LoadPixel(&videoMemory[LineStart(y) + x / zoom_ * bytes], bytes);
}

Picture Crtc::ScanOut(std::span<const std::uint8_t> videoMemory) const {
    if (!mode_) return {};
    const ColorFormat& format = FormatOfDepth(mode_->bitsPerPixel);
    // Rounded up for a last pixel that is only partly shown: 801 across at zoom 2 reads 401
    // pixels.
    const int lineWidth = (mode_->width + zoom_ - 1) / zoom_;
    for (const int y : {mode_->height - 1, mode_->height - 2}) {
        if (y < 0) continue;
        const std::uint64_t end = std::uint64_t{LineStart(y)} + lineWidth * format.bytes;
        if (end > videoMemory.size())
            Fault("the scan-out from %#x runs past the end of video memory", start_);
    }

    const auto colorOf = [&](std::uint32_t pixel) {
        if (format.bytes == 1) return palette[pixel];
        return gamma ? ApplyGamma(*gamma, format.unpack(pixel)) : format.unpack(pixel);
    };
    Picture picture{mode_->width, mode_->height};
    std::uint32_t* shown = picture.pixels.data();
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* line = &videoMemory[LineStart(y)];
        for (int x = 0; x < picture.width; ++x) {
            *shown++ = colorOf(LoadPixel(line + x / zoom_ * format.bytes, format.bytes)) & kWhiteRgb;
        }
    }
    return picture;
}

}  // namespace sim
