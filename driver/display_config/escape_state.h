// What the configuration tools' private requests keep for a head between one request and the next.
#pragma once

#include "platform/miniport_heads.h"

// What changed the last time a request altered the head's output, for the tool that asks afterwards.
struct EscNotice {
    FLONG flPending;  // as MapChangeFlags reports it
    ULONG ulWidth;
    ULONG ulHeight;
    ULONG ulReserved;
    ULONG ulRefresh;
};

// The modes that the miniport listed for one routing record. The list comes from the miniport and goes
// back to it when the PDEV is disabled.
struct ModeListCache {
    HeadModeRecord record;  // that the list was read for
    HeadLayout* pLayouts;   // null while there is no list
    ULONG cLayouts;
};

struct PrivateRequestState {
    EscNotice notice;
    ModeListCache modeList;
};
