// The choice of library pieces for each stage. Each builder reads the fields of that stage's sub-key.
#pragma once

#include "vertex_engine/composition.h"

// Brings vertices into screen space, with an entry point for each way in which a primitive can arrive.
void SP_BuildTransformStage(StageWriter& out, const StateKey& key, ULONG ulLevel);

// Colours, fog and texture coordinates of each vertex, then the test whether the primitive needs clipping.
void SP_BuildColourStage(StageWriter& out, const StateKey& key);

void SP_BuildClipStage(StageWriter& out, const StateKey& key);
