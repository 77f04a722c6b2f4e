/*
 * Allocates and frees the preset page and encodes where a list in it ends, taking each choice
 * between AGP and PCI memory from pdev.bAgp.
 */
#include "gdi2d/preset_page.h"

#include "chip/packet.h"
#include "core/pdev.h"

namespace {

// Freeing names the kind again, so bAgp must not change while a page is held.
ChipMemoryKind PageKind(const PDEV& pdev) {
    return pdev.bAgp ? ChipMemoryKind::Agp : ChipMemoryKind::Pci;
}

}  // namespace

bool CanBlendOnChip(const PDEV& pdev) {
    const ULONG iFormat = pdev.mode.iBitmapFormat;
    return pdev.flEnginePath & engine_path::kNewerBusMaster && (iFormat == BMF_16BPP || iFormat == BMF_32BPP);
}

ChipMemory AllocPresetPage(const PDEV& pdev) {
    return MpAllocChipMemory(pdev.hDriver, PageKind(pdev), 1);
}

void FreePresetPage(const PDEV& pdev, const ChipMemory& page) {
    if (page) MpFreeChipMemory(pdev.hDriver, PageKind(pdev), page.pv);
}

ULONG PresetListEnd(const PDEV& pdev, ULONG ulBusAddress) {
    const bool bMarked = pdev.bAgp && !(pdev.flChipset & chipset::kAlignedEnd);
    // With kAlignedEnd the address goes out unmarked even for AGP memory.
    return ulBusAddress | (bMarked ? list::kEndInAgpMemory : 0);
}
