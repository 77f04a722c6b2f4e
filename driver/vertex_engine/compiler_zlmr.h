// The compiler of vertex shaders for the vertex engine. Its image is a MicrocodeRecord in the stored form.
#pragma once

#include "vertex_engine/shader_compiler.h"

// Null when memory is short.
ShaderCompiler* CreateCompilerZLMR(VertexShaderRecord& shader);
