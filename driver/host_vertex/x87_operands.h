// How the host compiler reaches a shader's operands, and when its results reach memory. A result stays on the
// x87 stack until the stack is needed again, and the next load takes it from there when it can.
#pragma once

#include "host_vertex/compiler_x86.h"

// False for a register that the code cannot read: no such register, or one beyond its file.
bool CompileX86_LoadSource(const CompilerX86& compiler, ShaderOperand source, ULONG iComponent,
                           x86::OperandLocation& location);

// False for a register that the code cannot write, or one beyond the output vertex. The write mask is not
// looked at.
bool CompileX86_WriteDest(const CompilerX86& compiler, ShaderOperand dest, ULONG iComponent,
                          x86::OperandLocation& location);

void CompileX86_ResetPending(PendingStoreQueue& queue);
void CompileX86_QueueStore(PendingStoreQueue& queue, x86::OperandLocation destination);

// A pop-store for every pending result.
void CompileX86_FlushPending(x86::Assembler& code, PendingStoreQueue& queue);
void CompileX86_FinalFlush(x86::Assembler& code, const PendingStoreQueue& queue);

// Settles the queue and pushes the component, negated if the source says so.
void CompileX86_EmitLoad(x86::Assembler& code, PendingStoreQueue& queue, x86::OperandLocation source);

// ST0 = ST0 + source, ST0 - source or ST0 × source, with the source's negation.
void CompileX86_EmitAdd(x86::Assembler& code, x86::OperandLocation source);
void CompileX86_EmitSubtract(x86::Assembler& code, x86::OperandLocation source);
void CompileX86_EmitMultiply(x86::Assembler& code, x86::OperandLocation source);
