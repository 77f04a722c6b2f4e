// What the two compilers of vertex shaders have in common. An object serves one attempt: it is created, its
// three steps run in order until one fails, the image is copied out, and it is deleted.
#pragma once

#include <memory>

#include "vertex_engine/shader_record.h"

struct ShaderCompiler {
    void (*pfnDelete)(ShaderCompiler& compiler);
    bool (*pfnCompile)(ShaderCompiler& compiler);
    bool (*pfnAnalyze)(ShaderCompiler& compiler);
    bool (*pfnBuild)(ShaderCompiler& compiler);
    VertexShaderRecord* pShader;
    BYTE* pImage;
    DWORD dwImageSize;  // in bytes
};

struct ShaderCompilerDeleter {
    void operator()(ShaderCompiler* pCompiler) const { pCompiler->pfnDelete(*pCompiler); }
};
using ShaderCompilerPtr = std::unique_ptr<ShaderCompiler, ShaderCompilerDeleter>;
