// The setup engine's fixed programs: where they lie, and which one a draw needs.
#pragma once

struct D3DContext;
struct PDEV;

// Once for each context, after the adapter's Direct3D stream is open.
void OpenMicrocodePool(PDEV& pdev);
void CloseMicrocodePool(PDEV& pdev);

// Starts the program for the context's primitive mode and texturing. False when there is none.
bool SelectVertexProgram(D3DContext& ctx);
