// The miniport's flip service: it points the CRTCs at new surfaces in their vertical blanks, and tells the
// driver through the shared block when it has.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "chip/overlay.h"
#include "core/adapter_shared.h"
#include "sim/chip/chip.h"
#include "sim/chip/trace.h"

namespace sim {

class FlipService {
public:
    FlipService(Chip& chip, FlipShared& shared) : chip_{chip}, shared_{shared} {}

    // When the chip gets to the requests.
    void Request(const FirstCrtcFlip& flip);
    void Request(const SecondCrtcFlip& flip);
    void Request(const SecondCrtcRegisters& registers);
    void Request(const OverlayFlip& flip);

    void OnVerticalBlank(int crtc);

    // Whether the last request for the first CRTC has yet to take effect wherever it applies. The shared bits
    // would not do: they may be those of a later flip, whose request lies behind the one who asks.
    bool IsFirstFlipPending() const { return waiting_[0] || (waiting_[1] && waiting_[1]->followsFirst); }

    // A controller that is given another mode, or none, drops its flip.
    void Cancel(int crtc);

private:
    struct Flip {
        ULONG start;  // in bytes
        ULONG interval;
        bool followsFirst = false;
        std::optional<ULONG> otherField{};    // of an interlaced picture: the field of its even lines
        std::vector<RegisterWrite> others{};  // starts of the other planes, words only
    };

    std::optional<ULONG> TakeSecondUpdate();
    void LoadOverlaySet();
    void ServeUnqueuedFlip(int crtc);
    void Show(int crtc, ULONG start, std::optional<ULONG> otherField = {},
              const std::vector<RegisterWrite>& others = {});
    void ClearPending(int crtc, ULONG bits);

    Chip& chip_;
    FlipShared& shared_;
    std::array<std::optional<Flip>, kCrtcs> waiting_;
    std::array<ULONG, kCrtcs> blanksSinceFlip_{};
    std::optional<OverlayFlip> overlay_;
};

}  // namespace sim
