// Putting a head into its mode. The display manager does the programming; what comes back from it says
// where the primary lies, and so has to be known before the heap is laid out. Hence every mode is set
// twice: as a trial on a copy of the head's records, and then for real.
#pragma once

struct PDEV;

// For a new surface: builds the heaps between the trial and the real thing.
bool EnableHardwareMode(PDEV& pdev);

// For a surface that exists: gives the display up, or sets the mode again.
bool AssertHardwareMode(PDEV& pdev, bool bEnable);

// Returns when the FIFO is empty and the engine idle.
void WaitForQuietEngine(PDEV& pdev);

// Safe when nothing is mapped.
void UnmapVideoMemory(PDEV& pdev);
