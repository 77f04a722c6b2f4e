// The code of each DirectX 8 instruction for one vertex, by opcode: 28 slots, one per ShaderOpcode.
#pragma once

#include "host_vertex/compiler_x86.h"

constexpr ULONG kX86EmitterCount = static_cast<ULONG>(ShaderOpcode::Logp) + 1;

extern const X86Emitter kX86Emitters[kX86EmitterCount];
