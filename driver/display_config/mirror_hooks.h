// What DirectDraw tells the mirrored view, so that it goes on showing what the first CRTC shows.
#pragma once

#include "platform/ddraw_callbacks.h"
#include "platform/mirror_record.h"

// A flipping surface of that pitch, in pixels, was created: it may become the mirror's source.
void MirrorSetFlipSource(PDEV& pdev, const DD_SURFACE_LOCAL& surface, ULONG cPitch);

void MirrorSetExclusive(PDEV& pdev, bool bExclusive);

// Each is true when it renewed the view.
bool MirrorOnFlip(PDEV& pdev, const DD_FLIPDATA& data);
bool MirrorOnBlt(PDEV& pdev, const DD_BLTDATA& data);
bool MirrorOnUnlock(PDEV& pdev, const DD_UNLOCKDATA& data);
