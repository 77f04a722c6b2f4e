#include "vertex_engine/compiler_zlmr.h"

// TODO: the compiler. Every compile fails, so every shader goes to the host.
ShaderCompiler* CreateCompilerZLMR(VertexShaderRecord&) {
    static constinit ShaderCompiler refusing = {
        [](ShaderCompiler&) {}, [](ShaderCompiler&) { return false; }, nullptr, nullptr, nullptr, nullptr, 0};
    return &refusing;
}
