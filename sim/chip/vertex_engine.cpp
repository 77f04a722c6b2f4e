/*
 * Gathers dwords into packets, each a header with a count and then its data, and carries a packet
 * out as soon as it is complete. State packets fill the processor, the control words and the clip
 * state, which persist and apply to the runs after them. A run is split into primitives; for each
 * one the vertices are fetched into banks, the program runs once, and its results go to the
 * clipper.
 */
#include "sim/chip/vertex_engine.h"

#include <algorithm>
#include <cstring>

#include "sim/chip/vertex_fetch.h"
#include "sim/fault.h"

namespace sim {
namespace {

// These are indices into the control words, where the program's real entry points are loaded, and
// not the entry points themselves.
constexpr std::uint32_t kEntryByVertices[] = {ve_control::kPointEntry, ve_control::kLineEntry,
                                              ve_control::kTriangleEntry};

// 0 for a type that is no primitive.
std::size_t VerticesOf(VePrimitive primitive) {
    switch (primitive) {
        case VePrimitive::PointList: return 1;
        case VePrimitive::LineList:
        case VePrimitive::LineStrip: return 2;
        case VePrimitive::TriangleList:
        case VePrimitive::TriangleStrip:
        case VePrimitive::TriangleFan: return 3;
    }
    // CarryOut relies on this 0 to tell state packets from runs, so a new kind of primitive has to
    // be added to the switch above.
    return 0;
}

bool IsList(VePrimitive primitive) {
    return primitive == VePrimitive::PointList || primitive == VePrimitive::LineList ||
           primitive == VePrimitive::TriangleList;
}

}  // namespace

void VertexEngine::Take(std::uint32_t dword) {
    if (header_) {
        data_.push_back(dword);
    } else {
        header_ = dword;
    }
    // Checked after the header as well, so a packet without data is carried out at once.
    if (data_.size() < *header_ >> ve_header::kCountShift) return;
    CarryOut();
    header_.reset();
    data_.clear();
}

void VertexEngine::CarryOut() {
    const std::uint32_t type = *header_ & ve_header::kTypeMask;
    // Recorded before anything is carried out, so that closing primitives are in the trace too.
    if (trace_) trace_->vertexPackets.push_back({*header_, data_.empty() ? 0 : data_.front()});
    const bool isRun = VerticesOf(VePrimitive{type}) != 0;
    if (!isRun) {
        LoadState(VePacket{type});
    } else if (!IsClosingPrimitive(VePrimitive{type})) {
        DrawRun(VePrimitive{type});
    }
    // Set last, because IsClosingPrimitive needs the value that the previous packet left. A state
    // packet in between resets it.
    afterAddressRun_ = isRun && *header_ & ve_header::kAddresses;
}

void VertexEngine::Require(bool wellFormed) const {
    if (!wellFormed) Fault("the vertex-engine packet %#x is unknown or malformed", *header_);
}

void VertexEngine::LoadState(VePacket packet) {
    // The packets in this first switch check their own lengths. The others share one fixed length,
    // however much of it they use, and are told apart below once that is checked.
    switch (packet) {
        case VePacket::Constants: return LoadConstants();
        case VePacket::ControlWords: return LoadControlWords();
        case VePacket::Flush: return Require(data_.empty());
        case VePacket::AllSlots: Require(data_.size() == 2 * ve::kSlots); return LoadSetupRegisters(0, data_);
        default: Require(data_.size() == kVeShortPacketDwords);
    }
    switch (packet) {
        case VePacket::ClipRange: return LoadClipRange();
        case VePacket::MinimumCorner: return;  // the clip ranges say the same
        case VePacket::WrapPeriods:
            std::memcpy(&clipState_.wrapPeriods, data_.data(), sizeof(Vector4));
            return;
        case VePacket::OneSlot:
            Require(data_[0] < ve::kSlots);
            // A slot is a pair of setup registers: slot 3 fills 6 and 7.
            return LoadSetupRegisters(2 * data_[0], Dwords{data_}.subspan(1, 2));
        case VePacket::IntegerRegister:
            Require(data_[0] != 0 && data_[0] < ve::kRegisters);
            processor_.IntegerRegister(data_[0]) = data_[1];
            return;
        default: Require(false);
    }
}

void VertexEngine::LoadConstants() {
    Require(data_.size() > kVeShortPacketDwords);
    const std::uint32_t first = data_[0];
    const Dwords values = Dwords{data_}.subspan(kVeShortPacketDwords);
    const std::uint32_t vectors = values.size() / ve::kComponents;
    // The second dword holds the number of vectors less one, so two vectors need a 1 there.
    // Incomplete vectors are refused.
    Require(values.size() % ve::kComponents == 0 && data_[1] == vectors - 1);
    // The copy below runs on from the first location into those behind it, so the whole range has
    // to be checked before.
    Require(first < ve::kLocations && first + vectors <= ve::kLocations);
    std::memcpy(&processor_.Constant(first), values.data(), values.size_bytes());
}

void VertexEngine::LoadControlWords() {
    // The first dword is an index and the rest are words: an index of 2 with three words fills
    // control words 2 to 4.
    Require(!data_.empty() && data_[0] < control_.size() && data_[0] + data_.size() - 1 <= control_.size());
    std::copy(data_.begin() + 1, data_.end(), control_.begin() + data_[0]);
}

void VertexEngine::LoadClipRange() {
    // A number below MinX wraps to a huge value and fails the same check as one that is too large.
    // The minimums come first and then the maximums, so with four components 5 is the maximum of
    // y.
    const std::uint32_t limit = data_[0] - static_cast<ULONG>(VeClipRange::MinX);
    Require(limit < 2 * ve::kComponents);
    Vector4& limits = limit < ve::kComponents ? clipState_.minimum : clipState_.maximum;
    std::memcpy(&limits[limit % ve::kComponents], &data_[1], sizeof(float));
}

void VertexEngine::LoadSetupRegisters(std::uint32_t first, Dwords words) {
    for (const std::uint32_t word : words) processor_.LoadSetupRegister(first++, word);
}

std::uint32_t VertexEngine::VertexDwords() const {
    return *header_ >> ve_header::kVertexDwordsShift & ve_header::kMaxVertexDwords;
}

// The driver ends every run of addresses with one primitive of zeros.
bool VertexEngine::IsClosingPrimitive(VePrimitive primitive) const {
    // Only a run directly behind an address run qualifies, and only if it holds its vertices
    // itself and makes up exactly one primitive. Zeros anywhere else are drawn like other
    // vertices.
    return afterAddressRun_ && !(*header_ & ve_header::kAddresses) &&
           data_.size() == VerticesOf(primitive) * VertexDwords() &&
           std::ranges::all_of(data_, [](std::uint32_t dword) { return dword == 0; });
}

void VertexEngine::DrawRun(VePrimitive primitive) {
    // In a run of addresses each vertex takes one dword here, while the size in the header tells
    // how much to fetch from the bus.
    const std::size_t dwordsEach = *header_ & ve_header::kAddresses ? 1 : VertexDwords();
    // The size is tested first, since it may be the divisor.
    Require(VertexDwords() != 0 && data_.size() % dwordsEach == 0);
    const std::size_t count = data_.size() / dwordsEach;
    const std::size_t vertices = VerticesOf(primitive);
    const std::size_t stride = IsList(primitive) ? vertices : 1;
    Require(count % stride == 0);
    // Lists move on by whole primitives, strips and fans by one vertex. A strip of five vertices
    // gives three triangles, and a strip too short for one gives none.
    for (std::size_t i = 0; i + vertices <= count; i += stride) {
        switch (primitive) {
            case VePrimitive::PointList: DrawPrimitive({i}); break;
            case VePrimitive::LineList:
            case VePrimitive::LineStrip: DrawPrimitive({i, i + 1}); break;
            case VePrimitive::TriangleList: DrawPrimitive({i, i + 1, i + 2}); break;
            // Every other triangle of a strip swaps its last two vertices, so that all face the
            // same way: 0, 1, 2 is followed by 1, 3, 2.
            case VePrimitive::TriangleStrip: DrawPrimitive({i, i + 1 + i % 2, i + 2 - i % 2}); break;
            // The shared vertex goes last, which is only a rotation and keeps the direction: 1, 2,
            // 0 and then 2, 3, 0.
            case VePrimitive::TriangleFan: DrawPrimitive({i + 1, i + 2, 0}); break;
        }
    }
}

VertexEngine::Dwords VertexEngine::VertexOfRun(std::size_t index) const {
    if (!(*header_ & ve_header::kAddresses))
        return Dwords{data_}.subspan(index * VertexDwords(), VertexDwords());
    const std::uint32_t address = data_[index];
    // The bytes are read as dwords in place, so the address has to be a multiple of 4.
    if (address % sizeof(std::uint32_t)) Fault("a vertex lies at the odd address %#x", address);
    const std::span<std::uint8_t> bytes = bus_.At(address, VertexDwords() * sizeof(std::uint32_t));
    return {reinterpret_cast<const std::uint32_t*>(bytes.data()), VertexDwords()};
}

// Every vertex is fetched and transformed anew: the entries for vertices that are reused go unused.
void VertexEngine::DrawPrimitive(std::initializer_list<std::size_t> indices) {
    int banks = 0;
    for (const std::size_t index : indices) {
        FetchVertex(VertexOfRun(index), control_[ve_control::kVertexFormat], processor_, banks++);
    }
    std::uint32_t& form = processor_.IntegerRegister(static_cast<ULONG>(ve::hand_off::kForm));
    std::uint32_t& planes = processor_.IntegerRegister(static_cast<ULONG>(ve::hand_off::kPlanes));
    // Cleared before each run, so that a program that leaves them alone does not inherit the form
    // and planes of the previous primitive. Both are references, and show the program's answer
    // after Run.
    form = planes = 0;
    processor_.Run(control_[kEntryByVertices[indices.size() - 1]]);

    std::array<TransformedVertex, ve::kVertexBanks> results;
    for (int bank = 0; bank < banks; ++bank) results[bank] = Result(bank);
    // Copied before the clipper gets the vertices, since it changes them in place.
    if (trace_) trace_->transformed.emplace_back(results.begin(), results.begin() + banks);
    // These five are renewed for each primitive; the clip ranges and wrap periods stay as the
    // packets loaded them.
    clipState_.form = ve::hand_off::Form{form};
    clipState_.planes = planes;
    clipState_.cull = control_[ve_control::kCull];
    clipState_.viewportScale = processor_.Constant(ve_constant::kViewportScale);
    clipState_.viewportOffset = processor_.Constant(ve_constant::kViewportOffset);
    ClipAndDraw(std::span{results}.first(banks), clipState_, engine_);
}

TransformedVertex VertexEngine::Result(int bank) {
    const auto output = [&](std::uint32_t location) -> const Vector4& {
        return processor_.Output(bank, location);
    };
    TransformedVertex vertex{
        .screen = output(ve::output::kPosition),
        .clip = output(ve::hand_off::kClipPosition),
        .diffuse = output(ve::output::kDiffuse),
        .specular = output(ve::output::kSpecular),
        .texture = {output(ve::output::kTexture0), output(ve::output::kTexture1)},
        .userDistances = {},
        .pointSize = output(ve::hand_off::kPointSize)[0],
    };
    std::uint32_t location = ve::hand_off::kUserDistances;
    // Each distance has an output location of its own and uses only its first component.
    for (float& distance : vertex.userDistances) distance = output(location++)[0];
    return vertex;
}

}  // namespace sim
