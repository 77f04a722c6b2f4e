// How source pixels become target pixels.
#pragma once

#include <memory>
#include <vector>

#include "platform/gdi.h"
#include "sim/engine/live.h"
#include "sim/engine/palette.h"

namespace sim {

class Translation : public XLATEOBJ, public Live<Translation> {
public:
    static constexpr char kName[] = "translation";

    // XO_TRIVIAL: pixels stay as they are. It has no vector.
    static Translation Trivial();

    // XO_TABLE: a source pixel is an index into the vector.
    static Translation Table(std::vector<Pixel> pixels);

    // XO_TO_MONO: the background becomes 1 and all else 0. For a source of up to 8 bits a pixel it is
    // also a table; for others the vector's only entry is the background.
    static Translation ToMono(ULONG sourceFormat, Pixel background);

    // No flags and no vector: each pixel goes by way of its colour.
    static Translation Flagless(const Palette& source, const Palette& target);

    // What the graphics engine picks for two surfaces: trivial, a table or flagless.
    static Translation Between(const SURFOBJ& source, const SURFOBJ& target);

    Pixel Apply(Pixel pixel) const;

private:
    explicit Translation(FLONG flags, std::vector<Pixel> vector = {});

    std::shared_ptr<std::vector<Pixel>> vector_;  // shared, so that a copy's pulXlate stays good
    Palette source_ = Palette::Rgb888();
    Palette target_ = Palette::Rgb888();
};

}  // namespace sim
