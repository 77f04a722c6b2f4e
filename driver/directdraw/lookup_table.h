// The chip's table of 256 colours for textures of indices, and the blit that turns indices into alpha by it.
#pragma once

#include <span>

#include "directdraw/stream_batch.h"
#include "platform/ddraw_callbacks.h"
#include "platform/video.h"

// AdapterShared::ulLookupTableOwner.
namespace lookup_table {
constexpr ULONG kHeadPalette = static_cast<ULONG>(EngineOwner::DirectDrawStream);
constexpr ULONG kClientTable = 0xFFFF;
}  // namespace lookup_table

// `flPixelFormat` is added to the load's Reg::PixelFormat.
void LoadPaletteLut(StreamBatch& out, std::span<const VIDEO_CLUTDATA, kClutEntries> colors,
                    FLONG flPixelFormat);

// The source must have been given a table through a ZLM0 surface.
bool CanBltIndexToAlpha(const DD_BLTDATA& data);

// False without DirectDraw's stream.
bool BltIndexToAlpha(PDEV& pdev, const DD_BLTDATA& data);
