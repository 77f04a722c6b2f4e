// The parsers of a vertex shader's tokens, which also decide whether it fits the vertex engine. They read
// nothing beyond the tokens given, and may run again on the same record.
#pragma once

#include <optional>

#include "vertex_engine/shader_record.h"

// In this order. False for tokens that are malformed or ask for more than the record holds.
bool APIENTRY ZLMVS_ParseDeclaration(VertexShaderRecord& shader, std::span<const DWORD> tokens);
bool APIENTRY ZLMVS_ParseFunction(VertexShaderRecord& shader, std::span<const DWORD> tokens);

// The input slot of each element, in order, and the engine's input-format word; none when the elements do not
// fit the slots or do not lie side by side from the start of the first stream.
std::optional<DWORD> MatchInputSlots(std::span<DeclElement> elements);

// None for fog, point size, and whatever is no output.
std::optional<DWORD> OutputSlotOfDest(ShaderOperand dest);
