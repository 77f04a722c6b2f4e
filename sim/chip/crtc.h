// One of the two display controllers: the mode that the miniport gave it, where its beam stands, and
// the picture that it makes of video memory.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "sim/environment.h"
#include "sim/picture.h"

namespace sim {

constexpr int kCrtcs = 2;

struct CrtcMode {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;  // 8, 15, 16, 24 or 32
    int pitchBytes = 0;
    int refreshHz = 60;
    // Two fields, each of every other line, woven into one picture. The beam scans them one after the
    // other, the odd one every other time.
    bool interlaced = false;
};

class Crtc {
public:
    static constexpr int kBlankLines = 45;
    static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

    static constexpr int kLevels = 256;
    using Palette = std::array<std::uint32_t, kLevels>;                  // 0x00RRGGBB
    using GammaRamp = std::array<std::array<std::uint8_t, kLevels>, 3>;  // red, green, blue

    // While it has no mode, the beam keeps `idleTiming`; without that, it stands still on line 0.
    Crtc(const Clock& clock, std::optional<CrtcMode> idleTiming)
        : clock_{clock}, idleTiming_{idleTiming}, timing_{idleTiming} {}

    // Starts the scan at once, from byte `start` of video memory.
    void SetMode(const CrtcMode& mode, std::uint32_t start);
    void TurnOff();
    const std::optional<CrtcMode>& Mode() const { return mode_; }

    // The frame being scanned is finished from the old address: the new one is latched in the vertical blank.
    void SetStart(std::uint32_t start);

    // Each pixel from memory is shown `factor` times across and down, so the picture shows a window of
    // the mode's size divided by it. A mode starts unzoomed.
    void SetZoom(int factor);
    int Zoom() const { return zoom_; }
    std::uint32_t ProgrammedStart() const { return start_; }

    // Of an interlaced picture, `SetStart` gives the field of the odd lines and this one that of the even
    // lines; each field steps two lines of the pitch.
    void SetOtherFieldStart(std::uint32_t start) { otherFieldStart_ = start; }
    std::uint32_t OtherFieldStart() const { return otherFieldStart_; }
    std::uint32_t DisplayedStart() const { return clock_.Now() >= startLatchesAt_ ? start_ : previousStart_; }

    Palette palette{};               // serves 8 bits per pixel
    std::optional<GammaRamp> gamma;  // serves the other depths

    bool IsScanning() const { return timing_.has_value(); }
    int Line() const;
    bool InVerticalBlank() const { return timing_ && Line() >= VisibleLines(); }
    bool InOddField() const;

    // Times on the clock, later than now; kNever while the beam stands still.
    std::uint64_t NextLineAt() const;
    std::uint64_t NextBlankAt() const;
    std::uint64_t NextFrameAt() const;

    // Whether a vertical blank has begun since the last call.
    bool TakeBlank();

    // As stored in video memory, at a place of the picture; the mode must be set.
    std::uint32_t StoredPixel(std::span<const std::uint8_t> videoMemory, int x, int y) const;

    // The next frame, without the cursor.
    Picture ScanOut(std::span<const std::uint8_t> videoMemory) const;

private:
    void SetTiming(const std::optional<CrtcMode>& timing);
    // An interlaced picture is scanned a field at a time, and a field has half of its lines.
    int VisibleLines() const { return timing_->interlaced ? timing_->height / 2 : timing_->height; }
    int FrameLines() const { return VisibleLines() + kBlankLines; }
    std::uint64_t LinesScanned() const;
    std::uint64_t NextTimeOnLine(int line) const;

    const Clock& clock_;
    const std::optional<CrtcMode> idleTiming_;
    std::optional<CrtcMode> timing_;
    std::optional<CrtcMode> mode_;
    std::uint64_t scanBeganAt_ = clock_.Now();
    std::uint64_t untakenBlankAt_ = NextBlankAt();
    // Where line `y` of the picture begins in video memory.
    std::uint32_t LineStart(int y) const;

    std::uint32_t start_ = 0;
    std::uint32_t otherFieldStart_ = 0;
    std::uint32_t previousStart_ = 0;
    std::uint64_t startLatchesAt_ = 0;
    int zoom_ = 1;
};

}  // namespace sim
