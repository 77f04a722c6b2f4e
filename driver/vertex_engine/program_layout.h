// The second pass of the shader compiler and its packaging. The engine runs a program for three vertices,
// each with its own bank of inputs and outputs, so the program is a frame for each vertex, which loads the
// slots and calls the shared code group by group, followed by that code. When the first instruction writes
// the whole position, it gets a program of its own, and the rest follows as a second.
#pragma once

#include "vertex_engine/compiler_zlmr.h"
#include "vertex_engine/microcode.h"

// The compiled record: its header, the one label, the name, then the code.
constexpr ULONG kShaderNameBytes = 32;
constexpr ULONG kShaderLabels = 1;
constexpr ULONG kShaderHeaderDwords = kRecordFixedDwords + kShaderLabels + kShaderNameBytes / sizeof(ULONG);
constexpr ULONG kShaderLevel = 3;  // its code sections

// Lays the nodes out as frames and code; false when a node finds no slot, a generator fails or the program
// outgrows the compiler's buffers.
BOOL APIENTRY AnalyzeZLMR(CompilerZLMR& compiler);

// Wraps the program in a record of its own kind; false when memory is short.
BOOL APIENTRY BuildProgramZLMR(CompilerZLMR& compiler);

// End a group in the vertex pass: its frame goes to the frames section, and in the first pass its code to
// the code section.
void FlushGroupFrames(CompilerZLMR& compiler, ULONG iPass, ULONG iGroup);
void FlushGroupCode(CompilerZLMR& compiler, ULONG iPass, ULONG iGroup);

// Points a copy of a compiled shader's record at its own label and code.
void LocateShaderRegions(MicrocodeRecord& record);
