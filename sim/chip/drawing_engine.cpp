/*
 * Sorts each write into image data, vertex data or a plain register, and starts an operation when
 * the register is a start twin. An image load stays open in load_ until its last dword has come,
 * and meanwhile no other write is accepted. Primitives come either dword by dword through the
 * setup unit or whole through DrawPrimitive, and share one pipeline until a register changes.
 */
#include "sim/chip/drawing_engine.h"

#include "chip/draw_control.h"
#include "sim/chip/rasterizer.h"
#include "sim/fault.h"

namespace sim {
namespace {

// The colour registers above this one have no twins: their places are taken by the vertex engine.
constexpr Reg kLastWithTwin{0x1CBC};

constexpr bool StartsOperation(Reg reg) {
    return reg >= Start(Reg::DrawControl) && reg <= Start(kLastWithTwin);
}

// A start twin lies a fixed number of places above its plain register, and values are stored only
// under the plain one.
constexpr Reg WithoutStart(Reg reg) {
    return RegisterOfIndex(IndexOfRegister(reg) - packet_index::kStartTwin);
}

}  // namespace

void DrawingEngine::Write(Reg reg, std::uint32_t value) {
    if (reg == Reg::ImageData0) return TakeImageData(value);
    if (load_) {
        Fault("starved image load: register %#x is written while %zu dwords are still wanted",
              static_cast<ULONG>(reg), load_->DwordsWanted());
    }
    // Comes before the check below, because vertex data is just what is expected inside a
    // primitive.
    if (reg == kVertexData) return TakeVertexData(value);
    if (setup_.InsidePrimitive())
        Fault("register %#x is written inside a primitive", static_cast<ULONG>(reg));

    // The pipeline was built from the registers as they were, so the next primitive has to build a
    // new one. Vertex data has returned by now and keeps it.
    pipeline_.reset();
    if (reg == Reg::SetupProgram) setup_.Control(value);
    if (!StartsOperation(reg)) return registers_.Store(reg, value);
    registers_.Store(WithoutStart(reg), value);
    // The length is still stored, but this value in its start twin draws nothing.
    const bool synchronizes = reg == Start(Reg::Length) && value == kSynchronizeOnly;
    if (!synchronizes && !registers_.ControlHas(draw::kNoPixels)) StartOperation();
}

void DrawingEngine::DrawPrimitive(std::span<const HwVertex> vertices) {
    if (trace_) trace_->primitives.emplace_back(vertices.begin(), vertices.end());
    setup_.CheckProgramFor(vertices.size());
    if (!pipeline_) pipeline_.emplace(registers_, memory_, table_);
    Rasterize(vertices, *pipeline_, setup_.MakesSprites());
}

void DrawingEngine::TakeVertexData(std::uint32_t dword) {
    // Take hands back vertices only when this dword completes a primitive; until then the span is
    // empty.
    const std::span<const HwVertex> vertices = setup_.Take(dword);
    if (!vertices.empty()) DrawPrimitive(vertices);
}

void DrawingEngine::TakeImageData(std::uint32_t dword) {
    if (!load_) Fault("image data %#x arrives while no load wants any", dword);
    load_->Take(dword);
    if (load_->DwordsWanted() == 0) load_.reset();
}

void DrawingEngine::StartOperation() {
    const std::uint32_t control = registers_[Reg::DrawControl];
    const std::uint32_t operation = control & draw::kOperationMask;
    // The same operation code means another routine when colours are interpolated, and codes
    // without an interpolated form end in the fault below.
    if (registers_.ControlHas(draw::kInterpolated)) {
        if (operation == draw::kFill) return DrawShadedFill(registers_, memory_);
        if (operation == draw::kTexturedFill) return DrawTexturedFill(registers_, memory_, table_);
    } else {
        switch (operation) {
            case draw::kLineFromTerms: return DrawLineFromTerms(registers_, memory_);
            case draw::kLineFromPoints: return DrawLineFromPoints(registers_, memory_);
            case draw::kFill: return DrawFill(registers_, memory_);
            case draw::kBlit: return DrawBlit(registers_, memory_, chip_);
            case draw::kImageLoad: return StartImageLoad();
        }
    }
    Fault("unknown drawing operation: control word %#x", control);
}

void DrawingEngine::StartImageLoad() {
    load_.emplace(registers_, memory_, table_);
    // A load that wants no data must close at once, or the next register write would be taken for
    // a starved load.
    if (load_->DwordsWanted() == 0) load_.reset();
}

}  // namespace sim
