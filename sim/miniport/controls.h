// The table of the I/O controls that the miniport serves. A row is made from its handler, whose
// parameter names the control and so gives the code and the sizes that the buffers must have.
#pragma once

#include <cstring>
#include <span>

#include "platform/io_control.h"
#include "sim/miniport/board.h"

namespace sim {

// The buffers are copies: a reply reaches the driver only when the status stays NO_ERROR.
template <typename Control>
struct Call {
    Board& board;
    int head;
    typename Control::Input in{};
    typename Control::Output out{};  // starts as the driver left it
    DWORD status = NO_ERROR;

    void FailUnless(bool condition, DWORD error = ERROR_INVALID_PARAMETER) {
        if (!condition) status = error;
    }
};

// The size of a buffer that the row's handler checks itself.
constexpr ULONG kAnySize = 0xFFFFFFFF;

struct ControlRow {
    DWORD code;
    ULONG inputSize;
    ULONG outputSize;
    DWORD (*serve)(Board& board, int head, std::span<const BYTE> in, std::span<BYTE> out);
};

template <typename Control>
Control ControlServedBy(void (*handler)(Call<Control>&));

template <auto handler>
constexpr ControlRow Row() {
    using Control = decltype(ControlServedBy(handler));
    return {Control::kCode, Control::kInputSize, Control::kOutputSize,
            [](Board& board, int head, std::span<const BYTE> in, std::span<BYTE> out) {
                Call<Control> call{board, head};
                if (!in.empty()) std::memcpy(&call.in, in.data(), in.size());
                if (!out.empty()) std::memcpy(&call.out, out.data(), out.size());
                handler(call);
                if (!out.empty() && call.status == NO_ERROR) std::memcpy(out.data(), &call.out, out.size());
                return call.status;
            }};
}

std::span<const ControlRow> VideoControls();
std::span<const ControlRow> AdapterControls();
std::span<const ControlRow> RegistryControls();
std::span<const ControlRow> HeadControls();
std::span<const ControlRow> OutputControls();
std::span<const ControlRow> VideoPortControls();

}  // namespace sim
