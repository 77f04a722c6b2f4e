// When the chip carries out the work that it has been given.
#pragma once

namespace sim {

enum class Schedule {
    Eager,  // at once
    Lazy,   // a little at a time, and only while the driver waits
    Held,   // not at all
};

}  // namespace sim
