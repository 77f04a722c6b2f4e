// Which of the chip's formats a DirectDraw pixel format is.
#pragma once

#include "d3d/surface_record.h"

// Fills in all that follows from the record's `ddpf`. False, with nothing changed, for a format that the chip
// does not have.
bool DecodePixelFormat(D3DSurfaceRecord& record);

// Reg::PixelFormat for filling or copying into a surface whose pixels are whole bytes.
ULONG EnginePixelFormat(const D3DSurfaceRecord& record);
