// Direct3D's share in the life of a head's device record and of its surface.
#pragma once

struct PDEV;

// Both choose between the plain and the MMX routines, by the 3-D settings.
void InitTextureUploadTable(const PDEV& pdev);
void SelectSurfaceCopyRoutine(const PDEV& pdev);

bool CreateD3DBufferPool(PDEV& pdev);
void DestroyD3DBufferPool(PDEV& pdev);

// Hands the contexts and the surface tables over at a mode change.
void D3DResetPdev(PDEV& pdevOld, PDEV& pdevNew);

// When the driver is unloaded.
void FreeContextTable();
