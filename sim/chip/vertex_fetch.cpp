/*
 * Unpacks one vertex into the input registers of a bank, as the format word describes it.
 * VertexReader walks through the dwords, so the order of the calls in FetchVertex is the order of
 * the fields in memory. Fields that the format leaves out get defaults. Colours and texture sets
 * are also copied to the outputs, where they stand unless the program overwrites them.
 */
#include "sim/chip/vertex_fetch.h"

#include <cstring>

#include "chip/vertex_hand_off.h"
#include "chip/vertex_packets.h"
#include "sim/fault.h"

namespace sim {
namespace {

constexpr Vector4 kOrigin{0, 0, 0, 1};
constexpr Vector4 kOnes{1, 1, 1, 1};
constexpr std::uint32_t kXyz = 0x7;
constexpr std::uint32_t kXyzw = 0xF;
constexpr std::uint32_t kOffsetModulus = 32;

class VertexReader {
public:
    VertexReader(std::span<const std::uint32_t> dwords, std::uint32_t format)
        : dwords_{dwords}, format_{format} {}

    // Consecutive dwords go to the components in the mask.
    void Read(Vector4& to, std::uint32_t mask, const Vector4& defaults) {
        to = defaults;
        for (std::size_t component = 0; component < to.size(); ++component) {
            // A component outside the mask keeps its default and takes up no dword: a mask of 0x3
            // reads two dwords, into x and y.
            if (mask >> component & 1) std::memcpy(&to[component], &Next(), sizeof(float));
        }
    }

    // However many there are, the last one is in `last` as well.
    void ReadWeights(Vector4& firstFour, Vector4& last) {
        firstFour = last = {};
        // Two weights a and b give a, b, 0, 0 and, in the other register, b, 0, 0, 0. A fifth
        // weight is found only in the latter.
        for (std::uint32_t weight = 0; weight < ve_format::kWeightCount.Of(format_); ++weight) {
            const std::uint32_t& dword = Next();
            if (weight < firstFour.size()) std::memcpy(&firstFour[weight], &dword, sizeof dword);
            std::memcpy(&last[0], &dword, sizeof dword);
        }
    }

    void ReadColor(Vector4& to, ve_format::Field field, const Vector4& defaults) {
        switch (field.Of(format_)) {
            case ve_format::kNoColor: to = defaults; return;
            case ve_format::kFloatColor: return Read(to, kXyzw, defaults);
            case ve_format::kPackedColor: to = Unpacked(Next()); return;
        }
        Fault("the vertex format %#x has an unknown kind of colour", format_);
    }

    void ReadCoordinates(Vector4& first, Vector4& second) {
        // Both sets are placed relative to this point, not one behind the other. The position is
        // left behind the second set, so nothing can be read in sequence after this.
        const std::size_t start = next_;
        const std::uint32_t firstOffset = ve_format::kFirstOffset.Of(format_);
        next_ = start + firstOffset;
        ReadSet(first, ve_format::kFirstMask.Of(format_));
        // The second offset counts from the first set and wraps at 32, so that it can also point
        // backwards: offsets of 2 and 30 put the second set at the start.
        next_ = start + (firstOffset + ve_format::kSecondOffset.Of(format_)) % kOffsetModulus;
        ReadSet(second, ve_format::kSecondMask.Of(format_));
    }

private:
    // A set whose last component is read as w keeps the 1 that a matrix translates by in z.
    void ReadSet(Vector4& to, std::uint32_t mask) {
        constexpr std::uint32_t kZ = 0x4;
        constexpr std::uint32_t kW = 0x8;
        // A mask of x, y and w thus gives x, y, 1, w, and one of x and y gives x, y, 0, 1.
        Read(to, mask, (mask & (kZ | kW)) == kW ? Vector4{0, 0, 1, 0} : kOrigin);
    }

    static Vector4 Unpacked(std::uint32_t color) {
        const auto channel = [=](int shift) { return static_cast<std::uint8_t>(color >> shift) / 255.0f; };
        // Alpha is in the top byte but goes last: 0x80FF0000 becomes 1, 0, 0 and about 0.502.
        return {channel(16), channel(8), channel(0), channel(24)};
    }

    const std::uint32_t& Next() {
        // Checked at each read, because the offsets in the format can move the position past the
        // end.
        if (next_ >= dwords_.size()) {
            Fault("the vertex format %#x reads beyond a vertex of %zu dwords", format_, dwords_.size());
        }
        return dwords_[next_++];
    }

    std::span<const std::uint32_t> dwords_;
    std::uint32_t format_;
    std::size_t next_ = 0;
};

}  // namespace

void FetchVertex(std::span<const std::uint32_t> dwords, std::uint32_t format, VertexProcessor& processor,
                 int bank) {
    using namespace ve::input;
    const auto input = [&](std::uint32_t location) -> Vector4& { return processor.Input(bank, location); };
    const bool swapped = format & ve_format::kSetsSwapped;

    VertexReader reader{dwords, format};
    reader.Read(input(kPosition), format & ve_format::kPositionHasW ? kXyzw : kXyz, kOrigin);
    reader.ReadWeights(input(kWeights), input(kFifthWeight));
    reader.Read(input(kNormal), format & ve_format::kNormal ? kXyz : 0, {});
    reader.ReadColor(input(kDiffuse), ve_format::kDiffuse, kOnes);
    // Without a specular colour the last component, which carries the fog factor, is 1.
    reader.ReadColor(input(kSpecular), ve_format::kSpecular, kOrigin);
    reader.ReadCoordinates(input(swapped ? kTexture1 : kTexture0), input(swapped ? kTexture0 : kTexture1));

    processor.Output(bank, ve::output::kDiffuse) = input(kDiffuse);
    processor.Output(bank, ve::output::kSpecular) = input(kSpecular);
    processor.Output(bank, ve::output::kTexture0) = input(kTexture0);
    processor.Output(bank, ve::output::kTexture1) = input(kTexture1);
    processor.Output(bank, ve::hand_off::kPointSize) = kOnes;
}

}  // namespace sim
