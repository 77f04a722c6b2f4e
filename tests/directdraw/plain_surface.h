// A surface's memory as a test expects it to be, with the plain loops that blits are judged by.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "sim/runtime/dd_surface.h"
#include "tests/support/random.h"

// Random pixels, of which about a quarter are kCommonPixel: a colour key worth having.
constexpr sim::Pixel kCommonPixel = 0x00A1B2C3;
void Scramble(sim::DdSurface& surface, Random& random);

RECTL RandomRect(Random& random, SIZEL within, SIZEL size);
SIZEL RandomSize(Random& random, SIZEL most);

class PlainSurface {
public:
    // Takes the pixels once the driver grants a lock, with their padding and, in video memory, their
    // neighbourhood.
    explicit PlainSurface(sim::DdSurface& surface);

    sim::Pixel Get(int x, int y) const;
    void Set(int x, int y, sim::Pixel pixel);
    void Fill(const RECTL& rect, sim::Pixel pixel);

    // Unfiltered, when the sizes differ.
    void Copy(const RECTL& to, const PlainSurface& source, const RECTL& from,
              std::optional<sim::Pixel> key = {});

    testing::AssertionResult IsWhatSurfaceHolds() const;

private:
    int OffsetOf(int x, int y) const { return margin_ + y * surface_.Pitch() + x * pixelBytes_; }

    sim::DdSurface& surface_;
    int pixelBytes_;
    int margin_;
    std::vector<BYTE> bytes_;
};
