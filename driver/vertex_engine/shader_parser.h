// The parsers of a vertex shader's tokens, which also decide whether it fits the vertex engine. They read
// nothing beyond the tokens given, and may run again on the same record.
#pragma once

#include <optional>

#include "vertex_engine/shader_record.h"

// In this order. False for tokens that are malformed or ask for more than the record holds.
bool ZLMVS_ParseDeclaration(VertexShaderRecord& shader, std::span<const DWORD> tokens);
bool ZLMVS_ParseFunction(VertexShaderRecord& shader, std::span<const DWORD> tokens);

// None for fog, point size, and whatever is no output.
std::optional<DWORD> OutputSlotOfDest(ShaderOperand dest);
