// The pieces that stand for work which the chip's model does itself, and those that must never run.
#include "tools/microcode/templates.h"

namespace microcode {
namespace {

void Stop(Assembler& a, ve::hand_off::Form form) {
    a.Set(ve::hand_off::kForm, static_cast<ULONG>(form));
    a.Emit(ve::kStopWord);
}

}  // namespace

void AddPlanes(Assembler& a, ULONG planes) {
    a.Ori(ve::hand_off::kPlanes, ve::hand_off::kPlanes, planes);
}

void Nothing(Assembler&, const Name&) {}

void Nops(Assembler& a, const Name& name) {
    a.PadTo(name.Has("FOUR") ? 4 : 2);
}

void EnterClipStage(Assembler& a, const Name&) {
    a.Emit(ve::Jr(ve::kClipStageEntry));
    a.Nop();
}

void DrawFilled(Assembler& a, const Name&) {
    Stop(a, ve::hand_off::Form::Filled);
}

void DrawEdges(Assembler& a, const Name&) {
    Stop(a, ve::hand_off::Form::Edges);
}

void DrawPoints(Assembler& a, const Name&) {
    Stop(a, ve::hand_off::Form::Points);
}

// All of it is head, so that the optimizer leaves it alone.
void Trap(Assembler& a, const Name& name) {
    a.SetLastHeadWord(a.Position());
    a.Emit(ve::Trap(name.id));
}

// The trap is the branch's delay slot.
void TrapWithLink(Assembler& a, const Name& name) {
    const ULONG head = name.Has("2SIDED") ? loop_head::kTwoSidedLighting : loop_head::kSummedColourCopy;
    a.Link(ve::Bgtz(kVerticesLeft, 0), head);
    Trap(a, name);
}

}  // namespace microcode
