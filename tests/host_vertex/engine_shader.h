// A vertex shader compiled for the vertex engine and run on the engine's model, as the resident stage
// program calls it for the three vertices of a triangle: each vertex fetched into its own bank, the shader
// constants at 0 and the compiler's own at 0x80, and every register that the program does not own poisoned
// first.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tests/host_vertex/host_shader.h"
#include "tests/support/vertex_rig.h"
#include "vertex_engine/compiler_zlmr.h"
#include "vertex_engine/microcode.h"

namespace host_shader {

constexpr int kTriangleVertices = 3;

// Why the engine's compiler gave a shader to the host: the reasons that its creation knows.
enum class Fallback {
    None,
    TooLong,         // a program of 0x2E00 bytes or more, or more than the compiler's buffers and groups
    OutOfSlots,      // an instruction that needs more than the fourteen setup slots
    OutOfRegisters,  // more scratch registers at once than the shader leaves free
    TwoRelative,     // an instruction with two relatively addressed sources
    BadRegister,     // an operand that names no register of the engine
    Unexplained,     // none of these
};
const char* FallbackName(Fallback fallback);

// The outputs of one vertex as registers of the engine's output bank: position, diffuse, specular with
// fog, texture sets 0 and 1.
using EngineOutputs = std::array<Vector4, 5>;

class EngineShader {
public:
    EngineShader(const Tokens& declaration, const Tokens& function);
    ~EngineShader();
    EngineShader(const EngineShader&) = delete;
    EngineShader& operator=(const EngineShader&) = delete;

    // The declaration fits the engine's input slots and the function writes no texture set above 1.
    bool Eligible() const;
    Fallback Outcome() const { return fallback_; }
    std::span<const VeWord> Code() const;
    const MicrocodeRecord& Image() const;
    VertexShaderRecord& Record() { return *record_; }

    // `constants`: c0 to c95. `vertices`: the dwords of each vertex's first stream.
    std::array<EngineOutputs, kTriangleVertices> Run(std::span<const Vector4> constants,
                                                     std::span<const std::vector<DWORD>> vertices);
    // The shader's temporaries after the run, r0 to r11.
    Vector4 Temporary(DWORD n) { return rig_.processor.VectorRegister(ve_reg::kFirstTemporary + n); }

private:
    Fallback Classify(const CompilerZLMR& compiler, bool bCompiled);

    std::unique_ptr<VertexShaderRecord> record_ = std::make_unique<VertexShaderRecord>();
    std::vector<BYTE> image_;
    Fallback fallback_ = Fallback::Unexplained;
    VertexRig rig_;
};

// The compiler's own constants, which the driver loads at c128 whenever it draws with such a shader.
std::array<Vector4, 32> EngineInternalConstants();

}  // namespace host_shader
