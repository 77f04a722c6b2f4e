// Blending, the depth, stencil and alpha tests and the texture stages, drawn through the driver onto the chip
// and judged by Direct3D's own formulas for them, which this file computes in double precision.
#include <cmath>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "tests/support/d3d_rig.h"

namespace {

using sim::Commands;

// A level of each channel, from 0 to 1.
struct Levels {
    // The order counts: LevelsOf, Each, All and Factor fill these by position, alpha first, as the
    // bytes of a D3DCOLOR run from the top.
    double a, r, g, b;
};

Levels LevelsOf(D3DCOLOR color) {
    // The shift binds tighter than the mask, so a byte is moved down and then cut out. Dividing by
    // 255 rather than 256 makes 0xFF exactly 1; 0x80 becomes 128 / 255, about 0.502.
    const auto channel = [=](int shift) { return (color >> shift & 0xFF) / 255.0; };
    return {channel(24), channel(16), channel(8), channel(0)};
}

// Works channel by channel and doesn't clamp. Callers with a single operand, such as the inverse
// factors and the complement modifier, pass it twice and ignore the second value.
Levels Each(const Levels& first, const Levels& second, const std::function<double(double, double)>& f) {
    return {f(first.a, second.a), f(first.r, second.r), f(first.g, second.g), f(first.b, second.b)};
}

Levels All(double level) {
    return {level, level, level, level};
}

double Clamped(double level) {
    return std::clamp(level, 0.0, 1.0);
}

// Each channel may be a level off, as it is rounded or truncated.
testing::AssertionResult Near(D3DCOLOR actual, const Levels& expected) {
    const Levels seen = LevelsOf(actual);
    const double channels[][2] = {
        {seen.a, expected.a}, {seen.r, expected.r}, {seen.g, expected.g}, {seen.b, expected.b}};
    for (const auto& [got, wanted] : channels) {
        // The expected level is clamped here, so callers may hand over raw sums: 1.5 matches 0xFF.
        // The slack of 0.01 keeps a difference of exactly one level from failing through
        // floating-point error.
        if (std::abs(got - Clamped(wanted)) * 255 > 1.01) {
            std::ostringstream text;
            text << "pixel 0x" << std::hex << actual << std::dec << ", expected a " << expected.a << " r "
                 << expected.r << " g " << expected.g << " b " << expected.b;
            return testing::AssertionFailure() << text.str();
        }
    }
    return testing::AssertionSuccess();
}

// The target is divided into cells of 4 × 4 pixels, each of which shows one case.
constexpr int kCell = 4;
// Eight cells of 4 pixels need a target of at least 32 × 32 pixels. One Send has room for 64 cases
// before CellArea runs past the last line of cells.
constexpr int kCellsInLine = 8;
constexpr int kCells = kCellsInLine * kCellsInLine;

// Cells run from left to right and then down. Cell 10 has x = 10 % 8 * 4 = 8 and y = 10 / 8 * 4 =
// 4, which gives {8, 4, 12, 8}. Right and bottom are exclusive, so neighbours touch without
// overlapping.
RECTL CellArea(int cell) {
    const LONG x = cell % kCellsInLine * kCell, y = cell / kCellsInLine * kCell;
    return {x, y, x + kCell, y + kCell};
}

// The draws of one command buffer, a quad in a cell each.
class Cells {
public:
    Commands commands;

    // Adds to the same command list into which the tests put their states, so a state must be
    // appended before the draws that it is meant for. The default specular adds no colour, and its
    // alpha of 0xFF is a fog factor that leaves the pixel unfogged.
    Cells& Draw(int cell, D3DCOLOR diffuse, float z = 0, D3DCOLOR specular = 0xFF000000) {
        ScreenQuad quad{CellArea(cell), diffuse, z};
        for (ScreenVertex& corner : quad.corners) corner.specular = specular;
        // The size before the insertion is the index of this quad's first vertex. Taken after it,
        // the draw would start behind its own corners.
        commands.Draw(D3DPT_TRIANGLESTRIP, 2, vertices_.size());
        vertices_.insert(vertices_.end(), quad.corners.begin(), quad.corners.end());
        return *this;
    }

    // D3DFVF_TLVERTEX means a transformed position, diffuse, specular and one set of texture
    // coordinates, so ScreenVertex must keep that layout. Positions are already in pixels, which
    // is what lets CellArea place a quad exactly.
    sim::Vertices Vertices() const { return {D3DFVF_TLVERTEX, vertices_}; }

private:
    std::vector<ScreenVertex> vertices_;
};

class PixelFormulas : public testing::Test {
protected:
    // The target has an alpha channel so that the destination alpha factors have something to read
    // and the tests can check the alpha that comes out. Fixtures that need a stencil pass another
    // depth format.
    explicit PixelFormulas(const DDPIXELFORMAT& depth = sim::format::kZ16)
        : rig{{.format = sim::format::kArgb8888, .depth = depth}} {}

    // Hands over the commands together with the vertices that their draws index. The rig lives as
    // long as the test, so render states from one Send are still set in the next; tests that send
    // in a loop set the states they vary again.
    void Send(const Cells& cells) { rig.Send(cells.commands, cells.Vertices()); }

    // Inside the cell, away from the edges whose pixels the fill rule chooses.
    static D3DCOLOR In(const sim::Bitmap& pixels, int cell) {
        const RECTL area = CellArea(cell);
        return pixels.Get(area.left + 1, area.top + 1);
    }

    // Returns the stored value undecoded: the plain depth for the 16-bit format, but depth and
    // stencil together for the one that StencilFormulas uses.
    DWORD DepthIn(int cell) {
        const RECTL area = CellArea(cell);
        return rig.Depth()->Read().Get(area.left + 1, area.top + 1);
    }

    D3DRig rig;
};

// Direct3D's factors, for a source S and a destination D.
Levels Factor(DWORD factor, const Levels& s, const Levels& d) {
    // The lesser of the source's alpha and what the destination has left. For the third blend
    // sample that is min(0xF0, 0xFF - 0x10) = 0xEF, limited by the destination; in the other two
    // the source's alpha is the smaller.
    const double saturated = std::min(s.a, 1 - d.a);
    switch (factor) {
        case D3DBLEND_ZERO: return All(0);
        case D3DBLEND_ONE: return All(1);
        case D3DBLEND_SRCCOLOR: return s;
        case D3DBLEND_INVSRCCOLOR: return Each(s, s, [](double x, double) { return 1 - x; });
        case D3DBLEND_SRCALPHA: return All(s.a);
        case D3DBLEND_INVSRCALPHA: return All(1 - s.a);
        case D3DBLEND_DESTALPHA: return All(d.a);
        case D3DBLEND_INVDESTALPHA: return All(1 - d.a);
        case D3DBLEND_DESTCOLOR: return d;
        case D3DBLEND_INVDESTCOLOR: return Each(d, d, [](double x, double) { return 1 - x; });
        // The two BOTH factors also end here. Their result is meaningless, and the blend test
        // replaces it before use.
        default: return {1, saturated, saturated, saturated};  // D3DBLEND_SRCALPHASAT
    }
}

struct BlendSample {
    D3DCOLOR source;
    D3DCOLOR destination;
};

// The alphas differ within each pair and between the pairs, so that mixing up source alpha,
// destination alpha and their inverses changes the expected colour.
constexpr BlendSample kBlendSamples[] = {
    {0x80C04020, 0x4020A0FF}, {0x30FF8000, 0xC0808080}, {0xF0204060, 0x10F0F0F0}};

TEST_F(PixelFormulas, EveryBlendFactorWeighsSourceAndDestination) {
    // One buffer is sent for each source factor: 11 destination factors with 3 samples fill 33 of
    // the 64 cells. All 13 source factors together would need 429.
    for (DWORD source = D3DBLEND_ZERO; source <= D3DBLEND_BOTHINVSRCALPHA; ++source) {
        Cells cells;
        cells.commands.State(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
        int cell = 0;
        for (DWORD destination = D3DBLEND_ZERO; destination <= D3DBLEND_SRCALPHASAT; ++destination) {
            for (const BlendSample& sample : kBlendSamples) {
                // The clear covers this cell alone and stands in the buffer right before its draw,
                // so the blend finds the sample's destination colour there.
                cells.commands
                    .Clear({.flags = D3DCLEAR_TARGET, .color = sample.destination}, {CellArea(cell)})
                    .State(D3DRENDERSTATE_SRCBLEND, source)
                    .State(D3DRENDERSTATE_DESTBLEND, destination);
                cells.Draw(cell++, sample.source);
            }
        }
        Send(cells);

        const sim::Bitmap pixels = rig.Pixels();
        // Nothing but the cell number ties a pixel to its case, so these loops must nest and count
        // exactly as the drawing loops above do.
        cell = 0;
        for (DWORD destination = D3DBLEND_ZERO; destination <= D3DBLEND_SRCALPHASAT; ++destination) {
            for (const BlendSample& sample : kBlendSamples) {
                const Levels s = LevelsOf(sample.source), d = LevelsOf(sample.destination);
                Levels ofSource = Factor(source, s, d), ofDestination = Factor(destination, s, d);
                // Either of these source factors sets both weights and overrules the destination
                // factor. For the first sample, BOTHSRCALPHA makes red 0xC0 × 128/255 + 0x20 ×
                // 127/255, about 112, whichever destination factor was sent.
                if (source == D3DBLEND_BOTHSRCALPHA) ofSource = All(s.a), ofDestination = All(1 - s.a);
                if (source == D3DBLEND_BOTHINVSRCALPHA) ofSource = All(1 - s.a), ofDestination = All(s.a);
                // The sum may exceed 1, as with ONE and ONE on the second sample, where red is
                // 0xFF + 0x80. Near clamps it, as the target does.
                const Levels weighed = Each(Each(s, ofSource, std::multiplies{}),
                                            Each(d, ofDestination, std::multiplies{}), std::plus{});
                EXPECT_TRUE(Near(In(pixels, cell++), weighed))
                    << "source " << source << ", destination " << destination << ", colours " << std::hex
                    << sample.source << " over " << sample.destination;
            }
        }
    }
}

constexpr DWORD kComparisons[] = {D3DCMP_NEVER,   D3DCMP_LESS,     D3DCMP_EQUAL,        D3DCMP_LESSEQUAL,
                                  D3DCMP_GREATER, D3DCMP_NOTEQUAL, D3DCMP_GREATEREQUAL, D3DCMP_ALWAYS};

// Whether a new value passes against the one it is compared with.
bool Passes(DWORD comparison, double value, double against) {
    // The new value stands on the left: LESS passes when it is below the stored one. For the
    // stencil the masked reference takes the place of the new value. D3DCMP_ALWAYS falls to the
    // default.
    switch (comparison) {
        case D3DCMP_NEVER: return false;
        case D3DCMP_LESS: return value < against;
        // Exact comparison of doubles is sound for the values passed here: whole numbers and the
        // depths 0.25, 0.5 and 0.75, which binary floating point holds without rounding.
        case D3DCMP_EQUAL: return value == against;
        case D3DCMP_LESSEQUAL: return value <= against;
        case D3DCMP_GREATER: return value > against;
        case D3DCMP_NOTEQUAL: return value != against;
        case D3DCMP_GREATEREQUAL: return value >= against;
        default: return true;
    }
}

// The two colours differ in red, green and blue, so a pixel tells at once whether its draw got
// through.
constexpr D3DCOLOR kBackground = 0xFF102030;
constexpr D3DCOLOR kPaint = 0xFFE0C0A0;

TEST_F(PixelFormulas, EveryDepthComparisonDecidesTheColourAndTheStoredDepth) {
    constexpr float kStored = 0.5f;
    // One depth below the stored one, one equal to it and one above tell all eight comparisons
    // apart.
    constexpr float kDrawn[] = {0.25f, 0.5f, 0.75f};
    Cells cells;
    cells.commands.Clear({.color = kBackground, .depth = 0}, {rig.Bounds()})
        .State(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE)
        .State(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS)
        .State(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    // The stored depth comes from draws that pass unconditionally, not from the clear. It thus
    // takes the same way from a float to 16 bits as the depths tested against it, which the EQUAL
    // cases depend on.
    for (int cell = 0; cell < kCells; ++cell) cells.Draw(cell, kBackground, kStored);
    int cell = 0;
    for (const bool writes : {true, false}) {
        // With writes off a passing pixel must still be painted while its depth stays at 0.5, so
        // the second half repeats the 24 cases to keep the two effects apart.
        cells.commands.State(D3DRENDERSTATE_ZWRITEENABLE, writes);
        for (const DWORD comparison : kComparisons) {
            cells.commands.State(D3DRENDERSTATE_ZFUNC, comparison);
            for (const float z : kDrawn) cells.Draw(cell++, kPaint, z);
        }
    }
    Send(cells);

    const sim::Bitmap pixels = rig.Pixels();
    cell = 0;
    for (const bool writes : {true, false}) {
        for (const DWORD comparison : kComparisons) {
            for (const float z : kDrawn) {
                const bool passes = Passes(comparison, z, kStored);
                // 0xFFFF is the full scale of the 16-bit buffer. A written 0.25 is 16383.75 and an
                // untouched 0.5 is 32767.5, neither of them whole, so the check below accepts a
                // neighbour within 1.
                const double depth = 0xFFFF * (passes && writes ? z : kStored);
                EXPECT_EQ(In(pixels, cell), passes ? kPaint : kBackground)
                    << "function " << comparison << ", z " << z;
                EXPECT_NEAR(DepthIn(cell), depth, 1) << "function " << comparison << ", z " << z;
                ++cell;
            }
        }
    }
}

TEST_F(PixelFormulas, EveryAlphaComparisonDecidesWhetherAPixelIsDrawn) {
    constexpr DWORD kReference = 0x80;
    // One below the reference, one equal and one above. With GREATER just 0x81 is drawn, and its
    // pixel reads 0x81E0C0A0.
    constexpr DWORD kAlphas[] = {0x7F, 0x80, 0x81};
    Cells cells;
    cells.commands.Clear({.flags = D3DCLEAR_TARGET, .color = kBackground}, {rig.Bounds()})
        .State(D3DRENDERSTATE_ALPHATESTENABLE, TRUE)
        .State(D3DRENDERSTATE_ALPHAREF, kReference);
    int cell = 0;
    for (const DWORD comparison : kComparisons) {
        cells.commands.State(D3DRENDERSTATE_ALPHAFUNC, comparison);
        for (const DWORD alpha : kAlphas) cells.Draw(cell++, alpha << 24 | (kPaint & 0xFFFFFF));
    }
    Send(cells);

    const sim::Bitmap pixels = rig.Pixels();
    cell = 0;
    for (const DWORD comparison : kComparisons) {
        for (const DWORD alpha : kAlphas) {
            // The comparison is made on whole bytes, as the states hold them. The alpha under test
            // also reaches the target, so a passing pixel must carry it and not the 0xFF of
            // kPaint.
            EXPECT_EQ(In(pixels, cell++),
                      Passes(comparison, alpha, kReference) ? alpha << 24 | (kPaint & 0xFFFFFF) : kBackground)
                << "function " << comparison << ", alpha " << alpha;
        }
    }
}

// The specular alpha of a screen vertex is its fog factor f: the colour that is left is f × (diffuse +
// specular) + (1 − f) × the fog's colour.
TEST_F(PixelFormulas, SpecularIsAddedAndFogMixedInByTheVertexFogFactor) {
    constexpr D3DCOLOR kFog = 0xFF3080C0, kDiffuse = 0x80906030;
    // From no fog at 0xFF to nothing but fog at 0x00, with two mixtures between.
    constexpr DWORD kFactors[] = {0xFF, 0xA0, 0x30, 0x00};
    Cells cells;
    cells.commands.Clear({.flags = D3DCLEAR_TARGET, .color = kBackground}, {rig.Bounds()})
        .State(D3DRENDERSTATE_FOGENABLE, TRUE)
        .State(D3DRENDERSTATE_FOGTABLEMODE, D3DFOG_NONE)
        .State(D3DRENDERSTATE_FOGCOLOR, kFog);
    int cell = 0;
    for (const bool specular : {false, true}) {
        cells.commands.State(D3DRENDERSTATE_SPECULARENABLE, specular);
        // The vertices carry the same specular colour in both halves, so with SPECULARENABLE off
        // the test also shows that the colour is ignored while the fog factor above it still
        // counts.
        for (const DWORD factor : kFactors) cells.Draw(cell++, kDiffuse, 0, factor << 24 | 0x6040A0);
    }
    Send(cells);

    const sim::Bitmap pixels = rig.Pixels();
    cell = 0;
    for (const bool specular : {false, true}) {
        for (const DWORD factor : kFactors) {
            const double f = factor / 255.0;
            // Specular is added and clamped before the fog is mixed in. With specular on and a
            // factor of 0xA0, red is 0x90 + 0x60 = 240, and then 240 × 160/255 + 48 × 95/255,
            // about 168.
            const Levels lit = Each(LevelsOf(kDiffuse), LevelsOf(specular ? 0x6040A0 : 0),
                                    [](double c, double s) { return Clamped(c + s); });
            Levels expected =
                Each(lit, LevelsOf(kFog), [=](double c, double fog) { return f * c + (1 - f) * fog; });
            // Each has run the sum and the mix over alpha too. Neither specular nor fog touches a
            // pixel's alpha, so the diffuse alpha is put back.
            expected.a = LevelsOf(kDiffuse).a;
            EXPECT_TRUE(Near(In(pixels, cell++), expected))
                << "specular " << specular << ", fog factor " << factor;
        }
    }
}

constexpr DWORD kStencilOperations[] = {D3DSTENCILOP_KEEP,    D3DSTENCILOP_ZERO,    D3DSTENCILOP_REPLACE,
                                        D3DSTENCILOP_INCRSAT, D3DSTENCILOP_DECRSAT, D3DSTENCILOP_INVERT,
                                        D3DSTENCILOP_INCR,    D3DSTENCILOP_DECR};

// Gives the new value before the write mask, which the caller applies. The stencil and the
// reference must fit in 8 bits.
DWORD StencilAfter(DWORD operation, DWORD stencil, DWORD reference) {
    switch (operation) {
        case D3DSTENCILOP_KEEP: return stencil;
        case D3DSTENCILOP_ZERO: return 0;
        case D3DSTENCILOP_REPLACE: return reference;
        case D3DSTENCILOP_INCRSAT: return std::min(stencil + 1, 0xFFu);
        case D3DSTENCILOP_DECRSAT: return stencil ? stencil - 1 : 0;
        // The complement also sets the 24 bits above the stencil, so it is cut back to a byte:
        // 0x81 becomes 0x7E.
        case D3DSTENCILOP_INVERT: return ~stencil & 0xFF;
        // INCR and DECR wrap where the SAT forms stop: 0xFF + 1 is cut to 0, and 0 - 1 is cut to
        // 0xFF.
        case D3DSTENCILOP_INCR: return (stencil + 1) & 0xFF;
        default: return (stencil - 1) & 0xFF;
    }
}

class StencilFormulas : public PixelFormulas {
protected:
    StencilFormulas() : PixelFormulas{sim::format::kZ24Stencil8} {}

    // Each cell starts with its own stencil value, and a depth of 0.5.
    Cells WithStencil(const std::vector<DWORD>& values) {
        Cells cells;
        cells.commands.Clear({.color = kBackground, .depth = 0.5f}, {rig.Bounds()});
        for (int cell = 0; cell < std::ssize(values); ++cell) {
            // Clears the stencil alone, after the clear of the whole target, so the depth of 0.5
            // set there survives.
            cells.commands.Clear({.flags = D3DCLEAR_STENCIL, .stencil = values[cell]}, {CellArea(cell)});
        }
        // Against the stored 0.5 a draw at 0.25 passes the depth test and one at 0.75 fails it,
        // which lets a test choose that outcome by z. With depth writes off the buffer keeps 0.5
        // whatever happens.
        cells.commands.State(D3DRENDERSTATE_STENCILENABLE, TRUE)
            .State(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE)
            .State(D3DRENDERSTATE_ZFUNC, D3DCMP_LESS)
            .State(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
        return cells;
    }

    // The stencil sits in the low byte of the stored value, below the 24 bits of depth.
    DWORD StencilIn(int cell) { return DepthIn(cell) & 0xFF; }
};

TEST_F(StencilFormulas, EveryComparisonTestsTheMaskedReferenceAgainstTheMaskedValue) {
    constexpr DWORD kReference = 0x5A, kMask = 0xF0;
    // Under the mask the reference is 0x50 and the values are 0x20, 0x50 and 0x90: below, equal
    // and above. Unmasked, 0x5F would not equal 0x5A, so a chip that ignored the mask would fail
    // the EQUAL case.
    constexpr DWORD kValues[] = {0x2A, 0x5F, 0x93};
    std::vector<DWORD> values;
    for (std::size_t i = 0; i < std::size(kComparisons); ++i)
        values.insert(values.end(), kValues, kValues + 3);
    Cells cells = WithStencil(values);
    cells.commands.State(D3DRENDERSTATE_STENCILREF, kReference)
        .State(D3DRENDERSTATE_STENCILMASK, kMask)
        .State(D3DRENDERSTATE_STENCILWRITEMASK, 0xFF)
        .State(D3DRENDERSTATE_STENCILFAIL, D3DSTENCILOP_INCR)
        .State(D3DRENDERSTATE_STENCILZFAIL, D3DSTENCILOP_ZERO)
        .State(D3DRENDERSTATE_STENCILPASS, D3DSTENCILOP_REPLACE);
    int cell = 0;
    for (const DWORD comparison : kComparisons) {
        cells.commands.State(D3DRENDERSTATE_STENCILFUNC, comparison);
        for (int i = 0; i < 3; ++i) cells.Draw(cell++, kPaint, 0.25f);
    }
    Send(cells);

    const sim::Bitmap pixels = rig.Pixels();
    cell = 0;
    for (const DWORD comparison : kComparisons) {
        for (const DWORD value : kValues) {
            const bool passes = Passes(comparison, kReference & kMask, value & kMask);
            EXPECT_EQ(In(pixels, cell), passes ? kPaint : kBackground)
                << "function " << comparison << ", stencil " << value;
            // A pass stores the whole reference 0x5A, as the read mask has no part in writing.
            // With LESS, 0x50 is below 0x90 alone, so 0x93 becomes 0x5A while 0x2A and 0x5F fail
            // and become 0x2B and 0x60. A zero would mean that the depth-fail action ran.
            EXPECT_EQ(StencilIn(cell), passes ? kReference : value + 1)
                << "function " << comparison << ", stencil " << value;
            ++cell;
        }
    }
}

// An operation acts on the outcome that it is set for, through the write mask, and leaves the depth alone.
TEST_F(StencilFormulas, EveryOperationActsOnItsOutcomeThroughTheWriteMask) {
    constexpr DWORD kReference = 0x5A;
    constexpr DWORD kValues[] = {0x00, 0x81, 0xFF};
    // The order matches the numbers of the three states STENCILFAIL, STENCILZFAIL and STENCILPASS,
    // which follow one another; the subtraction in the drawing loop relies on it.
    enum Outcome { kStencilFails, kDepthFails, kBothPass };
    for (const Outcome outcome : {kStencilFails, kDepthFails, kBothPass}) {
        for (const DWORD writeMask : {0xFFu, 0x3Cu}) {
            std::vector<DWORD> values;
            for (std::size_t i = 0; i < std::size(kStencilOperations); ++i)
                values.insert(values.end(), kValues, kValues + 3);
            Cells cells = WithStencil(values);
            cells.commands.State(D3DRENDERSTATE_STENCILREF, kReference)
                .State(D3DRENDERSTATE_STENCILMASK, 0xFF)
                .State(D3DRENDERSTATE_STENCILWRITEMASK, writeMask)
                .State(D3DRENDERSTATE_STENCILFUNC, outcome == kStencilFails ? D3DCMP_NEVER : D3DCMP_ALWAYS);
            int cell = 0;
            for (const DWORD operation : kStencilOperations) {
                for (const DWORD state :
                     {D3DRENDERSTATE_STENCILFAIL, D3DRENDERSTATE_STENCILZFAIL, D3DRENDERSTATE_STENCILPASS}) {
                    const bool isOutcome = state - D3DRENDERSTATE_STENCILFAIL == static_cast<DWORD>(outcome);
                    // The other two outcomes keep the stencil, so a change proves that the chip
                    // took the action of the outcome under test.
                    cells.commands.State(state, isOutcome ? operation : D3DSTENCILOP_KEEP);
                }
                for (int i = 0; i < 3; ++i)
                    cells.Draw(cell++, kPaint, outcome == kDepthFails ? 0.75f : 0.25f);
            }
            Send(cells);

            const sim::Bitmap pixels = rig.Pixels();
            cell = 0;
            for (const DWORD operation : kStencilOperations) {
                for (const DWORD value : kValues) {
                    const DWORD after = StencilAfter(operation, value, kReference);
                    EXPECT_EQ(In(pixels, cell), outcome == kBothPass ? kPaint : kBackground);
                    // Bits outside the write mask stay as they were. INVERT turns 0x81 into 0x7E;
                    // through the mask 0x3C that leaves 0x81 | 0x3C = 0xBD.
                    EXPECT_EQ(StencilIn(cell), (value & ~writeMask) | (after & writeMask))
                        << "outcome " << outcome << ", operation " << operation << ", stencil " << value
                        << ", write mask " << writeMask;
                    // The shift drops the stencil. The tolerance of 0x100 in 24 bits is tiny
                    // beside the distance to 0.25 or 0.75, so a depth written by mistake would
                    // still show.
                    EXPECT_NEAR(DepthIn(cell) >> 8, 0.5 * 0xFFFFFF, 0x100);
                    ++cell;
                }
            }
        }
    }
}

// The values that a stage's arguments select.
struct StageInputs {
    Levels texture;
    Levels diffuse;
    Levels specular;
    Levels factor;
    // The diffuse colour for stage 0, then the result of the stage before.
    Levels current;
};

// Takes the source from the low bits and applies the modifiers to it. D3DTA_TFACTOR |
// D3DTA_ALPHAREPLICATE on 0x50E020B0 gives 0x50 in all four channels.
Levels Argument(DWORD argument, const StageInputs& inputs) {
    Levels value;
    switch (argument & D3DTA_SELECTMASK) {
        case D3DTA_DIFFUSE: value = inputs.diffuse; break;
        case D3DTA_CURRENT: value = inputs.current; break;
        case D3DTA_TEXTURE: value = inputs.texture; break;
        case D3DTA_TFACTOR: value = inputs.factor; break;
        default: value = inputs.specular;
    }
    if (argument & D3DTA_COMPLEMENT) value = Each(value, value, [](double x, double) { return 1 - x; });
    if (argument & D3DTA_ALPHAREPLICATE) value = All(value.a);
    return value;
}

// One channel of an operation's result; `first` and `second` are the arguments' levels of that channel.
double Operate(DWORD operation, double first, double second, const Levels& firstArgument,
               const StageInputs& inputs) {
    // The share belongs to the first argument. Blending texel red 0xC0 with diffuse red 0x30 by
    // the texel's alpha 0xA0 gives 192 × 160/255 + 48 × 95/255, about 138.
    const auto between = [&](double share) { return first * share + second * (1 - share); };
    switch (operation) {
        case D3DTOP_SELECTARG1: return first;
        case D3DTOP_SELECTARG2: return second;
        case D3DTOP_MODULATE: return first * second;
        case D3DTOP_MODULATE2X: return 2 * first * second;
        case D3DTOP_MODULATE4X: return 4 * first * second;
        case D3DTOP_ADD: return first + second;
        case D3DTOP_ADDSIGNED: return first + second - 0.5;
        case D3DTOP_ADDSIGNED2X: return 2 * (first + second - 0.5);
        case D3DTOP_SUBTRACT: return first - second;
        case D3DTOP_BLENDDIFFUSEALPHA: return between(inputs.diffuse.a);
        case D3DTOP_BLENDTEXTUREALPHA: return between(inputs.texture.a);
        case D3DTOP_BLENDFACTORALPHA: return between(inputs.factor.a);
        case D3DTOP_BLENDCURRENTALPHA: return between(inputs.current.a);
        // The alpha here is that of the whole first argument, also while a colour channel is
        // worked out; this is why the function takes firstArgument besides the one channel.
        case D3DTOP_MODULATEALPHA_ADDCOLOR: return first + firstArgument.a * second;
        // Stands for D3DTOP_MODULATEINVALPHA_ADDCOLOR. D3DTOP_DISABLE would land here as well, so
        // Combine must sort it out first.
        default: return first + (1 - firstArgument.a) * second;
    }
}

struct Stage {
    DWORD colorOp;
    DWORD colorFirst;
    DWORD colorSecond;
    DWORD alphaOp;
    DWORD alphaFirst;
    DWORD alphaSecond;
};

// What a stage makes of the current colour, which the first one takes from the diffuse colour.
Levels Combine(const Stage& stage, const StageInputs& inputs) {
    // A disabled colour operation switches off the whole stage, its alpha operation included.
    if (stage.colorOp == D3DTOP_DISABLE) return inputs.current;
    const auto clamped = [](double level) { return Clamped(level); };
    const Levels first = Argument(stage.colorFirst, inputs), second = Argument(stage.colorSecond, inputs);
    // Levels are clamped at the end of a stage, not of the chain, so the next one starts from a
    // saturated value: ADD of reds 0xC0 and 0xE0 hands on 0xFF, not 416. Alpha stays the current
    // one unless an alpha operation replaces it.
    Levels result = {inputs.current.a, clamped(Operate(stage.colorOp, first.r, second.r, first, inputs)),
                     clamped(Operate(stage.colorOp, first.g, second.g, first, inputs)),
                     clamped(Operate(stage.colorOp, first.b, second.b, first, inputs))};
    if (stage.alphaOp != D3DTOP_DISABLE) {
        const Levels alphaFirst = Argument(stage.alphaFirst, inputs);
        result.a = clamped(
            Operate(stage.alphaOp, alphaFirst.a, Argument(stage.alphaSecond, inputs).a, alphaFirst, inputs));
    }
    return result;
}

constexpr D3DCOLOR kTexels[] = {0xA0C08040, 0x5030E090};
constexpr D3DCOLOR kDiffuse = 0x6030A0F0, kSpecular = 0x00408020, kFactor = 0x50E020B0;

constexpr Stage kSecondDisabled{D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT,
                                D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT};

class StageFormulas : public PixelFormulas {
protected:
    StageFormulas() {
        for (int unit = 0; unit < 2; ++unit) {
            // The textures are created before this body runs, as they are initialised members. A
            // constructor can't use ASSERT_TRUE, so the exception is what fails the test.
            if (!textures[unit]) throw std::runtime_error{"no texture"};
            // A texture of a single colour gives the same texel wherever and however it is
            // sampled, so coordinates and filtering play no part in the results.
            sim::Paint(*textures[unit], [=](int, int) { return kTexels[unit]; });
        }
    }

    // Draws each case of stage 0 with the given stage 1 into a cell of its own, and checks them all.
    void Check(const std::vector<Stage>& firstStages, const Stage& second = kSecondDisabled) {
        Cells cells;
        // The second stage is set up once and holds for all the cells. It reads coordinate set 0
        // because the vertices carry no other.
        cells.commands.Clear({.flags = D3DCLEAR_TARGET, .color = kBackground}, {rig.Bounds()})
            .State(D3DRENDERSTATE_TEXTUREFACTOR, kFactor)
            .Texture(0, *textures[0])
            .Texture(1, *textures[1])
            .StageState(1, D3DTSS_TEXCOORDINDEX, 0)
            .ColorOp(1, second.colorOp, second.colorFirst, second.colorSecond)
            .AlphaOp(1, second.alphaOp, second.alphaFirst, second.alphaSecond);
        for (int cell = 0; cell < std::ssize(firstStages); ++cell) {
            const Stage& stage = firstStages[cell];
            cells.commands.ColorOp(0, stage.colorOp, stage.colorFirst, stage.colorSecond)
                .AlphaOp(0, stage.alphaOp, stage.alphaFirst, stage.alphaSecond);
            cells.Draw(cell, kDiffuse, 0, kSpecular);
        }
        Send(cells);

        const sim::Bitmap pixels = rig.Pixels();
        for (int cell = 0; cell < std::ssize(firstStages); ++cell) {
            const Stage& stage = firstStages[cell];
            StageInputs inputs{LevelsOf(kTexels[0]), LevelsOf(kDiffuse), LevelsOf(kSpecular),
                               LevelsOf(kFactor), LevelsOf(kDiffuse)};
            // The order matters: stage 0 is worked out with its own texel and the diffuse colour
            // as current, and just then do its result and the second unit's texel take their
            // places for stage 1.
            inputs.current = Combine(stage, inputs);
            inputs.texture = LevelsOf(kTexels[1]);
            EXPECT_TRUE(Near(In(pixels, cell), Combine(second, inputs)))
                << "colour " << stage.colorOp << " of " << stage.colorFirst << ", " << stage.colorSecond
                << "; alpha " << stage.alphaOp << " of " << stage.alphaFirst << ", " << stage.alphaSecond
                << "; then colour " << second.colorOp << ", alpha " << second.alphaOp;
        }
    }

    // Created through the rig, which belongs to the base class and so is built before them and
    // destroyed after them.
    const sim::SurfaceChain textures[2] = {rig.Direct3D().CreateTexture({2, 2}),
                                           rig.Direct3D().CreateTexture({2, 2})};
};

// An operation added here needs its own case in Operate, or it would be judged by the formula of
// the default.
constexpr DWORD kModelledOperations[] = {D3DTOP_DISABLE,
                                         D3DTOP_SELECTARG1,
                                         D3DTOP_SELECTARG2,
                                         D3DTOP_MODULATE,
                                         D3DTOP_MODULATE2X,
                                         D3DTOP_MODULATE4X,
                                         D3DTOP_ADD,
                                         D3DTOP_ADDSIGNED,
                                         D3DTOP_ADDSIGNED2X,
                                         D3DTOP_SUBTRACT,
                                         D3DTOP_BLENDDIFFUSEALPHA,
                                         D3DTOP_BLENDTEXTUREALPHA,
                                         D3DTOP_BLENDFACTORALPHA,
                                         D3DTOP_BLENDCURRENTALPHA,
                                         D3DTOP_MODULATEALPHA_ADDCOLOR,
                                         D3DTOP_MODULATEINVALPHA_ADDCOLOR};

// The texture is the first argument; the second is each of the others, and each takes the modifiers.
constexpr std::pair<DWORD, DWORD> kArguments[] = {
    {D3DTA_TEXTURE, D3DTA_DIFFUSE},
    {D3DTA_TEXTURE, D3DTA_TFACTOR},
    {D3DTA_TEXTURE, D3DTA_SPECULAR},
    {D3DTA_TEXTURE, D3DTA_DIFFUSE | D3DTA_COMPLEMENT},
    {D3DTA_TEXTURE, D3DTA_TFACTOR | D3DTA_ALPHAREPLICATE},
    {D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE},
    {D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, D3DTA_DIFFUSE},
};

// Alpha has no operations of its own beyond subtraction, and no specular argument.
DWORD AlphaOperationBeside(DWORD colorOp) {
    // Relies on the numeric order of the operations, in which the alpha blends and the ADDCOLOR
    // forms come after SUBTRACT. DISABLE passes through, so colour and alpha are switched off
    // together.
    return colorOp > D3DTOP_SUBTRACT ? D3DTOP_MODULATE : colorOp;
}

DWORD AlphaArgument(DWORD argument) {
    // Replicating alpha doesn't change alpha, so that modifier can be dropped, while a complement
    // stays. A specular argument becomes plain diffuse, without its modifiers.
    return (argument & D3DTA_SELECTMASK) == D3DTA_SPECULAR ? D3DTA_DIFFUSE : argument & ~D3DTA_ALPHAREPLICATE;
}

// A texel that matches the texture's key leaves the pixel as it was; the others are drawn as usual.
TEST_F(StageFormulas, KeyedTexelsAreLeftOut) {
    constexpr D3DCOLOR kKeyed = 0xFF00FF00, kKept = 0x80C04020;
    // The left column of the 2 × 2 texture matches the key and the right one doesn't. Stretched
    // over a cell, each texel covers two pixels, so the checks read the pixels at 1 and 2.
    sim::Paint(*textures[0], [](int x, int) { return x == 0 ? kKeyed : kKept; });
    ASSERT_EQ(textures[0]->SetColorKey(kKeyed), sim::kDone);
    Cells cells;
    cells.commands.Clear({.flags = D3DCLEAR_TARGET, .color = kBackground}, {rig.Bounds()})
        .Texture(0, *textures[0])
        .ColorOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE)
        .AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    for (const bool keyed : {false, true}) {
        cells.commands.State(D3DRENDERSTATE_COLORKEYENABLE, keyed);
        // The flag doubles as the cell number: cell 0 is drawn without keying and must show the
        // key's colour itself, cell 1 with it.
        cells.Draw(keyed, kDiffuse);
    }
    Send(cells);

    const sim::Bitmap pixels = rig.Pixels();
    for (const bool keyed : {false, true}) {
        const RECTL area = CellArea(keyed);
        EXPECT_EQ(pixels.Get(area.left + 1, area.top + 1), keyed ? kBackground : kKeyed) << keyed;
        EXPECT_EQ(pixels.Get(area.left + 2, area.top + 1), kKept) << keyed;
    }
}

TEST_F(StageFormulas, EachModelledOperationOfTheFirstStageCombinesItsArguments) {
    // Each pair of arguments gets a Check of its own, with the 16 operations in 16 cells.
    for (const auto& [first, second] : kArguments) {
        std::vector<Stage> stages;
        for (const DWORD operation : kModelledOperations) {
            stages.push_back({operation, first, second, AlphaOperationBeside(operation), AlphaArgument(first),
                              AlphaArgument(second)});
        }
        Check(stages);
    }
}

// The second unit blends by its texel's alpha from a copy of the texture, into which the chip multiplies that
// alpha; the model's copy keeps the texels as they are, so that one operation has no formula to meet here.
TEST_F(StageFormulas, TheSecondStageCombinesItsOwnTextureWithTheFirstStagesResult) {
    // The three give the second stage different current colours. The ADD case yields 0xA0FFA0F0,
    // its red saturated; SELECTARG2 hands on the diffuse colour unchanged.
    const std::vector<Stage> firstStages = {
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE},
        {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE},
        {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE}};
    for (const DWORD operation : kModelledOperations) {
        if (operation == D3DTOP_BLENDTEXTUREALPHA) continue;
        Check(firstStages, {operation, D3DTA_TEXTURE, D3DTA_CURRENT, AlphaOperationBeside(operation),
                            D3DTA_TEXTURE, D3DTA_CURRENT});
    }
}

}  // namespace
