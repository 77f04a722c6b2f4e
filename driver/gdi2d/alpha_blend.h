// Blends with a constant alpha, and the page of preset packets that sets the texture unit up for them.
#pragma once

#include "chip/texture.h"
#include "core/mp_memory.h"

struct PDEV;

struct AlphaPacketPage {
    ChipMemory memory;  // empty when the head leaves all blends to the graphics engine
    ULONG ulListEnd;
    TextureFormat format;
    ULONG ulTextureStage;  // as the list loads it
};

// Without the page, blends are not to be hooked.
bool CreateAlphaPacketPage(PDEV& pdev);

// Safe when there is no page.
void FreeAlphaPacketPage(PDEV& pdev);
