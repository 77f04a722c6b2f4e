#include "sim/loader/instruction.h"

#include <string_view>

namespace sim {
namespace {

struct Form {
    std::string_view opcode;
    Operation operation;
    bool hasOperands;
};

constexpr Form kForms[] = {
    {"\x8B", Operation::ReadDword, true},      // movl (r), r
    {"\x8A", Operation::ReadByte, true},       // movb (r), r
    {"\x89", Operation::WriteDword, true},     // movl r, (r)
    {"\x66\x89", Operation::WriteWord, true},  // movw r, (r)
    {"\x88", Operation::WriteByte, true},      // movb r, (r)
    {"\xED", Operation::ReadPort, false},      // inl %dx, %eax
    {"\xEF", Operation::WritePort, false},     // outl %eax, %dx
    {"\xF3\x90", Operation::Pause, false},     // pause
};

constexpr int kEsp = 4;
constexpr int kEbp = 5;
constexpr int kModeIndirect = 0;
constexpr int kModeByteDisplacement = 1;

// The address is a bare register. The processor has no such form for EBP, which gets a displacement of 0.
std::optional<Instruction> DecodeOperands(Instruction instruction, std::span<const std::uint8_t> operands) {
    if (operands.empty()) return std::nullopt;
    const int mode = operands[0] >> 6;
    instruction.dataRegister = operands[0] >> 3 & 7;
    instruction.addressRegister = operands[0] & 7;

    if (instruction.addressRegister == kEbp) {
        if (mode != kModeByteDisplacement || operands.size() < 2 || operands[1] != 0) return std::nullopt;
        instruction.length += 2;
    } else {
        if (mode != kModeIndirect || instruction.addressRegister == kEsp) return std::nullopt;
        instruction.length += 1;
    }
    return instruction;
}

}  // namespace

std::optional<Instruction> DecodeInstruction(std::span<const std::uint8_t> code) {
    const std::string_view bytes{reinterpret_cast<const char*>(code.data()), code.size()};
    for (const Form& form : kForms) {
        if (!bytes.starts_with(form.opcode)) continue;
        const Instruction instruction{form.operation, static_cast<int>(form.opcode.size())};
        return form.hasOperands ? DecodeOperands(instruction, code.subspan(form.opcode.size())) : instruction;
    }
    return std::nullopt;
}

}  // namespace sim
