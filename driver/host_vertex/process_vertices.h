// Turns the marked vertices of a batch into screen vertices with clip codes, colours and texture coordinates.
#pragma once

#include "host_vertex/transform_state.h"

// After SwTnLValidate. It takes the records that have VERTEX_PENDING, and leaves the others alone.
void SwTnLProcessVertices(D3DContext& ctx);

// The screen position that belongs to the position in clip space.
void SwTnLProject(const SwTnLParams& params, SwTnLVertex& vertex);
