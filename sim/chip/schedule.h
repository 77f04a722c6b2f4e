// When the chip carries out the work that it has been given.
#pragma once

namespace sim {

enum class Schedule {
    Eager,       // at once
    Lazy,        // a little at a time, and only while the driver waits
    Held,        // not at all
    Discarding,  // at once, but only fences take effect: what the driver costs, without the drawing
};

}  // namespace sim
