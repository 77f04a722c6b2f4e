// The optimizer. A light's code waits on its own results with no-operation words; the first words of the
// next light, which uses other registers, can run in those places.
#pragma once

#include "vertex_engine/composition.h"

// The composite's piece list names `merged` afterwards, unless it has fewer than two lights.
void SP_InterleaveLights(Composite& composite, InterleavedPiece& merged);
