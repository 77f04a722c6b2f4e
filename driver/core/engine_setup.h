// What a surface enable does to get the board's drawing engine going. The channel and the program memory
// are made by the first head to come, and stay when the surfaces go.
#pragma once

#include "platform/types.h"

struct PDEV;

constexpr ULONG kProgramMemoryPages = 128;

// Needs the mapped registers. False when the board has no channel and none can be opened.
bool StartEngine(PDEV& pdev);

// The first also tells the builder through which miniport it is to read its options.
bool HasPipelineBuilder(const PDEV& pdev);
bool CreatePipelineBuilder(const PDEV& pdev, ULONG cPages);

// When the driver is unloaded, or when the context that made the builder has no more use for it: the
// builder's record, and the program memory that it was given.
void FreePipelineBuilder();
