// Copies of two-byte pixels into a ZLM4 surface, whose memory is a client's locked pages.
#pragma once

#include "platform/ddraw_callbacks.h"

bool CanBltToZlm4(const DD_BLTDATA& data);

// The client puts the picture's byte offset into the first dword of the pages, and picks a way of copying
// by the source colour key. False without DirectDraw's stream.
bool BltToZlm4(PDEV& pdev, const DD_BLTDATA& data);
