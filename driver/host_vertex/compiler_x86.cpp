#include "host_vertex/compiler_x86.h"

// TODO: the compiler. No shader can be created for the host.
ShaderCompiler* CreateCompilerX86(VertexShaderRecord&) {
    return nullptr;
}
