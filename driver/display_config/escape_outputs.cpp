// The private requests that read and set the properties of the second output, which may feed a TV. The
// tools name a property by a selector bit; the miniport numbers the properties 0 to 9.

#include <algorithm>

#include "core/pdev.h"
#include "display_config/board.h"
#include "display_config/mp_wrappers.h"
#include "display_config/private_escape.h"

namespace {

struct SelectorRow {
    ULONG ulSelector;
    ULONG iProperty;
};

// The first set of properties, which requests 0x60000003 to 0x60000005 reach.
constexpr SelectorRow kFirstSet[] = {
    {0x1, 1}, {0x2, 2}, {0x10, 3}, {0x8, 4}, {0x4, 5}, {0x20, 6},
};

// The second set, which requests 0x60000000 to 0x60000002 reach.
constexpr SelectorRow kSecondSet[] = {
    {0x20, 7},
    {0x40, 8},
    {0x4, 9},
};

// Request 0x6000000a: the values of property 0 that the tools choose by selector.
constexpr SelectorRow kStandards[] = {
    {0x1, 0},
    {0x2, 1},
    {0x4, 2},
};
constexpr ULONG kStandardProperty = 0;

// The selector whose value the mirrored view also follows, in the way it copies.
constexpr ULONG kCopyFilterSelector = 0x20;
enum class CopyFilter : ULONG { Plain = 0, Synchronized = 1, SynchronizedBanded = 2 };

// Request 0x60000009: the TV standard as the tools number it.
constexpr ULONG kTvStandardBits[] = {1, 2, 4};
constexpr ULONG kUnknownTvStandard = 1;

constexpr ULONG kTvStandardsMask = 0x7;

template <std::size_t cRows>
const SelectorRow* FindSelector(const SelectorRow (&aRows)[cRows], ULONG ulSelector) {
    const auto row = std::ranges::find(aRows, ulSelector, &SelectorRow::ulSelector);
    return row == std::end(aRows) ? nullptr : &*row;
}

ULONG SelectorOf(const EscRequest& request) {
    return request[3];
}

bool QueryProperties(const PDEV& pdev, PropertySet set, ULONG ulSelector, OutputProperties& properties) {
    return MpQuery(MpGetOutputProperties, pdev.hDriver, {set, ulSelector}, properties);
}

bool QueryFlags(const PDEV& pdev, OutputFlagsQuery query, OutputFlags& flags) {
    return MpGetOutputFlags(pdev.hDriver, query, flags);
}

bool QueryOutputState(const PDEV& pdev, HeadOutputState& state) {
    return MpGetHeadOutputState(pdev.hDriver, kSecondOutputIndex, state);
}

// Sends one property; the others are left as they are.
bool SetProperty(const PDEV& pdev, const SelectorRow* pRow, ULONG ulValue) {
    OutputPropertyChange change{};
    if (pRow) {
        change.properties.aul[pRow->iProperty] = ulValue;
        change.flChanged = 1u << pRow->iProperty;
    }
    BOOL bTaken = FALSE;
    return MpSetOutputProperties(pdev.hDriver, change, bTaken);
}

void ReplyAdjustable(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    OutputFlags flags{};
    const SelectorRow* pRow = FindSelector(kSecondSet, SelectorOf(request));
    if (!QueryFlags(pdev, OutputFlagsQuery::Properties, flags) || !pRow) return;
    reply[0] = flags.flProperties >> pRow->iProperty & 1;
}

void ReplySignalProperty(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    OutputProperties properties{};
    const SelectorRow* pRow = FindSelector(kSecondSet, SelectorOf(request));
    if (!QueryProperties(pdev, PropertySet::OfOutput, 0, properties) || !pRow) return;
    reply[0] = properties.aul[pRow->iProperty];
}

void SetSignalProperty(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    if (SetProperty(pdev, FindSelector(kSecondSet, SelectorOf(request)), request[4])) reply[0] = request[4];
}

// Whether it can be adjusted, its default, largest, smallest and step. The four sets and the flags are
// read whatever the selector; a set that cannot be read gives 0.
void ReplyPictureRange(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    constexpr PropertySet kSets[] = {PropertySet::Minimum, PropertySet::Maximum, PropertySet::Step,
                                     PropertySet::Default};
    // The reply's word for each set, in the order of kSets.
    constexpr ULONG kReplyWords[] = {3, 2, 4, 1};
    OutputProperties aSets[std::size(kSets)]{};
    bool abRead[std::size(kSets)]{};
    for (ULONG i = 0; i < std::size(kSets); ++i) abRead[i] = QueryProperties(pdev, kSets[i], 0, aSets[i]);
    OutputFlags flags{};
    const bool bFlags = QueryFlags(pdev, OutputFlagsQuery::Properties, flags);

    const SelectorRow* pRow = FindSelector(kFirstSet, SelectorOf(request));
    if (!pRow) return;
    if (bFlags) reply[0] = flags.flProperties >> pRow->iProperty & 1;
    for (ULONG i = 0; i < std::size(kSets); ++i) {
        if (abRead[i]) reply[kReplyWords[i]] = aSets[i].aul[pRow->iProperty];
    }
}

void ReplyPictureProperty(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    HeadOutputState state{};
    OutputProperties properties{};
    if (!QueryOutputState(pdev, state) ||
        !QueryProperties(pdev, PropertySet::OfOutput, state.ulSelector, properties)) {
        return;
    }
    if (const SelectorRow* pRow = FindSelector(kFirstSet, SelectorOf(request))) {
        reply[0] = properties.aul[pRow->iProperty];
    }
}

// The mirrored view copies synchronised, and in bands, as the value asks; a view that refreshes by copy
// keeps its own way.
void FollowCopyFilter(const PDEV& pdev, ULONG ulValue) {
    MirrorRecord* pMirror = pdev.pBoard->pMirror;
    if (!pMirror || pMirror->ulRefreshMode == kMirrorRefreshByCopy) return;
    switch (static_cast<CopyFilter>(ulValue)) {
        case CopyFilter::Plain:
            pMirror->bSynchronizedCopy = FALSE;
            pMirror->bBanded = FALSE;
            break;
        case CopyFilter::Synchronized:
            pMirror->bSynchronizedCopy = TRUE;
            pMirror->bBanded = FALSE;
            break;
        case CopyFilter::SynchronizedBanded:
            pMirror->bSynchronizedCopy = TRUE;
            pMirror->bBanded = TRUE;
            break;
    }
}

void SetPictureProperty(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    const ULONG ulSelector = SelectorOf(request);
    const ULONG ulValue = request[4];
    if (!SetProperty(pdev, FindSelector(kFirstSet, ulSelector), ulValue)) return;
    if (ulSelector == kCopyFilterSelector) FollowCopyFilter(pdev, ulValue);
    reply[0] = ulValue;
}

void ReplyOutputSelector(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    ULONG ulSelector = 0;
    if (MpQueryOutputSelector(pdev.hDriver, request[3], ulSelector)) reply[0] = ulSelector;
}

template <auto pWord>
void ReplyOutputWord(PDEV& pdev, const EscRequest&, EscReply& reply) {
    HeadOutputState state{};
    if (QueryOutputState(pdev, state)) reply[0] = state.*pWord;
}

void ReplyTvStandard(PDEV& pdev, const EscRequest&, EscReply& reply) {
    const BYTE jStandard = pdev.pInfo->jTvStandard;
    reply[0] = jStandard < std::size(kTvStandardBits) ? kTvStandardBits[jStandard] : kUnknownTvStandard;
}

// A selector that names no standard is refused before anything is sent.
void SetTvStandard(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    const ULONG ulSelector = SelectorOf(request);
    const SelectorRow* pStandard = FindSelector(kStandards, ulSelector);
    if (!pStandard) return;
    OutputPropertyChange change{};
    change.properties.aul[kStandardProperty] = pStandard->iProperty;
    change.flChanged = 1u << kStandardProperty;
    BOOL bTaken = FALSE;
    if (MpSetOutputProperties(pdev.hDriver, change, bTaken) && bTaken) reply[0] = ulSelector;
}

void SetTvSwitch(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    BOOL bTaken = FALSE;
    if (MpSetOutputValue(pdev.hDriver, request[3], bTaken) && bTaken) reply[0] = request[3];
}

void ReplyTvStandards(PDEV& pdev, const EscRequest&, EscReply& reply) {
    OutputFlags flags{};
    if (QueryFlags(pdev, OutputFlagsQuery::TvStandards, flags))
        reply[0] = flags.flTvStandards & kTvStandardsMask;
}

constexpr EscCodeRow kOutputCodes[] = {
    {0x60000000, ReplyAdjustable},
    {0x60000001, ReplySignalProperty},
    {0x60000002, SetSignalProperty},
    {0x60000003, ReplyPictureRange},
    {0x60000004, ReplyPictureProperty},
    {0x60000005, SetPictureProperty},
    {0x60000006, ReplyOutputSelector},
    {0x60000007, ReplyOutputWord<&HeadOutputState::ulSelector>},
    {0x60000008, ReplyOutputWord<&HeadOutputState::bTv>},
    {0x60000009, ReplyTvStandard},
    {0x6000000a, SetTvStandard},
    {0x6000000b, ReplyOutputWord<&HeadOutputState::ulTvSwitch>},
    {0x6000000c, SetTvSwitch},
    {0x60000010, ReplyTvStandards},
};

}  // namespace

std::span<const EscCodeRow> EscOutputCodes() {
    return kOutputCodes;
}
