// A vertex-engine compiler object with its register rings built and an empty code buffer, for tests that
// call the emitters and the operand fetch directly, read the words back and run them on the model.
#pragma once

#include <memory>
#include <vector>

#include "sim/machine.h"
#include "vertex_engine/compiler_zlmr.h"

class WordRig {
public:
    // The shader's temporaries that dwTempsRead names (r0 is bit 0) are kept out of the rings, as a shader
    // that reads them would keep them.
    explicit WordRig(DWORD dwTempsRead = 0)
        : shader_{std::make_unique<VertexShaderRecord>()}, compiler_{CreateCompilerZLMR(*shader_)} {
        Zlmr().Registers.dwFree128Mask &= ~(dwTempsRead << ve_reg::kFirstTemporary);
        BuildRegisterLists(Zlmr());
    }

    CompilerZLMR& Zlmr() const { return static_cast<CompilerZLMR&>(*compiler_); }

    std::vector<VeWord> Words() const { return {Zlmr().Code.pBase, Zlmr().Code.pWrite}; }

    // Forgets the words, keeping the write history and the registers.
    void ClearWords() const {
        Zlmr().Code.pWrite = Zlmr().Code.pBase;
        Zlmr().Code.dwWords = 0;
    }

    // The free ring, oldest first.
    std::vector<DWORD> Free128() const { return Contents(Zlmr().Registers.Free128); }
    std::vector<DWORD> Busy128() const { return Contents(Zlmr().Registers.Busy128); }
    std::vector<DWORD> Free32() const { return Contents(Zlmr().Registers.Free32); }
    std::vector<DWORD> Busy32() const { return Contents(Zlmr().Registers.Busy32); }

private:
    static std::vector<DWORD> Contents(const RegisterRing& ring) {
        std::vector<DWORD> registers;
        for (DWORD k = 0; k < ring.dwCount; ++k)
            registers.push_back(ring.abRegister[(ring.dwHead + k) % ve::kRegisters]);
        return registers;
    }

    sim::Machine machine_;
    std::unique_ptr<VertexShaderRecord> shader_;
    ShaderCompilerPtr compiler_;
};
