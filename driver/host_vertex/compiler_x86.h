// The compiler of vertex shaders for the host. Its image is one routine of x87 code that transforms a whole
// batch of vertices and can be copied anywhere: its jumps are relative and it reaches its data through ebx.
#pragma once

#include "host_vertex/x87_assembler.h"
#include "vertex_engine/shader_compiler.h"

// The results that are still on the x87 stack, waiting for their stores: ST(k) belongs to
// adwPending[(dwPendingHead + k) mod 8].
struct PendingStoreQueue {
    x86::OperandLocation adwPending[x86::kStackDepth];
    DWORD dwPendingHead;
    DWORD dwPendingCount;
};

struct CompilerX86;
using X86Emitter = BOOL (*)(CompilerX86& compiler, const CompileInstRecord& instruction);

constexpr ULONG kX86CodeRoom = 33796;

struct CompilerX86 : ShaderCompiler {
    const X86Emitter* ppfnGenerate;  // by opcode
    BYTE abCode[kX86CodeRoom];
    x86::Assembler code;  // writes into abCode
    PendingStoreQueue Pending;
};

// Sets the shader's pfnExecute. Null when memory is short.
ShaderCompiler* CreateCompilerX86(VertexShaderRecord& shader);

// Runs the shader's code over `cVertices` vertices of its one stream.
void ExecuteShaderX86(const VertexShaderRecord& shader, const void* pvInput, void* pvOutput, ULONG cVertices);

// The steps of a compile, in the order in which they run.
void CompileX86_FetchElement(CompilerX86& compiler, const DeclElement& element);
void CompileX86_PrepareInstruction(CompilerX86& compiler, ULONG iInstruction);
void CompileX86_DefaultOutputs(CompilerX86& compiler);
