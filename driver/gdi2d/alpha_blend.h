// Blends with a constant alpha, and the page of preset packets that sets the texture unit up for them.
#pragma once

struct PDEV;

// Without the page, blends are not to be hooked.
bool CreateAlphaPacketPage(PDEV& pdev);

// Safe when there is no page.
void FreeAlphaPacketPage(PDEV& pdev);
