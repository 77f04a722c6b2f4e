// The miniport's stand-in: it serves the driver's I/O controls and interrupts on the chip model, and lets a
// test watch and disturb them. docs/miniport.md is the contract that it meets.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <span>
#include <vector>

#include "sim/miniport/board.h"

namespace sim {

struct LoggedControl {
    int head;
    DWORD code;
    std::vector<BYTE> input;
};

class Miniport {
public:
    Miniport(Environment& environment, Chip& chip, const MiniportConfig& config);

    // What the graphics engine hands to the driver for a head.
    HANDLE Handle(int head) { return &board_.heads.at(head); }

    // The two buffers may be the same. Faults on a strange handle, a control that is not served and a
    // buffer of the wrong size: a driver that ignores the status would hide those.
    DWORD IoControl(HANDLE handle, DWORD code, std::span<const BYTE> in, std::span<BYTE> out,
                    DWORD& returned);

    AdapterShared& Shared() { return board_.shared; }
    sim::Registry& Registry() { return board_.registry; }
    MiniportMemory& Memory() { return board_.memory; }
    sim::Outputs& Outputs() { return board_.outputs; }
    InterruptService& Interrupts() { return board_.interrupts; }
    HeadState& Head(int head) { return board_.heads.at(head); }
    bool VideoPortRunning() const { return board_.videoPortRunning; }
    MemoryWindow Window(int head) const { return board_.router.Window(head); }
    const std::optional<HeadLayout>& Desktop(int head) const { return board_.displays.Desktop(head); }

    // Of a running miniport, `refusesLayout`, `pipeResources`, `defaultUsages`, `tvAttached` and `cursorType`
    // can still be changed. The capabilities are changed in Shared().info.
    MiniportConfig& Config() { return board_.config; }

    // Every control received, refused or not, since the log was last cleared.
    std::vector<LoggedControl>& Log() { return log_; }
    int CountOf(DWORD code) const;

    template <typename Control>
    std::vector<typename Control::Input> Requests() const {
        std::vector<typename Control::Input> requests;
        for (const LoggedControl& entry : log_) {
            if (entry.code == Control::kCode) requests.push_back(Load<typename Control::Input>(entry.input));
        }
        return requests;
    }

    // From now on the control fails and does nothing: always, or for the requests that the test picks.
    template <typename Control>
    void Refuse(std::function<bool(const typename Control::Input&)> picks = nullptr) {
        refusals_[Control::kCode] = [picks](std::span<const BYTE> in) {
            return !picks || picks(Load<typename Control::Input>(in));
        };
    }

    // From now on the control's replies pass through `edit`.
    template <typename Control>
    void EditReplies(std::function<void(typename Control::Output&)> edit) {
        edits_[Control::kCode] = [edit](std::span<BYTE> out) {
            auto reply = Load<typename Control::Output>(out);
            edit(reply);
            std::memcpy(out.data(), &reply, out.size());
        };
    }

    // Ends all refusals and edits.
    void Behave();

private:
    template <typename Record>
    static Record Load(std::span<const BYTE> bytes) {
        Record record{};
        if (!bytes.empty()) std::memcpy(&record, bytes.data(), bytes.size());
        return record;
    }

    int HeadOf(HANDLE handle);

    Board board_;
    std::vector<LoggedControl> log_;
    std::map<DWORD, std::function<bool(std::span<const BYTE>)>> refusals_;
    std::map<DWORD, std::function<void(std::span<BYTE>)>> edits_;
};

}  // namespace sim
