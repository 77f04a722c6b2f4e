// The PALOBJ from which the driver reads the colours that it is asked to load.
#pragma once

#include "platform/gdi.h"
#include "sim/engine/live.h"
#include "sim/engine/palette.h"

namespace sim {

struct PaletteObject : PALOBJ, Live<PaletteObject> {
    static constexpr char kName[] = "palette object";

    explicit PaletteObject(const Palette& colors) : PALOBJ{}, palette{colors} {}

    Palette palette;
};

}  // namespace sim
