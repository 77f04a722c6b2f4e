/*
 * Builds brushes, gives their pixels to software drawing and has the driver realise their
 * patterns. SelectInto must name a target before Realize can run, and it discards a realisation
 * made for another device. Realize then calls the driver once and afterwards returns the stored
 * pointer.
 */
#include "sim/engine/brush.h"

#include "sim/engine/display.h"
#include "sim/engine/engine.h"
#include "sim/engine/pixels.h"

namespace sim {
namespace {

constexpr SIZEL kPatternSize{8, 8};

// The driver interface has red in the low byte.
ULONG ToColorRef(Rgb color) {
    return MakeRgb(Blue(color), Green(color), Red(color));
}

int Wrapped(int value, int period) {
    // The remainder takes the sign of the value, so -1 with a period of 8 leaves -1 and is lifted
    // to 7. Patterns thus repeat to the left of and above the origin too.
    const int rest = value % period;
    return rest < 0 ? rest + period : rest;
}

}  // namespace

Brush::Brush(Pixel color) : BRUSHOBJ{SolidColor(color), nullptr, 0} {}

Brush::Brush(const Bitmap& pattern, const Translation& translation)
    : BRUSHOBJ{kNoSolidColor, nullptr, 0}, pattern_{pattern}, translation_{translation} {}

// The target and the device serial are not copied either, so the copy must be selected into a
// surface before it can be realised.
Brush::Brush(const Brush& other)
    : BRUSHOBJ{other.iSolidColor, nullptr, 0},
      Live{},  // NOLINT(readability-redundant-member-init): GCC wants each base named in a copy
      pattern_{other.pattern_},
      translation_{other.translation_},
      ditheredColor_{other.ditheredColor_} {}

Brush Brush::TwoColor(const std::array<BYTE, 8>& rows, Pixel foreground, Pixel background) {
    Bitmap pattern{kPatternSize, BMF_1BPP};
    for (int y = 0; y < kPatternSize.cy; ++y) pattern.Bytes()[y * pattern.lDelta] = rows[y];
    // The table is indexed by the pattern's bit: 0 gives the background, 1 the foreground.
    return Brush{pattern, Translation::Table({background, foreground})};
}

Brush Brush::Dithered(Display& display, Rgb color) {
    if (!(display.DevInfo().flGraphicsCaps & GCAPS_COLOR_DITHER)) Fault("the head does not dither");
    Bitmap pattern = Bitmap::Like(display.Screen(), kPatternSize);
    display.GetDriver().Call<INDEX_DrvDitherColor>(display.Pdev(), DM_DEFAULT, ToColorRef(color),
                                                   static_cast<ULONG*>(pattern.pvBits));
    Brush brush{pattern};
    brush.ditheredColor_ = color;
    return brush;
}

Pixel Brush::PixelAt(int x, int y) const {
    return pattern_ ? translation_.Apply(PatternAt(x, y)) : iSolidColor;
}

Pixel Brush::PatternAt(int x, int y) const {
    if (!pattern_) Fault("a solid brush has no pattern");
    const SIZEL size = pattern_->sizlBitmap;
    return Row{*pattern_, Wrapped(y, size.cy)}.Get(Wrapped(x, size.cx));
}

void Brush::SelectInto(SURFOBJ& target) {
    const int serial = Device::Of(target.hdev).serial;
    // A realisation belongs to one device, so it must go before the new serial is stored.
    if (serial != deviceSerial_) DropRealization();
    deviceSerial_ = serial;
    target_ = &target;
}

void* Brush::Realize() {
    if (pvRbrush) return pvRbrush;
    if (!pattern_ || !target_)
        Fault("a brush that is solid, or selected into no surface, cannot be realised");

    const Driver& driver = Device::Of(Surface::Of(target_).hdev).driver;
    // A dithered brush passes its colour in the last argument and no pattern; other brushes pass
    // the pattern with its translation.
    const BOOL realized =
        ditheredColor_ ? driver.Call<INDEX_DrvRealizeBrush>(this, target_, nullptr, nullptr, nullptr,
                                                            RB_DITHERCOLOR | ToColorRef(*ditheredColor_))
                       : driver.Call<INDEX_DrvRealizeBrush>(this, target_, &*pattern_, nullptr, &translation_,
                                                            HS_DDI_MAX);
    // Drops whatever was allocated before the driver failed. The result is then null, and the next
    // call tries again.
    if (!realized) DropRealization();
    return pvRbrush;
}

void* Brush::AllocateRealization(ULONG size) {
    if (Engine::Current().RefusesAllocation()) return nullptr;
    realization_ = std::vector<BYTE>(size, Engine::kPoison);
    // The brush owns this memory, and the pointer holds until the realisation is dropped or
    // allocated anew.
    return pvRbrush = realization_.data();
}

void Brush::DropRealization() {
    realization_ = std::vector<BYTE>{};
    pvRbrush = nullptr;
}

}  // namespace sim
