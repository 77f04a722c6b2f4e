// What the driver made of a DirectDraw call.
#pragma once

#include <iosfwd>

#include "platform/ddraw.h"

namespace sim {

struct Answer {
    bool handled = false;
    HRESULT code = DD_OK;

    // The code of a call that was not handled means nothing.
    bool operator==(const Answer& other) const {
        return handled == other.handled && (!handled || code == other.code);
    }
};

constexpr Answer Refused(HRESULT code) {
    return {true, code};
}

constexpr Answer kDone{true, DD_OK};
constexpr Answer kNotHandled{};
constexpr Answer kBusy = Refused(DDERR_WASSTILLDRAWING);

// Whether the runtime tries a call again for as long as the driver is busy.
enum class Wait { No, Yes };

std::ostream& operator<<(std::ostream& out, const Answer& answer);

}  // namespace sim
