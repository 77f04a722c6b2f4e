// What the library's pieces agree on among themselves: registers, slots and scratch locations, and
// how a piece reaches a vertex's data.
#pragma once

#include <optional>

#include "chip/vertex_hand_off.h"
#include "chip/vertex_packets.h"
#include "tools/microcode/assembler.h"

namespace microcode {

using ve::kOnes;
using ve::kZeros;

// Integer registers, apart from those that a compiled shader and the driver's packets use.
constexpr IntReg kIntTemp = ve::R(1);
constexpr IntReg kIntTemp2 = ve::R(3);
constexpr IntReg kPackedBytes = ve::R(5);
constexpr IntReg kVerticesLeft = ve::R(8);
constexpr IntReg kNextBank = ve::R(10);    // the address of the bank that the loop takes next
constexpr IntReg kTextureSet = ve::R(15);  // the address distance from set 0 to the set being worked on

// No piece expects these to survive another.
constexpr Operand kScalar[] = {ve::F(2), ve::F(3), ve::F(4), ve::F(5)};
constexpr Operand kTemp[] = {ve::F(12), ve::F(13), ve::F(14), ve::F(15), ve::F(16)};

// From piece to piece in the colour stage. The lights' constants arrive as w, z, y, x, so everything that
// meets them is held that way round.
constexpr Operand kFogFactor = ve::F(1);
constexpr Operand kMinusHalf = ve::F(7);
constexpr Operand kPower = ve::F(8);
constexpr Operand kFogParameters = ve::F(9);
constexpr Operand kDiffuseSum = ve::F(10);
constexpr Operand kSpecularSum = ve::F(11);
constexpr Operand kCoordinates = ve::F(17);  // of a texture, as x, y, z, w
constexpr Operand kToViewer = ve::F(24);
constexpr Operand kNormal = ve::F(25);
constexpr Operand kEyePosition = ve::F(26);
constexpr Operand kAmbientSource = ve::F(27);
constexpr Operand kDiffuseSource = ve::F(28);
constexpr Operand kSpecularSource = ve::F(29);

// Slots that run through their constants and come back to the first by themselves.
constexpr Operand kPositionMatrices = ve::Slot(6);
constexpr Operand kNormalMatrices = ve::Slot(7);
constexpr Operand kUserPlanes = ve::Slot(11);
// The lights and then the fog vector. The end of the loop rewinds it.
constexpr Operand kLightStream = ve::Slot(15);

constexpr ULONG kEyePositionOutput = 16;
constexpr ULONG kEyeNormalOutput = 17;
constexpr ULONG kScratchOutput = 18;
constexpr ULONG kPointDataInput = ve::input::kCount;  // the size and packed colours, taken out of set 0

enum Component : ULONG { X, Y, Z, W };

// A vertex's bank, or the one that the loop has come to.
using Vertex = std::optional<ULONG>;
constexpr Vertex kCurrentVertex;

struct Place {
    ve::File file;
    Vertex vertex;
    ULONG location;
    Component first = X;
    ve::Family family = ve::Family::Permute;

    // Lane x holds that component.
    constexpr Place From(Component component) const { return {file, vertex, location, component, family}; }
    constexpr Place Reversed() const { return From(W); }
    // Each access writes one component, and moves on to the next.
    constexpr Place ByComponent(Component component = X) const {
        return {file, vertex, location, component, ve::Family::Replicate};
    }
};

constexpr Place Input(Vertex vertex, ULONG location) {
    return {ve::File::Input, vertex, location};
}

constexpr Place LastWeight(Vertex vertex) {
    return Input(vertex, ve::input::kFifthWeight);
}

constexpr Place Output(Vertex vertex, ULONG location) {
    return {ve::File::Output, vertex, location};
}

constexpr Place Constant(ULONG location) {
    return {ve::File::Constant, 0, location};
}

// Points a slot at the place, or that far behind it, and returns the slot, which moves on with each access.
// There is one slot for each file and family, so a word can have only one such operand of each.
Operand Aim(Assembler& a, Place place, std::optional<IntReg> distance = {});

void Load(Assembler& a, Operand to, Place from);
void Store(Assembler& a, Place to, Operand from);
void LoadNumber(Assembler& a, Operand scalar, float value);

// Makes the bank in kNextBank the current vertex.
void BeginVertex(Assembler& a);
void CountVertex(Assembler& a);
void RewindLights(Assembler& a);

// `product` = the rows that the slot delivers, times `vector`. Of three rows, w is 0.
// Uses the last two of kTemp.
void Transform(Assembler& a, Operand product, Operand vector, Operand matrix, ULONG rows);

// Uses the first two of kScalar.
void Normalize(Assembler& a, Operand vector);

// The unit vector from the vertex to the viewer, as w, z, y, x. Uses what Normalize uses.
void FindViewer(Assembler& a, Operand toViewer, bool localViewer);

struct SlotWords {
    ULONG a;
    ULONG b;
};

// The start values of the slots that Aim uses, by slot number.
std::vector<SlotWords> GeneralSlots();
void LoadGeneralSlots(Assembler& a);
SlotWords ConstantSlot(ULONG location, Component first, ULONG cycle);

}  // namespace microcode
