// The video-memory buffers of a mirrored view: how large they are, and who holds them.
#pragma once

#include "display_config/display_memory.h"
#include "platform/mirror_record.h"

// The ring, the intermediate buffer and the conversion buffer.
struct MirrorBuffers {
    DisplayMemoryBlock* apBlocks[kMirrorRingSize + 2];
    ULONG cBlocks;
};

// Derives each entry's byte size and alignment from its geometry.
void SizeMirrorBuffers(MirrorRecord& record);

// Takes empty `buffers`, and enters each buffer's address in the record. On failure nothing is held.
bool AllocMirrorBuffers(DisplayMemoryList& memory, const DisplayConfig& config, MirrorRecord& record,
                        MirrorBuffers& buffers);
void FreeMirrorBuffers(DisplayMemoryList& memory, MirrorBuffers& buffers);

// Fills every buffer that is in use with black.
void ClearMirrorBuffers(MirrorRecord& record);
