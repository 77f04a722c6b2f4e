#include "tests/support/vertex_rig.h"

#include <algorithm>
#include <stdexcept>

#include "vertex_engine/microcode.h"

namespace {

constexpr std::uint32_t kProgramAddress = 0x40000000;
constexpr std::size_t kProgramWords = 0x4000;

}  // namespace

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
    wordsUsed_ -= words.size();
}

void VertexRig::RunShader(std::span<const std::uint32_t> code, int vertices) {
    constexpr USHORT kEntries[] = {label::kPoint, label::kLine, label::kTriangle};
    const std::size_t wordsBefore = wordsUsed_;
    const MicrocodeRecord& stage = ResidentStageProgram();
    processor.IntegerRegister(static_cast<ULONG>(ve::kShaderEntry)) = Place(code);
    processor.IntegerRegister(static_cast<ULONG>(ve::kColourStageEntry)) = Place({&ve::kStopWord, 1});
    const USHORT entry = SP_FindLabel(SP_RecordLabels(stage), kEntries[vertices - 1])->wWord;
    processor.Run(Place({stage.pCode, stage.wCodeDwords}) + entry * sizeof(VeWord));
    wordsUsed_ = wordsBefore;
}
