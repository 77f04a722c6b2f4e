// The private requests that read and change the driver options that the tools offer. A changed option is
// kept in the registry at once; most take effect only when the driver next starts.

#include <algorithm>

#include "core/pdev.h"
#include "display_config/display_config.h"
#include "display_config/escape_operations.h"
#include "display_config/head_object.h"
#include "display_config/private_escape.h"
#include "display_config/registry.h"

namespace {

constexpr ULONG kGetOption = 0x20000000;
constexpr ULONG kSetOption = 0x20000001;

// The reply to a set of an option that the tools may not change.
constexpr ULONG kUnknownOption = 1;

// What a set does besides writing the value; it gives the second word of the reply.
using OptionSetter = ULONG (*)(PDEV& pdev, ULONG ulValue, bool bChanged, bool bWritten);

struct OptionRow {
    ULONG iOption;
    const WCHAR* pwszName;
    bool bFirstHeadOnly;  // the pointer belongs to the first head
    ULONG (*pfnValid)(const PDEV& pdev);
    OptionSetter pfnSet;
};

ULONG AlwaysValid(const PDEV&) {
    return 1;
}

ULONG BusMasterValid(const PDEV& pdev) {
    return pdev.options.bBusMaster;
}

// The reply says whether the value changed, which the next start takes up.
ULONG ReportWritten(PDEV&, ULONG, bool, bool bWritten) {
    return bWritten;
}

// The 3-D side chooses its depth buffers again: the tools are told to look.
ULONG AnnounceDepthBuffers(PDEV& pdev, ULONG, bool bChanged, bool) {
    if (bChanged) {
        pdev.escapes.notice.flPending = esc_change::kSettingChanged;
        pdev.pHeadObject->SignalNotifyEvents(notify::kConfiguration);
    }
    return 0;
}

template <bool PointerState::*pbFlag>
ULONG FollowWithPointer(PDEV& pdev, ULONG ulValue, bool, bool) {
    pdev.pointer.*pbFlag = ulValue != 0;
    return 0;
}

constexpr OptionRow kOptions[] = {
    {7, u"BusMastering", false, BusMasterValid, ReportWritten},
    {11, u"UseZ32", false, AlwaysValid, AnnounceDepthBuffers},
    {13, u"LargeCursor", true, AlwaysValid, FollowWithPointer<&PointerState::bLargeCursor>},
    {14, u"ForceHardwareColorCursor", true, AlwaysValid, FollowWithPointer<&PointerState::bForceColorCursor>},
    {15, u"AccelAlphaCursor", true, AlwaysValid, FollowWithPointer<&PointerState::bAlphaShapes>},
};

const OptionRow* FindOption(ULONG iOption) {
    const auto row = std::ranges::find(kOptions, iOption, &OptionRow::iOption);
    return row == std::end(kOptions) ? nullptr : &*row;
}

bool MayUse(const PDEV& pdev, const OptionRow& row) {
    return !row.bFirstHeadOnly || pdev.pConfig->iHead == 0;
}

void GetOption(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    const OptionRow* pRow = FindOption(request[3]);
    if (!pRow || !MayUse(pdev, *pRow)) return;
    reply[0] = pRow->pfnValid(pdev);
    reply[1] = RegReadDword(pdev, pRow->pwszName);
}

// Word 4 is the new value, which is written only when it differs from the one kept.
void SetOption(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    const OptionRow* pRow = FindOption(request[3]);
    if (!pRow) {
        reply[1] = kUnknownOption;
        return;
    }
    if (!MayUse(pdev, *pRow)) return;
    const ULONG ulValue = request[4];
    const bool bChanged = RegReadDword(pdev, pRow->pwszName) != ulValue;
    const bool bWritten = bChanged && RegWriteDword(pdev, pRow->pwszName, ulValue) == RegStatus::Success;
    reply[0] = 1;
    reply[1] = pRow->pfnSet(pdev, ulValue, bChanged, bWritten);
}

constexpr EscCodeRow kOptionCodes[] = {
    {kGetOption, GetOption},       {kSetOption, SetOption},       {0x20000002, EscReplyNothing},
    {0x20000003, EscReplyNothing}, {0x20000006, EscReplyNothing}, {0x20000007, EscReplyNothing},
    {0x2000000a, EscReplyNothing}, {0x2000000b, EscReplyNothing},
};

}  // namespace

std::span<const EscCodeRow> EscOptionCodes() {
    return kOptionCodes;
}
