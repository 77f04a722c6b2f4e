// Brings the stages' bump-environment states into the chip's fixed-point form.
#pragma once

struct D3DContext;

void SetBumpEnvMatrix(D3DContext& ctx);
