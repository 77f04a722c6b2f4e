// One of the two display controllers: the mode that the miniport gave it, where its beam stands, and
// the picture that it makes of video memory.
#pragma once

#include <array>
#include <cstdint>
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
};

class Crtc {
public:
    static constexpr int kLevels = 256;
    using Palette = std::array<std::uint32_t, kLevels>;                  // 0x00RRGGBB
    using GammaRamp = std::array<std::array<std::uint8_t, kLevels>, 3>;  // red, green, blue

    explicit Crtc(const Clock& clock) : clock_{clock} {}

    // Starts the scan at once, from byte `start` of video memory.
    void SetMode(const CrtcMode& mode, std::uint32_t start);
    void TurnOff() { mode_.reset(); }
    const std::optional<CrtcMode>& Mode() const { return mode_; }

    // Takes effect when the next vertical blank begins.
    void SetStart(std::uint32_t start);
    std::uint32_t ProgrammedStart() const { return start_; }
    std::uint32_t DisplayedStart() const;

    Palette palette{};               // serves 8 bits per pixel
    std::optional<GammaRamp> gamma;  // serves the other depths

    // The beam stands still, on line 0, while the controller is off.
    int Line() const;
    bool InVerticalBlank() const;
    std::uint64_t BlanksBegun() const;
    std::uint64_t TicksToNextLine() const;
    std::uint64_t TicksToNextBlankEdge() const;

    Picture ScanOut(std::span<const std::uint8_t> videoMemory) const;

private:
    int TotalLines() const;
    std::uint64_t LinesScanned() const;
    std::uint64_t TicksUntil(std::uint64_t linesScanned) const;

    const Clock& clock_;
    std::optional<CrtcMode> mode_;
    std::uint64_t modeSetAt_ = 0;
    std::uint32_t start_ = 0;
    std::uint32_t previousStart_ = 0;
    std::uint64_t startLatchesAtBlank_ = 0;
};

}  // namespace sim
