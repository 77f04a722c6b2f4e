// The chip's table of 256 colours for textures of indices, and the blit that turns indices into alpha by it.
#pragma once

#include <span>

#include "directdraw/stream_batch.h"
#include "platform/ddraw_callbacks.h"
#include "platform/video.h"

// AdapterShared::ulLookupTableOwner.
namespace lookup_table {
constexpr ULONG kHeadPalette = static_cast<ULONG>(EngineOwner::DirectDrawStream);
constexpr ULONG kDirect3D = static_cast<ULONG>(EngineOwner::Direct3D);
constexpr ULONG kClientTable = 0xFFFF;
}  // namespace lookup_table

constexpr ULONG kColorsPerPacket = 2 * kPacketPlaces;

constexpr ULONG LookupTablePackets(ULONG cColors) {
    return 3 + cColors / kColorsPerPacket;
}

// Loads the table's first colours. `flPixelFormat` is added to the load's Reg::PixelFormat.
void WriteLookupTable(PacketCursor& out, std::span<const VIDEO_CLUTDATA> colors, ULONG ulSourceOrigin,
                      FLONG flPixelFormat, ULONG ulFence);

// The same for a whole table, in DirectDraw's stream.
void LoadPaletteLut(StreamBatch& out, std::span<const VIDEO_CLUTDATA, kClutEntries> colors,
                    FLONG flPixelFormat);

// The coordinates of a fill from indices run from 0 to this across the texture.
constexpr ULONG kFineDivisor = 0x40000000;

struct FineAxis {
    ULONG ulSizeWord;
    ULONG ulStart;
    ULONG ulStep;
};

// A fill that looks a texel up in the table for each pixel.
struct IndexedFill {
    ULONG ulPixelFormat;
    ULONG ulTextureControl;
    ULONG ulTextureStage;
    FineAxis u;
    FineAxis v;
    RECTL rcl;
    ULONG ulKeyLow = kNoTextureKey;
    ULONG ulKeyHigh = kNoTextureKey;
};

// All of it but the origins, the target's pitch and the start.
constexpr ULONG kIndexedFillPackets = 6;
void WriteIndexedFill(PacketCursor& out, const IndexedFill& fill);

// The source must have been given a table through a ZLM0 surface.
bool CanBltIndexToAlpha(const DD_BLTDATA& data);

// False without DirectDraw's stream.
bool BltIndexToAlpha(PDEV& pdev, const DD_BLTDATA& data);
