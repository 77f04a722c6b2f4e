/*
 * Assembles the resident programs and builds the slot tables and setup programs as plain words.
 * Two of the programs only stop. The stage program sets default outputs, calls the shader once for
 * each vertex, does the same with a second program if there is one, and starts the vertex loop.
 * Entries and lengths are fixed word positions, so code is padded up to them and must not outgrow
 * the room between them.
 */
#include "tools/microcode/resident.h"

#include <cstring>
#include <numeric>

#include "chip/setup_programs.h"
#include "tools/microcode/templates.h"

namespace microcode {
namespace {

// The driver's placement of program memory counts on these lengths and entries.
constexpr USHORT kEntryProgramWords = 23;
constexpr USHORT kEntryTailWords = 2;
constexpr USHORT kServiceProgramWords = 460;
// These must rise, since the program is padded to each in turn. The index also gives the label:
// kFirstService plus the index.
constexpr USHORT kServiceEntries[] = {0, 13, 36, 114, 197, 318, 431, 449};
constexpr USHORT kStageProgramWords = 215;

struct StageEntry {
    USHORT word;
    ULONG vertices;
    std::vector<USHORT> labels;
};

// The entries leave room for 89, 71 and 55 words. `vertices` is how many the code runs, whatever
// the label says: kTriangleTwoNewUnlit runs three, kTriangleNoneNew one.
const StageEntry kStageEntries[] = {
    {0,
     3,
     {label::kTriangle, label::kTriangleThreeNew, label::kTriangleOneNewUnlit, label::kTriangleNoneNewUnlit,
      label::kTriangleTwoNewUnlit}},
    {89, 2, {label::kTriangleTwoNew, label::kLine, label::kLineOneNewUnlit}},
    {160, 1, {label::kTriangleOneNew, label::kTriangleNoneNew, label::kPoint}},
};

constexpr ULONG kMostBlendMatrices = 4;
constexpr ULONG kPositionRows = 4;
constexpr ULONG kNormalRows = 3;
constexpr SlotWords kFreeSlot{ve::SlotWordA(ve::File::Free, ve::Family::Permute, 0, 0), 0};

// What a shader does not write is 0, 0, 0, 1, but for an opaque white diffuse colour.
void WriteDefaultOutputs(Assembler& a, ULONG vertices) {
    const Operand origin = kTemp[0];
    // The lanes go from 0, 0, 0, 0 to 0, 1, 0, 0, then 0, 1, 0, 1 as the low pair is copied up,
    // then 0, 0, 0, 1.
    a.Mov(origin, kZeros);
    a.PutY(origin, kOnes);
    a.PutHi(origin, origin);
    a.PutY(origin, kZeros);
    LoadGeneralSlots(a);
    for (ULONG vertex = 0; vertex < vertices; ++vertex) {
        // Aimed once for each vertex; every write moves on by one location, so the loop below may
        // not skip any.
        const Operand outputs = Aim(a, Output(vertex, ve::output::kSpecular));
        for (ULONG location = ve::output::kSpecular; location <= ve::output::kPosition; ++location) {
            const bool ones = location == ve::output::kDiffuse || location == ve::hand_off::kPointSize;
            a.Mov(outputs, ones ? kOnes : origin);
        }
    }
}

void PrepareRelativeAddressing(Assembler& a) {
    const SlotWords slot = ConstantSlot(0, X, 0);
    // Word A is only left in a register, while word B goes into the slot itself, in two halves.
    a.Set(ve::shader_call::kRelativeSlotWord, slot.a);
    a.Emit(ve::SetLow(ve::WordBOf(ve::shader_call::kRelativeSlot), slot.b));
    a.Emit(ve::SetHigh(ve::WordBOf(ve::shader_call::kRelativeSlot), slot.b));
}

// There is no call through a register, so each call goes to a jump. Each frame moves kNextFrame on.
void RunShader(Assembler& a, ULONG vertices) {
    using namespace ve::shader_call;
    std::vector<USHORT> calls;
    const auto callFrames = [&](IntReg program) {
        a.Or(kNextFrame, program, ve::kZero);
        for (ULONG vertex = 0; vertex < vertices; ++vertex) {
            calls.push_back(a.BranchAhead(ve::Call(0)));
            a.Nop();
        }
    };
    WriteDefaultOutputs(a, vertices);
    PrepareRelativeAddressing(a);
    callFrames(ve::kShaderEntry);
    // A flag of 0 turns negative and skips the second set of calls. The Or that callFrames emits
    // first sits in the branch's delay slot, so kNextFrame takes kSecondProgram either way.
    a.Addi(kIntTemp, kHasSecondProgram, -1);
    const USHORT whenDone = a.BranchAhead(ve::Branch(ve::SignTest::Negative, kIntTemp, 0));
    callFrames(kSecondProgram);
    a.Land(whenDone);
    StartLoop(a, vertices);
    // All calls share the one jump below: six of them for three vertices, with the second
    // program's counted.
    for (const USHORT call : calls) a.Land(call);
    a.Emit(ve::Jr(kNextFrame));
    a.Nop();
}

void AppendLayout(std::vector<ULONG>& tables, SlotWords positions, SlotWords normals) {
    std::vector<SlotWords> slots = GeneralSlots();
    // Filling up to kSlots gives every table the same length, so a table's place follows from its
    // index.
    slots.resize(ve::kSlots, kFreeSlot);
    slots[kPositionMatrices.iNumber] = positions;
    slots[kNormalMatrices.iNumber] = normals;
    slots[kLightStream.iNumber] = ConstantSlot(ve_constant::kLightsAndFog, W, 0);
    for (const SlotWords& slot : slots) tables.insert(tables.end(), {slot.a, slot.b});
}

void AppendBlendLayout(std::vector<ULONG>& tables, ULONG matrices) {
    AppendLayout(tables, ConstantSlot(ve_constant::kBlendMatrices, X, matrices * kPositionRows),
                 ConstantSlot(ve_constant::kBlendNormalMatrices, X, matrices * kNormalRows));
}

}  // namespace

// The model fetches and assembles primitives itself, so these two programs only stop.
Program ResidentEntryProgram() {
    Assembler a;
    a.Label(label::kResidentEntry);
    // The stop word lands at word 21 of 23.
    a.PadTo(kEntryProgramWords - kEntryTailWords);
    a.Emit(ve::kStopWord);
    a.PadTo(kEntryProgramWords);
    return a.Result();
}

Program ResidentServiceProgram() {
    Assembler a;
    USHORT number = label::kFirstService;
    for (const USHORT entry : kServiceEntries) {
        a.PadTo(entry);
        a.Label(number++);
        a.Emit(ve::kStopWord);
    }
    a.PadTo(kServiceProgramWords);
    return a.Result();
}

// The transform stage of a compiled shader.
Program ResidentStageProgram() {
    Assembler a;
    for (const StageEntry& entry : kStageEntries) {
        a.PadTo(entry.word);
        for (const USHORT number : entry.labels) a.Label(number);
        RunShader(a, entry.vertices);
    }
    a.PadTo(kStageProgramWords);
    return a.Result();
}

// Vertices that are not transformed read no matrices, and indexed blending aims the slots for each matrix.
std::vector<ULONG> VertexLayoutTables() {
    const SlotWords worldPositions = ConstantSlot(ve_constant::kModelToEye, X, kPositionRows);
    const SlotWords worldNormals = ConstantSlot(ve_constant::kNormalMatrix, X, kNormalRows);
    std::vector<ULONG> tables;
    AppendLayout(tables, kFreeSlot, kFreeSlot);
    AppendLayout(tables, worldPositions, worldNormals);
    // Tables 0 and 1 are done, so these become tables 2 to 4, for as many matrices. The next loop
    // adds tables 5 to 8, for one to four.
    for (ULONG matrices = 2; matrices <= kMostBlendMatrices; ++matrices) AppendBlendLayout(tables, matrices);
    for (ULONG matrices = 1; matrices <= kMostBlendMatrices; ++matrices) AppendBlendLayout(tables, matrices);
    return tables;
}

std::vector<ULONG> SetupPrograms() {
    std::vector<ULONG> block;
    for (const SetupProgramPlace& place : kSetupProgramPlaces) {
        std::vector<ULONG> words(place.cjSize / sizeof(ULONG));
        // Counting by one from a byte offset keeps the ranges apart: 0x40 bytes at 0x100 hold
        // 0x100 to 0x10F, and a program at 0x140 starts with 0x140.
        std::iota(words.begin(), words.end(), place.ulOffset);  // so that no stretch passes for another
        SetupProgramHeader header{SetupProgramHeader::kMagic, place.family, place.iSlot, place.cjSize, 0};
        std::memcpy(words.data(), &header, sizeof header);
        // Summed while the checksum field is still 0, so that all words with the checksum in place
        // add up to 0, modulo the range of ULONG.
        header.ulChecksum = -std::accumulate(words.begin(), words.end(), ULONG{0});
        std::memcpy(words.data(), &header, sizeof header);

        const std::size_t start = place.ulOffset / sizeof(ULONG);
        // Places may come in any order, and gaps between them are left as 0.
        if (block.size() < start + words.size()) block.resize(start + words.size());
        std::copy(words.begin(), words.end(), block.begin() + start);
    }
    return block;
}

}  // namespace microcode
