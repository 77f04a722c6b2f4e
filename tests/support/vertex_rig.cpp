/*
 * Gives the vertex processor a block of program memory on its bus and runs words from it. Place()
 * hands out that memory from the bottom up, and Run() and RunShader() give back what they placed,
 * so repeated runs do not fill it. CopyingShader() builds a small two-program shader to run this
 * way.
 */
#include "tests/support/vertex_rig.h"

#include <algorithm>
#include <stdexcept>

#include "vertex_engine/microcode.h"

namespace {

constexpr std::uint32_t kProgramAddress = 0x40000000;
constexpr std::size_t kProgramWords = 0x4000;

// Three frames as the shader compiler lays them out. Each copies an input of its bank to an output.
std::vector<VeWord> CopyingProgram(ULONG input, ULONG output, bool hasSecond) {
    using namespace ve;
    using namespace ve::shader_call;
    // Must match the ten words inserted below for each bank. A frame is 40 bytes, so from the
    // frames of banks 0, 1 and 2 the second program lies 120, 80 and 40 bytes on. That sum is
    // taken before kNextFrame is moved forward.
    constexpr LONG kFrameBytes = 10 * sizeof(VeWord);
    std::vector<VeWord> code;
    for (ULONG bank = 0; bank < kVertexBanks; ++bank) {
        const ULONG from = SlotWordA(File::Input, Family::Permute, Address(bank * kBankLocations + input), 0);
        const ULONG to = SlotWordA(File::Output, Family::Permute, Address(bank * kBankLocations + output), 0);
        code.insert(code.end(),
                    {Integer(IntOp::IAdd, kReturnAddress, kLink, kZero),
                     Immediate(Opcode::Addi, kSecondProgram, kNextFrame, (3 - bank) * kFrameBytes),
                     Immediate(Opcode::Addi, kNextFrame, kNextFrame, kFrameBytes), SetLow(WordAOf(1), from),
                     SetHigh(WordAOf(1), from), SetLow(WordAOf(0), to), SetHigh(WordAOf(0), to),
                     Vector(VectorOp::Mov, Slot(0), Slot(1)), Jr(kReturnAddress),
                     Immediate(Opcode::Addi, kHasSecondProgram, kZero, hasSecond)});
    }
    return code;
}

}  // namespace

std::vector<std::uint32_t> CopyingShader(std::uint32_t input, std::uint32_t output, bool runSecond) {
    std::vector<VeWord> code = CopyingProgram(ve::input::kPosition, ve::output::kPosition, runSecond);
    const std::vector<VeWord> second = CopyingProgram(input, output, false);
    code.insert(code.end(), second.begin(), second.end());
    return code;
}

// The bus maps the vector's own storage, so memory_ gets its full size here and must never grow.
VertexRig::VertexRig() : memory_(kProgramWords) {
    bus.Map(kProgramAddress,
            {reinterpret_cast<std::uint8_t*>(memory_.data()), kProgramWords * sizeof(VeWord)});
}

std::uint32_t VertexRig::Place(std::span<const std::uint32_t> words) {
    if (wordsUsed_ + words.size() > memory_.size()) throw std::length_error{"the program memory is full"};
    const std::uint32_t address = kProgramAddress + wordsUsed_ * sizeof(VeWord);
    std::ranges::copy(words, memory_.begin() + wordsUsed_);
    wordsUsed_ += words.size();
    return address;
}

void VertexRig::Run(std::vector<std::uint32_t> words) {
    words.push_back(ve::kStopWord);
    processor.Run(Place(words));
    // The size includes the stop word pushed above, so exactly what Place() took is returned.
    wordsUsed_ -= words.size();
}

void VertexRig::RunShader(std::span<const std::uint32_t> code, int vertices) {
    constexpr USHORT kEntries[] = {label::kPoint, label::kLine, label::kTriangle};
    const std::size_t wordsBefore = wordsUsed_;
    const MicrocodeRecord& stage = ResidentStageProgram();
    processor.IntegerRegister(static_cast<ULONG>(ve::kShaderEntry)) = Place(code);
    // A lone stop word stands in for the colour stage, so a jump there ends the run.
    processor.IntegerRegister(static_cast<ULONG>(ve::kColourStageEntry)) = Place({&ve::kStopWord, 1});
    // `vertices` must be 1, 2 or 3, and picks the point, line or triangle label. The label's value
    // counts words, so an entry of 5 starts 20 bytes into the stage program.
    const USHORT entry = SP_FindLabel(SP_RecordLabels(stage), kEntries[vertices - 1])->wWord;
    processor.Run(Place({stage.pCode, stage.wCodeDwords}) + entry * sizeof(VeWord));
    wordsUsed_ = wordsBefore;
}
