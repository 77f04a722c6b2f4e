/*
 * Keeps the values of the drawing registers and refuses unknown ones. Store first splits the
 * packed registers into the two plain ones they stand for, so readers find each value in one place
 * however it was written. Texture registers have a second bank for unit 1, chosen by the
 * TextureStage value in force at the time of the write.
 */
#include "sim/chip/drawing_registers.h"

#include <limits>

#include "chip/texture.h"
#include "sim/fault.h"

namespace sim {
namespace {

// Anything else that arrives is most likely data taken for a header.
constexpr auto kIsKnown = [] {
    using enum Reg;
    // clang-format off
    constexpr Reg kKnown[] = {
        DrawControl, PixelFormat, PlaneMask, Background, Foreground, Pad, Fence,
        TargetOrigin, TargetPitch, XLeft, XRight, Y, Length, ClipLeft, ClipRight, ClipTop, ClipBottom,
        MonoPatternTop, MonoPatternBottom, PatternOffset,
        SourceOrigin, SourceStart, SourceEnd, SourcePitch, Direction,
        LineX, LineEnd, LineError, LineDiagonalStep,
        RedStart, RedPerPixel, RedPerLine, GreenStart, GreenPerPixel, GreenPerLine,
        BlueStart, BluePerPixel, BluePerLine, AlphaStart, AlphaPerPixel, AlphaPerLine, Blend,
        TextureUStart, TextureUPerPixel, TextureUPerLine, TextureVStart, TextureVPerPixel, TextureVPerLine,
        TextureDivisorStart, TextureDivisorPerPixel, TextureDivisorPerLine,
        TextureOrigin, TextureWidth, TextureHeight, TextureControl, TextureKeyLow, TextureKeyHigh, TextureFilter,
        MipOrigin1, MipOrigin2, MipOrigin3, MipOrigin4, TextureStage, Combiner0, Combiner1,
        DepthOrigin, StencilReference, StencilOperation, FogColor,
        SetupProgram, PrimitiveSize, CoordinateControl,
        Unit0Width, Unit0Height, Unit0ScreenU, Unit1Width, Unit1Height, Unit1ScreenU,
        // These change no pixel here.
        TargetPixelOrigin, BumpMatrix, BumpLuminance, SecondCoordinateControl, SetupConfiguration, SetupOptions,
        SetupOne, SetupProjection, SetupTextureStage, Unit0ScreenV, Unit1ScreenV,
    };
    // clang-format on
    std::array<bool, 2 * packet_index::kBankRegisters> isKnown{};
    // Runs during compilation, so a listed register whose index lay outside the array would not
    // compile.
    for (const Reg reg : kKnown) isKnown[IndexOfRegister(reg)] = true;
    return isKnown;
}();

// Goes by position, so whatever lies between the ends of these two ranges is held per unit.
constexpr bool BelongsToUnit(Reg reg) {
    return (reg >= Reg::TextureOrigin && reg <= Reg::TextureKeyHigh) || reg == Reg::TextureFilter ||
           (reg >= Reg::MipOrigin1 && reg <= Reg::MipOrigin4);
}

}  // namespace

// The older chips never get a plane mask from the 2-D code, and the first fill comes before any clip.
DrawingRegisters::DrawingRegisters() {
    Store(Reg::PlaneMask, ~0u);
    // The largest signed values, 32767 across and 2147483647 down, leave drawing unclipped on the
    // right and at the bottom until a clip is set.
    Store(Reg::ClipRight, std::numeric_limits<std::int16_t>::max());
    Store(Reg::ClipBottom, std::numeric_limits<std::int32_t>::max());
    Store(Reg::Blend, blend::kReplace);
}

void DrawingRegisters::Store(Reg reg, std::uint32_t value) {
    // The packed registers are missing from the known ones, so they have to be dealt with before
    // that check.
    switch (reg) {
        case Reg::ClipX: return StoreHalves(Reg::ClipRight, Reg::ClipLeft, value);
        case Reg::XBounds: return StoreHalves(Reg::XRight, Reg::XLeft, value);
        // The upper half is the first name: 0x00640014 sets Y to 100 and Length to 20.
        case Reg::YAndHeight: return StoreHalves(Reg::Y, Reg::Length, value);
        case Reg::LineStart: return StoreHalves(Reg::Y, Reg::LineX, value);
        default: break;
    }
    const std::uint8_t index = IndexOfRegister(reg);
    if (!kIsKnown[index])
        Fault("%#x is written to unknown drawing register %#x", value, static_cast<ULONG>(reg));
    // TextureStage must be written before the texture registers it is meant to steer. Changing it
    // later moves nothing that is already stored.
    const bool toUnit1 = BelongsToUnit(reg) && (*this)[Reg::TextureStage] & texture_stage::kSelectUnit1;
    (toUnit1 ? ofUnit1_ : values_)[index] = value;
}

void DrawingRegisters::StoreHalves(Reg high, Reg low, std::uint32_t value) {
    // Neither half is sign-extended: 0xFFFF is stored as 65535, not as -1. Both go straight to the
    // common bank, whatever unit is selected.
    values_[IndexOfRegister(high)] = value >> 16;
    values_[IndexOfRegister(low)] = static_cast<std::uint16_t>(value);
}

}  // namespace sim
