/*
 * Routes an I/O control from a handle and a code to the function that serves it on the board. The
 * handle gives the head, the code finds a row in one of six tables, and the row gives the buffer
 * sizes and the function. A refusal cuts in before that function runs, an edit after it has
 * succeeded.
 */
#include "sim/miniport/miniport.h"

#include <algorithm>

#include "sim/fault.h"
#include "sim/miniport/controls.h"

namespace sim {
namespace {

const ControlRow& FindRow(DWORD code) {
    for (const auto rows : {VideoControls(), AdapterControls(), RegistryControls(), HeadControls(),
                            OutputControls(), VideoPortControls()}) {
        const auto found = std::ranges::find(rows, code, &ControlRow::code);
        if (found != rows.end()) return *found;
    }
    Fault("I/O control %#x is not served", code);
}

}  // namespace

Miniport::Miniport(Environment& environment, Chip& chip, const MiniportConfig& config)
    : board_{environment, chip, config} {}

DWORD Miniport::IoControl(HANDLE handle, DWORD code, std::span<const BYTE> in, std::span<BYTE> out,
                          DWORD& returned) {
    const int head = HeadOf(handle);
    const ControlRow& row = FindRow(code);
    const auto fits = [](std::size_t size, ULONG expected) {
        return size == expected || expected == kAnySize;
    };
    if (!fits(in.size(), row.inputSize) || !fits(out.size(), row.outputSize)) {
        Fault("I/O control %#x has buffers of the wrong size: %zu bytes in and %zu out", code, in.size(),
              out.size());
    }
    // Logged before a refusal or the serve function, with a copy of the input, since the reply may
    // be written over the same buffer.
    log_.push_back({head, code, {in.begin(), in.end()}});

    returned = 0;
    // The test with contains keeps operator[] from adding an empty function, which would throw
    // when called.
    if (refusals_.contains(code) && refusals_[code](in)) return ERROR_INVALID_FUNCTION;
    const DWORD status = row.serve(board_, head, in, out);
    if (status != NO_ERROR) return status;
    if (edits_.contains(code)) edits_[code](out);
    returned = out.size();
    return NO_ERROR;
}

int Miniport::CountOf(DWORD code) const {
    return std::ranges::count(log_, code, &LoggedControl::code);
}

void Miniport::Behave() {
    refusals_.clear();
    edits_.clear();
}

int Miniport::HeadOf(HANDLE handle) {
    for (ULONG head = 0; head < kHeadCount; ++head) {
        if (handle == Handle(head)) return head;
    }
    Fault("an I/O control is sent to %p, which is no head's handle", handle);
}

}  // namespace sim
