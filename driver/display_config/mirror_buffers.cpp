#include "display_config/mirror_buffers.h"

#include <algorithm>
#include <span>

#include "core/align.h"
#include "display_config/mirror_copy.h"

namespace {

constexpr ULONG kBufferAlignment = 64;

// One to show and one to copy into; the third only spares waiting.
constexpr ULONG kLeastRingBuffers = 2;

void SizeEntry(MirrorEntry& entry) {
    const ULONG cPixelsPerLine = std::max(entry.ulWidth, entry.ulPitch);
    entry.cjBuffer = BytesPerPixel(entry.ulBitsPerPixel) * cPixelsPerLine * entry.ulHeight;
    entry.ulAlignment = kBufferAlignment;
}

}  // namespace

void SizeMirrorBuffers(MirrorRecord& record) {
    for (MirrorEntry* pEntry : {&record.intermediate, &record.flipSource, &record.conversion})
        SizeEntry(*pEntry);
    for (MirrorEntry& entry : record.aRing) SizeEntry(entry);
}

bool AllocMirrorBuffers(DisplayMemoryList& memory, const DisplayConfig& config, MirrorRecord& record,
                        MirrorBuffers& buffers) {
    const auto allocate = [&](MirrorEntry& entry) {
        DisplayMemoryBlock* pBlock = memory.AllocDisplayMemory(config, entry.cjBuffer, entry.ulAlignment);
        if (!pBlock) return false;
        buffers.apBlocks[buffers.cBlocks++] = pBlock;
        entry.ulChipAddress = memory.DisplayMemoryAddress(*pBlock);
        return true;
    };
    const auto allocateIfUsed = [&](MirrorEntry& entry) { return !entry.bInUse || allocate(entry); };

    if (allocateIfUsed(record.intermediate) && allocateIfUsed(record.conversion)) {
        // The ring closes up over a buffer that cannot be had, so that no refresh draws into one.
        record.cRing = 0;
        for (MirrorEntry& entry : record.aRing) {
            if (allocate(entry)) std::swap(entry, record.aRing[record.cRing++]);
        }
        if (record.cRing >= kLeastRingBuffers) return true;
    }
    FreeMirrorBuffers(memory, buffers);
    return false;
}

void FreeMirrorBuffers(DisplayMemoryList& memory, MirrorBuffers& buffers) {
    while (buffers.cBlocks > 0) memory.FreeDisplayMemory(*buffers.apBlocks[--buffers.cBlocks]);
}

void ClearMirrorBuffers(MirrorRecord& record) {
    const auto clearIfUsed = [&](const MirrorEntry& entry) {
        if (entry.bInUse) ClearMirrorBuffer(&record, &entry);
    };
    std::ranges::for_each(std::span{record.aRing, record.cRing}, clearIfUsed);
    clearIfUsed(record.conversion);
    clearIfUsed(record.intermediate);
}
