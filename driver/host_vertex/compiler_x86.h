// The compiler of vertex shaders for the host. Its image is x87 code that can be copied anywhere.
#pragma once

#include "vertex_engine/shader_compiler.h"

// Sets the shader's pfnExecute. Null when memory is short.
ShaderCompiler* CreateCompilerX86(VertexShaderRecord& shader);
