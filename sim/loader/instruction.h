// Decodes the instructions with which the DLL reaches the machine: exactly the forms that
// platform/machine.h compiles to.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace sim {

enum class Operation { ReadDword, ReadByte, WriteDword, WriteWord, WriteByte, ReadPort, WritePort, Pause };

// Registers are numbered as the processor encodes them.
struct Instruction {
    Operation operation;
    int length;
    int dataRegister = 0;
    int addressRegister = 0;
};

// Decodes the start of `code`. Any other instruction, or one that is cut off, gives nothing.
std::optional<Instruction> DecodeInstruction(std::span<const std::uint8_t> code);

}  // namespace sim
