// DirectDraw's command stream, which both heads share. Besides DirectDraw itself, the rotated views hold it
// open, and it lasts until the last of them lets it go.
#pragma once

struct PDEV;

// Creates the stream when it is not there, and opens it with a current chunk. False without a bus-master
// channel or memory for the chunks.
bool OpenDdStream(PDEV& pdev);

// Destroys the stream with its last reference.
void CloseDdStream(PDEV& pdev);
