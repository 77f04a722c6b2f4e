/*
 * Writes the short instruction sequences with which the pieces reach vertex data, step through the
 * vertex loop and do small vector arithmetic. Aim works on four general slots, and
 * LoadGeneralSlots must have set up the rest of their words before Aim writes just an address. For
 * a place without a vertex number, Aim starts from the slot words that BeginVertex made out of
 * kNextBank, while CountVertex moves kNextBank on. Aim and LoadNumber both use kIntTemp, so
 * nothing can be kept there across them.
 */
#include "tools/microcode/conventions.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace microcode {
namespace {

using ve::Family;
using ve::File;

struct GeneralSlot {
    File file;
    Family family;
    std::optional<IntReg> currentVertex;  // holds word A of the current vertex's location 0
};

// The row index is the slot number, on which SlotFor, GeneralSlots and LoadGeneralSlots all
// depend. Constants need no register, since Constant() names vertex 0.
constexpr GeneralSlot kGeneralSlots[] = {
    {File::Input, Family::Permute, ve::R(17)},
    {File::Output, Family::Permute, ve::R(18)},
    {File::Output, Family::Replicate, ve::R(19)},
    {File::Constant, Family::Permute, {}},
};

constexpr ve::SlotStep kNextLocation{ve::Address(1), 1};
constexpr ve::SlotStep kNextComponent{ve::Address(0, 1), 1};
constexpr ve::SlotStep kNoStep{0, 0};

ULONG WordA(File file, Family family, ULONG address) {
    return ve::SlotWordA(file, family, address, 0);
}

// The place must match a row: an output place by component gives 2, but an input place by
// component has no row.
ULONG SlotFor(const Place& place) {
    const auto serves = [&](const GeneralSlot& slot) {
        return slot.file == place.file && slot.family == place.family;
    };
    return std::ranges::find_if(kGeneralSlots, serves) - std::begin(kGeneralSlots);
}

}  // namespace

Operand Aim(Assembler& a, Place place, std::optional<IntReg> distance) {
    const ULONG slot = SlotFor(place);
    const ULONG address =
        ve::Address(place.vertex.value_or(0) * ve::kBankLocations + place.location, place.first);
    if (place.vertex && !distance) {
        a.Emit(ve::SetLow(ve::WordAOf(slot), address));
        return ve::Slot(slot);
    }
    if (place.vertex) {
        // Mtc0 replaces all of word A, so the register needs the file and family as well as the
        // address.
        a.Set(kIntTemp, WordA(place.file, place.family, address));
    } else {
        a.Addi(kIntTemp, kGeneralSlots[slot].currentVertex.value(), address);
    }
    if (distance) a.IAdd(kIntTemp, kIntTemp, *distance);
    a.Emit(ve::Mtc0(kIntTemp, ve::WordAOf(slot)));
    return ve::Slot(slot);
}

void Load(Assembler& a, Operand to, Place from) {
    a.Mov(to, Aim(a, from));
}

void Store(Assembler& a, Place to, Operand from) {
    a.Mov(Aim(a, to), from);
}

void LoadNumber(Assembler& a, Operand scalar, float value) {
    a.Set(kIntTemp, std::bit_cast<ULONG>(value));
    a.Emit(ve::Mtc1(kIntTemp, scalar));
}

void BeginVertex(Assembler& a) {
    for (const GeneralSlot& slot : kGeneralSlots) {
        if (!slot.currentVertex) continue;
        a.Set(*slot.currentVertex, WordA(slot.file, slot.family, 0));
        a.Or(*slot.currentVertex, *slot.currentVertex, kNextBank);
    }
    a.Set(kTextureSet, 0);
}

void CountVertex(Assembler& a) {
    a.Addi(kVerticesLeft, kVerticesLeft, -1);
    a.Addi(kNextBank, kNextBank, ve::Address(ve::kBankLocations));
}

void RewindLights(Assembler& a) {
    a.Emit(ve::SetLow(ve::WordAOf(kLightStream.iNumber), ve::Address(ve_constant::kLightsAndFog, W)));
}

// The slot steps on with each Dp4, so a fourth row is read only when asked for. `product` is
// written while `vector` is still needed, so the two must be different registers.
void Transform(Assembler& a, Operand product, Operand vector, Operand matrix, ULONG rows) {
    const Operand highPair = kTemp[3];
    const Operand row = kTemp[4];
    a.Dp4(product, vector, matrix);
    a.Dp4(row, vector, matrix);
    a.PutY(product, row);
    a.Dp4(highPair, vector, matrix);
    if (rows == ve::kComponents) a.Dp4(row, vector, matrix);
    a.PutY(highPair, rows == ve::kComponents ? row : kZeros);
    a.PutHi(product, highPair);
}

// All four lanes count: (3, 4, 0, 0) gives 25, then 0.2 as the power -0.5, then (0.6, 0.8, 0, 0).
void Normalize(Assembler& a, Operand vector) {
    const Operand length = kScalar[0];
    const Operand exponent = kScalar[1];
    a.Dp4(length, vector, vector);
    LoadNumber(a, exponent, -0.5f);
    a.Pow(length, length, exponent);
    a.Mul(vector, vector, length);
}

void FindViewer(Assembler& a, Operand toViewer, bool localViewer) {
    if (localViewer) {
        a.Neg(toViewer, Aim(a, Output(kCurrentVertex, kEyePositionOutput).Reversed()));
        // Lane x holds w here, and would count towards the length if it were not cleared.
        a.GetY(toViewer, kZeros);
        Normalize(a, toViewer);
    } else {
        a.Neg(kScalar[0], kOnes);
        a.Mov(toViewer, kZeros);
        // In the order w, z, y, x, lane y is z, so this is the direction (0, 0, -1).
        a.PutY(toViewer, kScalar[0]);
    }
}

std::vector<SlotWords> GeneralSlots() {
    std::vector<SlotWords> slots;
    for (const GeneralSlot& slot : kGeneralSlots) {
        const ve::SlotStep step = slot.family == Family::Permute ? kNextLocation : kNextComponent;
        slots.push_back({WordA(slot.file, slot.family, 0), ve::SlotWordB(step, kNoStep)});
    }
    return slots;
}

// Aim loads the low half of word A.
void LoadGeneralSlots(Assembler& a) {
    ULONG slot = 0;
    for (const SlotWords& words : GeneralSlots()) {
        a.Emit(ve::SetHigh(ve::WordAOf(slot), words.a));
        a.Emit(ve::SetLow(ve::WordBOf(slot), words.b));
        a.Emit(ve::SetHigh(ve::WordBOf(slot), words.b));
        ++slot;
    }
}

// A cycle of 0 never comes back.
SlotWords ConstantSlot(ULONG location, Component first, ULONG cycle) {
    // With a cycle of 4, steps of 1, 1, 1 and then 1 - 4 = -3 locations lead back to the first.
    const ve::SlotStep back = cycle ? ve::SlotStep{ve::Address(1 - cycle), cycle} : kNoStep;
    return {WordA(File::Constant, Family::Permute, ve::Address(location, first)),
            ve::SlotWordB(kNextLocation, back)};
}

}  // namespace microcode
