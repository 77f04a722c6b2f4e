// What a surface enable does to get the board's drawing engine going. The channel and the program memory
// are made by the first head to come, and stay when the surfaces go.
#pragma once

struct PDEV;

// Needs the mapped registers. False when the board has no channel and none can be opened.
bool StartEngine(PDEV& pdev);
