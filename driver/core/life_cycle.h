// A device record from its making to its release. During a mode change a head has two, and the one that
// stays has to catch up with what happened while it was out of use.
#pragma once

struct PDEV;

// Makes the record the owner of its head again.
void ReclaimHead(PDEV& pdev);

// Makes the head's drawing take the engine lock, if a video port is running on the board.
void AdoptEngineLock(PDEV& pdev);
