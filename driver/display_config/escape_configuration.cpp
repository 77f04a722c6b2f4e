// The private requests through which the tools switch the usage modes of the heads and change their
// parameters and the TV settings, and the test of a configuration for a video on the second output.
// A request may ask to be tried on a copy of the head's configuration: nothing is programmed then, and
// nothing is sent to the miniport that would change what it shows.

#include <algorithm>
#include <array>
#include <bit>

#include "core/pdev.h"
#include "display_config/board.h"
#include "display_config/escape_operations.h"
#include "display_config/mp_wrappers.h"
#include "display_config/private_escape.h"

namespace {

// A bit of one mask and the bit that stands for it in another.
struct MaskedBit {
    FLONG flFrom;
    FLONG flTo;
};

template <std::size_t n>
constexpr FLONG MapBits(FLONG flFrom, const MaskedBit (&map)[n]) {
    FLONG flTo = 0;
    for (const auto& [flBit, flMapped] : map) {
        if (flFrom & flBit) flTo |= flMapped;
    }
    return flTo;
}

// Runs `work` on the head's configuration, or on a copy of it that is released on return. Without memory
// for the copy nothing runs.
template <typename Work>
void OnConfig(PDEV& pdev, bool bOnCopy, Work work) {
    if (!bOnCopy) {
        work(*pdev.pConfig);
        return;
    }
    DeferredConfig copy{*pdev.pConfig};
    if (copy) work(*copy);
}

// The requests of the usage group name the desktop, which is the first head's.
bool IsFirstHead(const PDEV& pdev) {
    return pdev.pConfig->iHead == 0;
}

// Reply words 1 to 5 of a request that has left a mode pending: the change mask and the mode to change to.
FLONG ReportPending(const DisplayConfig& config, EscReply& reply) {
    const HeadLayout& pending = config.pending.layout;
    const FLONG flMask = MapChangeFlags(config.flChanges);
    reply[1] = flMask;
    reply[2] = pending.ulWidth;
    reply[3] = pending.ulHeight;
    reply[4] = pending.ulBitsPerPixel;
    reply[5] = config.pending.ulTimingValue;
    return flMask;
}

// The miniport learns of a pending routing only from the head's own configuration.
void SendPendingUnlessCopy(const PDEV& pdev, const DisplayConfig& config, FLONG flMask) {
    if (!config.bDeferred) SendPendingRecord(pdev, flMask);
}

HeadOutputState SecondOutputState(const PDEV& pdev, bool& bRead) {
    HeadOutputState output{};
    bRead = MpGetHeadOutputState(pdev.hDriver, kSecondOutputIndex, output);
    return output;
}

HeadOutputState SecondOutputState(const PDEV& pdev) {
    bool bRead;
    return SecondOutputState(pdev, bRead);
}

enum class UsageItem : ULONG {
    Clone = 1,
    TvVideo = 2,
    MergedDesktop = 3,
    MultipleUnits = 4,
    Zoom = 5,
    TvOutput = 6,
    Reserved = 7,
    OtherHeadStandard = 8,
};

// What the board can do, asked item by item; only a board with two heads answers.
void QueryCapability(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    if (!IsFirstHead(pdev) || !(pdev.pInfo->flOptionsPresent & kDualHeadOption)) return;
    switch (static_cast<UsageItem>(request[3])) {
        case UsageItem::Clone:
        case UsageItem::MergedDesktop:
        case UsageItem::Zoom:
        case UsageItem::Reserved: reply[0] = 1; break;
        case UsageItem::TvVideo: reply[0] = pdev.options.bBusMaster != 0; break;
        case UsageItem::MultipleUnits: reply[0] = DualViewFlags(pdev) & dual_view::kPossible; break;
        case UsageItem::TvOutput: reply[0] = SecondOutputState(pdev).bTv; break;
        case UsageItem::OtherHeadStandard: reply[0] = pdev.pConfig->ulMultipleUnits; break;
    }
}

// {present, active} of an item.
void QueryUsage(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    if (!IsFirstHead(pdev)) return;
    const DisplayManager& manager = ManagerOf(pdev);
    const DisplayConfig& config = *pdev.pConfig;
    const auto answer = [&](ULONG ulPresent, ULONG ulActive) {
        reply[0] = ulPresent;
        reply[1] = ulActive;
    };
    const auto answerMode = [&](UsageType type) {
        answer(manager.HasUsageMode(config, type), manager.IsUsageModeActive(config, type));
    };
    switch (static_cast<UsageItem>(request[3])) {
        case UsageItem::Clone: answerMode(UsageType::Clone); break;
        case UsageItem::TvVideo:
            answer(config.ulTvVideoSupport, manager.IsUsageModeActive(config, UsageType::TvVideo));
            break;
        case UsageItem::MergedDesktop:
            answer(manager.HasUsageMode(config, UsageType::MergedDesktop),
                   (config.current.layout.fl & layout::kMerged) != 0);
            break;
        case UsageItem::MultipleUnits: answer(config.ulMultipleUnits, config.ulMultipleUnits); break;
        case UsageItem::Zoom: answerMode(UsageType::Zoom); break;
        case UsageItem::OtherHeadStandard:
            answer(manager.OtherHeadHasUsageMode(config, UsageType::Standard),
                   manager.IsOtherHeadUsageModeActive(config, UsageType::Standard));
            break;
        default: break;
    }
}

enum SetWord : ULONG { kSetItem = 3, kSetValue = 4, kSetOnCopy = 5 };

// With two units the desktop is merged by the graphics engine: the request only changes the setting.
constexpr ULONG kMergedByUnits = esc_change::kUsageRequest | esc_change::kRestart;

// The item's mode is applied. None means that the request was answered without it.
UsageType ChangeItem(DisplayConfig& config, UsageItem item, ULONG ulValue, EscReply& reply) {
    DisplayManager& manager = ManagerOf(*config.ppdev);
    switch (item) {
        case UsageItem::Clone:
            if (ulValue) manager.SetUsageModeParam(config, config.clone);
            return UsageType::Clone;
        case UsageItem::TvVideo:
            config.ulTvVideoSupport = ulValue;
            reply[0] = reply[1] = 1;
            return UsageType::None;
        case UsageItem::MergedDesktop:
            config.merge.bEnabled = ulValue;
            if (config.ulMultipleUnits) {
                config.ulMultipleUnits = 0;
                reply[0] = 1;
                reply[1] = kMergedByUnits;
                return UsageType::None;
            }
            if (ulValue) manager.SetUsageModeParam(config, MergeParams{ulValue, config.merge.bHorizontal});
            return UsageType::MergedDesktop;
        case UsageItem::MultipleUnits: {
            const bool bChanged = config.ulMultipleUnits != ulValue;
            config.ulMultipleUnits = ulValue;
            reply[0] = 1;
            reply[1] = bChanged ? esc_change::kRestart : 0;
            return UsageType::None;
        }
        case UsageItem::Zoom: return UsageType::Zoom;
        case UsageItem::OtherHeadStandard: return UsageType::RestoreStandard;
        case UsageItem::Reserved: return UsageType::None;
        case UsageItem::TvOutput: break;
    }
    reply[1] = esc_change::kUsageRequest;
    return UsageType::None;
}

void SetConfiguration(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    if (!IsFirstHead(pdev)) return;
    OnConfig(pdev, request[kSetOnCopy] != 0, [&](DisplayConfig& config) {
        const ULONG ulValue = request[kSetValue];
        const UsageType type = ChangeItem(config, static_cast<UsageItem>(request[kSetItem]), ulValue, reply);
        if (type == UsageType::None) return;
        if (ManagerOf(pdev).ApplyUsageMode(config, ulValue, type)) {
            reply[0] = 1;
            SendPendingUnlessCopy(pdev, config, ReportPending(config, reply));
        }
        reply[1] |= esc_change::kUsageRequest;
    });
    if (request[kSetOnCopy] == 0) DisplayConfigSave(*pdev.pConfig);
}

enum class Category : ULONG {
    Clone = 1,
    TvVideo = 2,
    MergedDesktop = 3,
    Zoom = 5,
    TvOutput = 6,
    TvSettings = 7,
};

enum GetWord : ULONG { kGetCategory = 3, kGetMask = 4 };

// The fitting of a video to the TV: mask bit 1 << i names the field, reply word i + 1 answers it.
constexpr ULONG TvVideoParams::*kTvVideoFields[] = {
    &TvVideoParams::ulAspectRatio, &TvVideoParams::ulPreserveCrop, &TvVideoParams::ulPreserveAspect,
    &TvVideoParams::ulSyncMethod,  &TvVideoParams::ulFieldScaling,
};

// The TV settings, by the bit that names each, the reply word that answers it (a change carries it five
// words further on) and the word of the miniport's record that holds it.
struct TvSettingWord {
    FLONG flBit;
    ULONG iReplyWord;
    ULONG iSettingsWord;
};
constexpr TvSettingWord kTvSettingWords[] = {
    {0x1, 1, 10}, {0x2, 2, 11}, {0x4, 3, 2},  {0x8, 4, 0},   {0x10, 5, 3},
    {0x20, 6, 8}, {0x40, 7, 9}, {0x80, 8, 1}, {0x100, 9, 7},
};
using TvSettingsWords = std::array<ULONG, sizeof(TvSettings) / sizeof(ULONG)>;

// The tools' names for the ways of the clone, the merged desktop and the TV output.
constexpr ULONG kCloneOwnCrtc = 2;
constexpr ULONG kCloneByCopy = 1;
constexpr ULONG kMergeSideBySide = 2;
constexpr ULONG kMergeSideBySideToo = 1;
constexpr ULONG kMergeStacked = 8;
constexpr ULONG kMergeStackedToo = 4;
constexpr ULONG kMergeChoices = kMergeSideBySide | kMergeStacked;
constexpr ULONG kTvOutputOn = 1;
constexpr ULONG kTvOutputOff = 2;
constexpr ULONG kTvOutputChoices = kTvOutputOn | kTvOutputOff;

// The mask bits of the single-setting categories.
constexpr FLONG kFirst = 0x1;
constexpr FLONG kSecond = 0x2;
constexpr FLONG kThird = 0x4;

FLONG GetTvVideo(const DisplayConfig& config, FLONG flMask, EscReply& reply) {
    FLONG flAnswered = 0;
    for (ULONG i = 0; i < std::size(kTvVideoFields); ++i) {
        if (!(flMask & 1u << i)) continue;
        reply[i + 1] = config.tvVideo.*kTvVideoFields[i];
        flAnswered |= 1u << i;
    }
    return flAnswered;
}

FLONG GetMerge(const DisplayConfig& config, FLONG flMask, EscReply& reply) {
    if (flMask & kSecond) reply[2] = config.merge.bHorizontal == TRUE ? kMergeSideBySide : kMergeStacked;
    if (flMask & kFirst) reply[1] = kMergeChoices;
    return flMask & (kFirst | kSecond);
}

FLONG GetZoom(const DisplayConfig& config, FLONG flMask, EscReply& reply) {
    const ZoomParams& zoom = config.zoom;
    if (flMask & kFirst) {
        reply[1] = zoom.rclZoom.left;
        reply[2] = zoom.rclZoom.top;
        reply[3] = zoom.rclZoom.right;
        reply[4] = zoom.rclZoom.bottom;
    }
    if (flMask & kSecond) reply[5] = zoom.ulFiltering;
    if (flMask & kThird) reply[6] = zoom.ulPanningType;
    return flMask & (kFirst | kSecond | kThird);
}

FLONG GetTvOutput(const PDEV& pdev, FLONG flMask, EscReply& reply) {
    if (flMask & kFirst) reply[1] = kTvOutputChoices;
    if (flMask & kSecond) reply[2] = SecondOutputState(pdev).ulTvSwitch ? kTvOutputOn : kTvOutputOff;
    return flMask & (kFirst | kSecond);
}

// Nothing is answered when the miniport cannot say.
FLONG GetTvSettings(const DisplayConfig& config, FLONG flMask, EscReply& reply) {
    TvSettings settings{};
    if (!MpGetTvSettings(config.hDriver, config.iHead, settings)) return 0;
    const auto aulSettings = std::bit_cast<TvSettingsWords>(settings);
    FLONG flAnswered = 0;
    for (const auto& [flBit, iReplyWord, iSettingsWord] : kTvSettingWords) {
        if (!(flMask & flBit)) continue;
        reply[iReplyWord] = aulSettings[iSettingsWord];
        flAnswered |= flBit;
    }
    return flAnswered;
}

void GetSettings(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    if (!IsFirstHead(pdev)) return;
    const DisplayConfig& config = *pdev.pConfig;
    const FLONG flMask = request[kGetMask];
    switch (static_cast<Category>(request[kGetCategory])) {
        case Category::Clone:
            if (flMask & kFirst) {
                reply[0] = kFirst;
                reply[1] = config.clone.bDualCrtc ? kCloneOwnCrtc : kCloneByCopy;
            }
            return;
        case Category::TvVideo: reply[0] = GetTvVideo(config, flMask, reply); return;
        case Category::MergedDesktop: reply[0] = GetMerge(config, flMask, reply); return;
        case Category::Zoom: reply[0] = GetZoom(config, flMask, reply); return;
        case Category::TvOutput: reply[0] = GetTvOutput(pdev, flMask, reply); return;
        case Category::TvSettings: reply[0] = GetTvSettings(config, flMask, reply); return;
    }
}

enum ChangeWord : ULONG { kChangeCategory = 3, kChangeOnCopy = 4, kChangeMask = 5, kChangeValues = 6 };

// A request word beyond the first of the values.
ULONG ValueWord(const EscRequest& request, ULONG i) {
    return request[kChangeValues + i];
}

// A block of the mode's parameters, with the bits of the request that changed it.
template <typename Params>
struct Change {
    Params params;
    FLONG flTaken = 0;
};

Change<CloneParams> ChangeClone(const DisplayConfig& config, const EscRequest& request, FLONG flMask) {
    Change<CloneParams> change{config.clone};
    const ULONG ulWay = ValueWord(request, 0);
    if (flMask & kFirst && (ulWay == kCloneByCopy || ulWay == kCloneOwnCrtc)) {
        change.params.bDualCrtc = ulWay == kCloneOwnCrtc;
        change.flTaken = kFirst;
    }
    return change;
}

Change<TvVideoParams> ChangeTvVideo(const DisplayConfig& config, const EscRequest& request, FLONG flMask) {
    Change<TvVideoParams> change{config.tvVideo};
    for (ULONG i = 0; i < std::size(kTvVideoFields); ++i) {
        if (!(flMask & 1u << i)) continue;
        change.params.*kTvVideoFields[i] = ValueWord(request, i);
        change.flTaken |= 1u << i;
    }
    return change;
}

Change<MergeParams> ChangeMerge(const DisplayConfig& config, const EscRequest& request, FLONG flMask) {
    Change<MergeParams> change{config.merge};
    const ULONG ulWay = ValueWord(request, 1);
    if (!(flMask & kSecond)) return change;
    if (ulWay & (kMergeSideBySide | kMergeSideBySideToo)) {
        change.params.bHorizontal = TRUE;
        change.flTaken = kSecond;
    } else if (ulWay & (kMergeStacked | kMergeStackedToo)) {
        change.params.bHorizontal = FALSE;
        change.flTaken = kSecond;
    }
    return change;
}

Change<ZoomParams> ChangeZoom(const DisplayConfig& config, const EscRequest& request, FLONG flMask) {
    Change<ZoomParams> change{config.zoom};
    ZoomParams& zoom = change.params;
    const auto coordinate = [&](ULONG i) { return static_cast<LONG>(ValueWord(request, i)); };
    if (flMask & kFirst) zoom.rclZoom = {coordinate(0), coordinate(1), coordinate(2), coordinate(3)};
    if (flMask & kSecond) zoom.ulFiltering = ValueWord(request, 4);
    if (flMask & kThird) zoom.ulPanningType = ValueWord(request, 5);
    change.flTaken = flMask & (kFirst | kSecond | kThird);
    return change;
}

// Stores what was taken and applies the mode again where it runs; the reply tells what that left pending.
template <typename Params>
FLONG ApplyChange(DisplayConfig& config, const Change<Params>& change, EscReply& reply) {
    if (change.flTaken && ManagerOf(*config.ppdev).SetUsageModeParam(config, change.params)) {
        SendPendingUnlessCopy(*config.ppdev, config, ReportPending(config, reply));
    }
    return change.flTaken;
}

// The display manager has the mode set of the head that shows the desktop done again, with the new output.
void SetModeAgain(PDEV& pdev) {
    DisplayManager& manager = ManagerOf(pdev);
    DisplayConfig& second = *pdev.pBoard->apConfig[1];
    DisplayConfig& config =
        second.bBound && manager.IsUsageModeActive(second, UsageType::Standard) ? second : *pdev.pConfig;
    manager.SetUsageModeParam(config, config.modeSet);
}

// The head is routed afresh to the output as it is now; a video on the TV only needs to be told.
void RouteToNewOutput(PDEV& pdev, DisplayConfig& config, EscReply& reply) {
    if (ManagerOf(pdev).HasUsageMode(config, UsageType::TvVideo)) {
        reply[1] |= esc_change::kSettingChanged;
        return;
    }
    const HeadLayout& shown = config.current.layout;
    const FLONG flMask = MapChangeFlags(change::kLayout | change::kTiming);
    reply[1] = flMask;
    reply[2] = shown.ulWidth;
    reply[3] = shown.ulHeight;
    reply[4] = shown.ulBitsPerPixel;
    reply[5] = config.current.ulTimingValue;
    if (config.bDeferred) return;
    config.pending.record = config.current.record;
    SendPendingRecord(pdev, flMask);
}

// Only a TV on the second output can be switched, and only a switch that changes something is sent.
FLONG SwitchTvOutput(PDEV& pdev, DisplayConfig& config, const EscRequest& request, FLONG flMask,
                     EscReply& reply) {
    FLONG flTaken = flMask & kFirst;
    if (!(flMask & kSecond)) return flTaken;
    const ULONG ulSwitch = ValueWord(request, 1) == kTvOutputOff ? 0 : 1;
    bool bRead;
    const HeadOutputState output = SecondOutputState(pdev, bRead);
    if (!bRead || !output.bTv) return flTaken;
    flTaken |= kSecond;
    if (output.ulTvSwitch == ulSwitch) return flTaken;

    BOOL bDone;
    if (!config.bDeferred) MpSetOutputValue(pdev.hDriver, ulSwitch, bDone);
    RouteToNewOutput(pdev, config, reply);
    if (!config.bDeferred) SetModeAgain(pdev);
    return flTaken;
}

// The settings that a change sends, by the tools' bits, and what the miniport's bits for them are.
namespace tv_setting {
constexpr FLONG kSecondHeadMemory = 0x8;
constexpr FLONG kSecondHeadExtra = 0x80;
constexpr FLONG kMemory = kSecondHeadMemory | kSecondHeadExtra;  // the two go together
constexpr FLONG kBandwidth = 0x4;
constexpr FLONG kOpaque = 0x10;
}  // namespace tv_setting

constexpr MaskedBit kTvSettingsTaken[] = {{0x1, tv_setting::kSecondHeadMemory},
                                          {0x2, tv_setting::kSecondHeadExtra},
                                          {0x4, tv_setting::kBandwidth},
                                          {0x8, tv_setting::kOpaque}};

// A change carries each setting five words after the word that answers it in a query.
ULONG SettingValue(const EscRequest& request, FLONG flBit) {
    const auto* pWord = std::ranges::find(kTvSettingWords, flBit, &TvSettingWord::flBit);
    return request[kChangeValues - 1 + pWord->iReplyWord];
}

// The miniport's bits for the settings sent: the reverse of what it took.
FLONG SentSettings(FLONG flSent) {
    FLONG flChanged = 0;
    for (const auto& [flMiniport, flTools] : kTvSettingsTaken) {
        if (flSent & flTools) flChanged |= flMiniport;
    }
    return flChanged;
}

FLONG ChangeTvSettings(const PDEV& pdev, const EscRequest& request, FLONG flMask, EscReply& reply) {
    TvSettingsChange change{};
    FLONG flSent = flMask & (tv_setting::kBandwidth | tv_setting::kOpaque);
    if ((flMask & tv_setting::kMemory) == tv_setting::kMemory) {
        change.cjSecondHeadMemory = SettingValue(request, tv_setting::kSecondHeadMemory);
        change.cjSecondHeadExtra = SettingValue(request, tv_setting::kSecondHeadExtra);
        flSent |= tv_setting::kMemory;
    }
    change.ulSecondHeadBandwidth =
        flSent & tv_setting::kBandwidth ? SettingValue(request, tv_setting::kBandwidth) : 0;
    change.ulOpaque = flSent & tv_setting::kOpaque ? SettingValue(request, tv_setting::kOpaque) : 0;
    change.flChanged = SentSettings(flSent);
    change.bTrial = request[kChangeOnCopy];

    TvSettingsReply taken{};
    if (!MpSetTvSettings(pdev.hDriver, change, taken)) return 0;
    if (taken.bNeedsNotice) reply[1] |= esc_change::kSettingChanged;
    if (taken.bNeedsRestart) reply[1] |= esc_change::kRestart;
    return MapBits(taken.flTaken, kTvSettingsTaken);
}

FLONG ChangeCategory(PDEV& pdev, DisplayConfig& config, const EscRequest& request, EscReply& reply) {
    const FLONG flMask = request[kChangeMask];
    switch (static_cast<Category>(request[kChangeCategory])) {
        case Category::Clone: return ApplyChange(config, ChangeClone(config, request, flMask), reply);
        case Category::TvVideo: {
            const FLONG flTaken = ApplyChange(config, ChangeTvVideo(config, request, flMask), reply);
            reply[1] |= esc_change::kSettingChanged;
            return flTaken;
        }
        case Category::MergedDesktop: return ApplyChange(config, ChangeMerge(config, request, flMask), reply);
        case Category::Zoom: return ApplyChange(config, ChangeZoom(config, request, flMask), reply);
        case Category::TvOutput: return SwitchTvOutput(pdev, config, request, flMask, reply);
        case Category::TvSettings: return ChangeTvSettings(pdev, request, flMask, reply);
    }
    return 0;
}

bool NamesUsageMode(ULONG ulCategory) {
    switch (static_cast<Category>(ulCategory)) {
        case Category::TvVideo:
        case Category::TvOutput:
        case Category::TvSettings: return false;
        default: return true;
    }
}

void SetSettings(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    if (!IsFirstHead(pdev)) return;
    OnConfig(pdev, request[kChangeOnCopy] != 0, [&](DisplayConfig& config) {
        reply[0] = ChangeCategory(pdev, config, request, reply);
        if (NamesUsageMode(request[kChangeCategory])) reply[1] |= esc_change::kUsageRequest;
    });
    if (request[kChangeOnCopy] == 0) DisplayConfigSave(*pdev.pConfig);
}

constexpr ULONG kTvStateArgument = 0;

void GetTvState(PDEV& pdev, const EscRequest&, EscReply& reply) {
    TvState state{};
    if (!MpGetTvState(pdev.hDriver, kTvStateArgument, state)) return;
    reply[0] = state.aul[0];
    reply[1] = state.aul[2];
    reply[2] = state.aul[3];
}

// The modes of the second pipe as a desktop of its own, by index.
void GetSecondPipeMode(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    HeadModeRecord record{};
    if (!MpQuery(MpGetHeadConfig, pdev.hDriver, {HeadUse::Desktop, ModeRange::Unspecified}, record)) return;
    record.aRoutes[0] = Route::SecondPipe;
    const Validated<HeadLayout> entry = ModeListEntry(pdev, request[3], record);
    if (!entry.bValid) return;
    reply[0] = 1;
    reply[1] = entry.value.ulWidth;
    reply[2] = entry.value.ulHeight;
    reply[3] = entry.value.ulBitsPerPixel;
    reply[4] = entry.value.cjNeeded;
}

void SetTvPosition(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    TvPositionRequest position{{request[3], request[4], request[5], request[6], request[7]}};
    TvPositionReply answer{};
    if (!MpSetTvPosition(pdev.hDriver, position, answer)) return;
    std::ranges::copy(answer.aul, &reply[0]);
}

void TestAndSave(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    EscTestDisplayConfig(pdev, request, reply);
    DisplayConfigSave(*pdev.pConfig);
}

constexpr EscCodeRow kUsageCodes[] = {
    {0x40001, QueryCapability}, {0x40002, QueryUsage}, {0x40003, SetConfiguration},  {0x40004, GetSettings},
    {0x40005, SetSettings},     {0x40006, GetTvState}, {0x40007, GetSecondPipeMode}, {0x40008, SetTvPosition},
};

constexpr EscCodeRow kTestCodes[] = {
    {0x80001, TestAndSave},
};

}  // namespace

void EscTestDisplayConfig(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    using namespace test_config;
    OnConfig(pdev, request[kOnCopy] != 0, [&](DisplayConfig& config) {
        const bool bOn = request[kOn] != 0;
        if (bOn) {
            TvVideoSource& video = config.tvSource;
            video.ulBitsPerPixel = request[kVideoDepth];
            video.cBuffers = request[kVideoBuffers];
            video.cjExtra = request[kVideoExtra];
            if (!config.bDeferred) {
                video.ulWidth = request[kVideoWidth];
                video.ulHeight = request[kVideoHeight];
            }
        }
        if (!ManagerOf(pdev).ApplyTvVideoMode(config, bOn)) return;

        const HeadLayout& pending = config.pending.layout;
        reply[kApplied] = 1;
        reply[kPendingWidth] = pending.ulWidth;
        reply[kPendingHeight] = pending.ulHeight;
        reply[kPendingDepth] = pending.ulBitsPerPixel;
        reply[kPendingPitch] = pending.ulPitch;
        const HeadOutputState output = SecondOutputState(pdev);
        reply[kOutputIsTv] = output.bTv;
        reply[kTvSwitch] = output.ulTvSwitch;
    });
}

std::span<const EscCodeRow> EscUsageCodes() {
    return kUsageCodes;
}

std::span<const EscCodeRow> EscTestCodes() {
    return kTestCodes;
}
