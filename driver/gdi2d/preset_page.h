// A page of preset packets that sets the texture unit up for blending. The chip runs them as secondary
// lists, so a blend costs only the packets that differ from one call to the next.
#pragma once

#include "chip/draw_control.h"
#include "core/mp_memory.h"

struct PDEV;

constexpr ULONG kBlendedRectangle = draw::kTexturedFill | draw::kInterpolated | draw::kUprightEdges |
                                    draw::kForward | draw::kNoClip | draw::Rop(kRopCopy);

// It takes a newer chip that fetches its commands, and pixels of two or four bytes.
bool CanBlendOnChip(const PDEV& pdev);

ChipMemory AllocPresetPage(const PDEV& pdev);

// An empty page is ignored.
void FreePresetPage(const PDEV& pdev, const ChipMemory& page);

// Reg::ListEnd for a list that ends at that bus address.
ULONG PresetListEnd(const PDEV& pdev, ULONG ulBusAddress);
