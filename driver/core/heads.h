// The way from one head to the other, for the few things that concern the whole board.
#pragma once

#include "core/pdev.h"
#include "display_config/board.h"

// Visits the given PDEV and the present owners of the board's heads, each once. During a mode change the
// given one need not be among those.
template <typename Visit>
void ForEachHead(PDEV& pdev, Visit visit) {
    visit(pdev);
    for (const DisplayConfig* pConfig : pdev.pBoard->apConfig) {
        if (pConfig->ppdev && pConfig->ppdev != &pdev) visit(*pConfig->ppdev);
    }
}
