// The private requests about monitors: the tools' events, pointer panning, monitor records and profiles
// that the tools keep in the registry, and the maker and model strings of each head's monitor.

#include <algorithm>
#include <cstring>

#include "core/mp_call.h"
#include "core/pdev.h"
#include "display_config/board.h"
#include "display_config/escape_operations.h"
#include "display_config/mp_wrappers.h"
#include "display_config/private_escape.h"
#include "display_config/registry.h"

namespace {

constexpr ULONG kTimingWords = sizeof(ModeTiming) / sizeof(ULONG);

// The part of a timing that a profile reply carries, from reply word 1.
constexpr ULONG kProfileTimingWords = 12;

// The maker and model strings of a monitor, as the tools send and read them.
constexpr ULONG kMakerStringBytes = 64;

// Where a request of the tools names a registry value: an 8-bit key and value name, each ending inside
// its field.
namespace named_value {
constexpr ULONG kKeyField = kRegKeyNameLength;
constexpr ULONG kValueField = kRegValueNameLength;
}  // namespace named_value

bool EndsInside(const BYTE* pjField, ULONG cjField) {
    return std::find(pjField, pjField + cjField, 0) != pjField + cjField;
}

// False when a name does not end inside its field: the registry request has room for no more.
bool ReadNames(const EscRequest& request, ULONG cjKeyOffset, RegBlockName& name) {
    const BYTE* pjKey = request.Bytes(cjKeyOffset);
    const BYTE* pjValue = pjKey + named_value::kKeyField;
    if (!EndsInside(pjKey, named_value::kKeyField) || !EndsInside(pjValue, named_value::kValueField)) {
        return false;
    }
    name = {RegScope::Driver, reinterpret_cast<const char*>(pjKey), reinterpret_cast<const char*>(pjValue)};
    return true;
}

CallerWords CallerWordsOf(const EscRequest& request) {
    return {{request[3], request[4], request[5]}};
}

HANDLE UserEventOf(const EscRequest& request, ULONG iWord) {
    return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(request[iWord]));
}

// Words 3 to 5 are the tool's own, word 7 says whether to register, word 8 is the tool's event.
template <FLONG flMask>
void RegisterEvent(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    HeadObject& head = *pdev.pHeadObject;
    const HANDLE hEvent = UserEventOf(request, 8);
    if (request[7]) {
        head.SetCurrentPdev(pdev);
        reply[0] = head.RegisterNotifyEvent(CallerWordsOf(request), hEvent, flMask, pdev.hDriver);
    } else {
        reply[0] = head.UnregisterNotifyEvent(hEvent, flMask);
    }
}

bool SetPanningParams(PDEV& pdev, const PanningParams& params) {
    if (params.ulZoomDivisor == 0) return false;
    return ManagerOf(pdev).SetUsageModeParam(*pdev.pConfig, params);
}

// Word 6 both asks for the event and makes panning only report where the window should go.
void SetPanningNotice(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    const PanningParams& panning = pdev.pConfig->panning;
    if (!SetPanningParams(pdev,
                          {panning.ulZoomDivisor, panning.ulPanningType, static_cast<BOOL>(request[6])}))
        return;
    reply[0] = 1;
    HeadObject& head = *pdev.pHeadObject;
    const HANDLE hEvent = UserEventOf(request, 7);
    if (request[6]) {
        head.SetCurrentPdev(pdev);
        head.RegisterNotifyEvent(CallerWordsOf(request), hEvent, notify::kWindowMustPan, pdev.hDriver);
    } else {
        head.UnregisterNotifyEvent(hEvent, notify::kWindowMustPan);
    }
    RedrawPointer(pdev);
}

void ReplyPanningNotice(PDEV& pdev, const EscRequest&, EscReply& reply) {
    reply[0] = pdev.pConfig->panning.bNotifyOnly;
}

// The monitor record of the tools: names from byte 16, the data from byte 208 and its length in word 308.
void WriteMonitorRecord(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    constexpr ULONG kNamesOffset = 16;
    constexpr ULONG kDataOffset = kNamesOffset + named_value::kKeyField + named_value::kValueField;
    constexpr ULONG kLengthWord = (kDataOffset + kRegBlockCapacity) / sizeof(ULONG);
    RegBlockName name;
    const ULONG cjData = request[kLengthWord];
    if (!ReadNames(request, kNamesOffset, name) || cjData > kRegBlockCapacity) return;
    reply[0] = RegWriteBlock(pdev.hDriver, name, cjData, request.Bytes(kDataOffset)) == RegResult::Done;
}

void ReadMonitorRecord(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    constexpr ULONG kNamesOffset = 12;
    constexpr ULONG kStatusWord = (kRegBlockCapacity + sizeof(ULONG)) / sizeof(ULONG);
    RegBlockName name;
    if (!ReadNames(request, kNamesOffset, name)) return;
    reply[kStatusWord] =
        RegReadBlock(pdev.hDriver, name, kRegBlockCapacity, reply.Bytes(0)) == RegResult::Done;
}

bool IsMonitorProfileEnabled(const PDEV& pdev) {
    return RegReadHeadDword(pdev, u"EnableMonitorProfile", pdev.pConfig->iHead) != 0;
}

void SendCurrentRecord(const PDEV& pdev) {
    BOOL bTaken = FALSE;
    MpCall<ioctl::SetPendingRecord>(pdev.hDriver, pdev.pConfig->current.record, bTaken);
}

// Walks the modes for which profiles are kept until one of them has a profile for this head.
void FindMonitorProfile(PDEV& pdev, const EscRequest&, EscReply& reply) {
    const ULONG iHead = pdev.pConfig->iHead;
    Validated<MonitorMode> mode{};
    for (ULONG iEntry = 0;
         MpQueryMonitorRange(pdev.hDriver, {MonitorRangeKind::ProfileModes, iEntry}, mode) && mode.bValid;
         ++iEntry) {
        Validated<MonitorProfile> profile{};
        if (MpGetMonitorProfile(pdev.hDriver, {mode.value, iHead}, profile) && profile.bValid) {
            reply[0] = 1;
            break;
        }
    }
    reply[1] = IsMonitorProfileEnabled(pdev);
}

bool EnableMonitorProfile(const PDEV& pdev, ULONG ulEnable) {
    if (RegWriteHeadDword(pdev, u"EnableMonitorProfile", pdev.pConfig->iHead, ulEnable) !=
        RegStatus::Success) {
        return false;
    }
    SendCurrentRecord(pdev);
    return true;
}

void SwitchMonitorProfile(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    reply[0] = EnableMonitorProfile(pdev, request[3]);
}

// How the tools and the miniport number the kinds of profile.
struct ProfileKindRow {
    ULONG ulTool;
    ULONG ulMiniport;
};
constexpr ULONG kUserProfile = 512;
constexpr ULONG kMonitorProfile = 32;
constexpr ULONG kNoProfile = 16;
constexpr ProfileKindRow kProfileKinds[] = {{kUserProfile, 1}, {kMonitorProfile, 6}};

namespace profile_flag {
constexpr ULONG kUser = 0x1;
constexpr ULONG kMonitor = 0x2;
constexpr ULONG kHasTiming = 0x4;
constexpr ULONG kHasSync = 0x8;
}  // namespace profile_flag

ULONG MiniportProfileKind(ULONG ulTool) {
    const auto row = std::ranges::find(kProfileKinds, ulTool, &ProfileKindRow::ulTool);
    return row == std::end(kProfileKinds) ? 0 : row->ulMiniport;
}

MonitorMode MonitorModeOf(const EscRequest& request) {
    return {request[3], request[4], request[5]};
}

// The mode on a trial copy of the configuration, with the given range of modes.
struct TrialMode {
    bool bApplied;
    bool bSet;
};

TrialMode TryMode(PDEV& pdev, DisplayConfig& trial, const MonitorMode& mode, HeadConfigKind kind) {
    DisplayManager& manager = ManagerOf(pdev);
    TrialMode result{};
    result.bApplied = manager.ApplyUsageMode(trial, TRUE, UsageType::Standard);
    const ModeSetParams params{mode.ulWidth, mode.ulHeight, mode.ulBitsPerPixel, 0, kind};
    result.bSet = manager.SetUsageModeParam(trial, params);
    return result;
}

// A user profile is only taken for a mode that the desktop can have; a mode that it cannot is reported
// as done, with nothing sent.
void SetMonitorProfile(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    const MonitorMode mode = MonitorModeOf(request);
    const ULONG ulKind = request[7];
    if (ulKind == kUserProfile) {
        DeferredConfig trial{*pdev.pConfig};
        if (!trial) return;
        const TrialMode tried = TryMode(pdev, *trial, mode, HeadConfigKind::Desktop);
        if (tried.bApplied && !tried.bSet) {
            reply[0] = 1;
            return;
        }
    }
    MonitorProfileChange change{{mode, pdev.pConfig->iHead}, {MiniportProfileKind(ulKind), {}}};
    std::memcpy(&change.profile.timing, &request.aulWords[8], sizeof change.profile.timing);
    BOOL bTaken = FALSE;
    reply[0] = MpSetMonitorProfile(pdev.hDriver, change, bTaken) && bTaken;
}

// The timing of the mode as the tools would have it computed, when no profile gives it.
void ComputeProfileTiming(PDEV& pdev, const MonitorMode& mode, EscReply& reply) {
    DeferredConfig trial{*pdev.pConfig};
    if (!trial) return;
    const TrialMode tried = TryMode(pdev, *trial, mode, HeadConfigKind::Desktop);
    if (!tried.bApplied) return;
    const HeadLayout& real = pdev.pConfig->current.layout;
    const HeadLayout& shown = trial->current.layout;
    const bool bSameMode = shown.ulWidth == real.ulWidth && shown.ulHeight == real.ulHeight &&
                           shown.ulBitsPerPixel == real.ulBitsPerPixel;
    const ULONG ulTimingValue = bSameMode ? pdev.pConfig->current.ulTimingValue : kAnyTiming;
    Validated<ModeTiming> timing{};
    if (!MpComputeModeTiming(pdev.hDriver, {trial->current.record, shown, ulTimingValue}, timing)) return;
    if (timing.bValid) std::memcpy(&reply[1], &timing.value, kProfileTimingWords * sizeof(ULONG));
    if (!tried.bSet || !timing.bValid) reply[0] = kUserProfile;
}

// Word 6 bit 0 asks for the profile that applies to any mode.
void GetMonitorProfile(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    constexpr ULONG kAnyMode = 0x1;
    const MonitorMode mode = MonitorModeOf(request);
    const MonitorProfileKey key =
        request[6] & kAnyMode ? MonitorProfileKey{} : MonitorProfileKey{mode, pdev.pConfig->iHead};
    reply[0] = kUserProfile;
    Validated<MonitorProfile> profile{};
    if (!MpGetMonitorProfile(pdev.hDriver, key, profile) || !profile.bValid) {
        reply[0] = kNoProfile;
    } else {
        const ULONG fl = profile.value.fl;
        const bool bMonitorOnly = (fl & profile_flag::kMonitor) && !(fl & profile_flag::kUser);
        reply[0] = bMonitorOnly ? kMonitorProfile : kUserProfile;
        ULONG aulProfile[1 + kTimingWords];
        std::memcpy(aulProfile, &profile.value, sizeof aulProfile);
        constexpr ULONG kSyncWord = 1 + kProfileTimingWords;
        if (fl & profile_flag::kHasSync)
            std::copy(&aulProfile[kSyncWord], std::end(aulProfile), &reply[kSyncWord]);
        if (fl & profile_flag::kHasTiming) {
            std::copy(&aulProfile[1], &aulProfile[kSyncWord], &reply[1]);
            return;
        }
    }
    ComputeProfileTiming(pdev, mode, reply);
}

RegBlockName MakerStringName(const PDEV& pdev, const char* pszValue) {
    const RegScope scope = pdev.pConfig->iHead == 0 ? RegScope::FirstMonitor : RegScope::SecondMonitor;
    return {scope, nullptr, pszValue, RegKind::Text};
}

constexpr const char* kMakerValue = "ZelmarManufacturer";
constexpr const char* kModelValue = "ZelmarModel";

// The model is written only when the miniport received the maker. True when it kept both.
bool WriteMakerStrings(const PDEV& pdev, const BYTE* pjMaker, const BYTE* pjModel) {
    const RegResult maker =
        RegWriteBlock(pdev.hDriver, MakerStringName(pdev, kMakerValue), kMakerStringBytes, pjMaker);
    if (maker == RegResult::Failed) return false;
    const RegResult model =
        RegWriteBlock(pdev.hDriver, MakerStringName(pdev, kModelValue), kMakerStringBytes, pjModel);
    return maker == RegResult::Done && model == RegResult::Done;
}

// Also forgets the maker and model strings when the miniport has chosen a profile of its own.
void SelectMonitorProfile(PDEV& pdev, const EscRequest&, EscReply& reply) {
    EnableMonitorProfile(pdev, 0);
    BOOL bSelected = FALSE;
    if (!MpSelectMonitorProfile(pdev.hDriver, pdev.pConfig->iHead, bSelected)) return;
    reply[0] = 1;
    if (bSelected) {
        constexpr BYTE ajEmpty[kMakerStringBytes]{};
        WriteMakerStrings(pdev, ajEmpty, ajEmpty);
    }
}

void ReplyMonitorSize(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    Validated<MonitorMode> size{};
    if (!MpQueryMonitorRange(pdev.hDriver, {MonitorRangeKind::Sizes, request[3]}, size) || !size.bValid)
        return;
    reply[0] = 1;
    reply[1] = size.value.ulWidth;
    reply[2] = size.value.ulHeight;
}

// The timing of the mode at one of the refresh rates that the trial allows, word 7 naming which.
void ReplyRefreshTiming(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    constexpr ULONG kScanWord = 12;
    constexpr ULONG kScanMask = 0xF;
    DeferredConfig trial{*pdev.pConfig};
    if (!trial) return;
    TryMode(pdev, *trial, MonitorModeOf(request), HeadConfigKind::RefreshTrial);
    const HeadLayout& tried = trial->current.layout;
    const ULONG iRate = request[7];
    if (iRate >= std::min(tried.cRefreshRates, kMaxRefreshRates)) return;
    Validated<ModeTiming> timing{};
    if (!MpComputeModeTiming(pdev.hDriver, {trial->current.record, tried, tried.ajRefreshRates[iRate]},
                             timing) ||
        !timing.bValid) {
        return;
    }
    reply[0] = 1;
    std::memcpy(&reply[1], &timing.value, sizeof timing.value);
    reply[kScanWord] &= kScanMask;
}

// Word 3 chooses between panning when the pointer leaves the window and keeping the pointer centred.
void SetPanningType(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    const PanningParams& panning = pdev.pConfig->panning;
    const ULONG ulType = request[3] ? pan_type::kFromCenter : pan_type::kAtEdge;
    reply[0] = SetPanningParams(pdev, {panning.ulZoomDivisor, ulType, panning.bNotifyOnly});
    RedrawPointer(pdev);
}

void ReplyPanningType(PDEV& pdev, const EscRequest&, EscReply& reply) {
    reply[0] = pdev.pConfig->panning.ulPanningType == pan_type::kFromCenter;
}

// Words 3 to 18 are the maker's string, words 19 to 34 the model's.
void StoreMakerStrings(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    constexpr ULONG kMakerOffset = 3 * sizeof(ULONG);
    reply[0] =
        WriteMakerStrings(pdev, request.Bytes(kMakerOffset), request.Bytes(kMakerOffset + kMakerStringBytes));
}

void ReplyMakerStrings(PDEV& pdev, const EscRequest&, EscReply& reply) {
    constexpr ULONG kMakerOffset = sizeof(ULONG);
    const bool bMaker = RegReadBlock(pdev.hDriver, MakerStringName(pdev, kMakerValue), kMakerStringBytes,
                                     reply.Bytes(kMakerOffset)) == RegResult::Done;
    const bool bModel = RegReadBlock(pdev.hDriver, MakerStringName(pdev, kModelValue), kMakerStringBytes,
                                     reply.Bytes(kMakerOffset + kMakerStringBytes)) == RegResult::Done;
    reply[0] = bMaker && bModel;
}

void ReplyPointerPosition(PDEV& pdev, const EscRequest&, EscReply& reply) {
    reply[0] = 1;
    reply[1] = pdev.pointer.ptlLastMove.x;
    reply[2] = pdev.pointer.ptlLastMove.y;
}

// Words 3 to 8 describe the monitor's limits: line rates, refresh rates, and its largest size.
void DescribeMonitor(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    const OutputDescriptor descriptor{
        pdev.pConfig->iHead, {request[7], request[8], request[5], request[6], request[3], request[4]}};
    BOOL bTaken = FALSE;
    if (!MpSetOutputDescriptor(pdev.hDriver, descriptor, bTaken)) return;
    reply[0] = bTaken;
    if (bTaken) SendCurrentRecord(pdev);
}

void ReplyDescriptorSupport(PDEV&, const EscRequest&, EscReply& reply) {
    reply[0] = 1;
}

constexpr EscCodeRow kMonitorCodes[] = {
    {0x40000000, RegisterEvent<notify::kWindowPanned>},
    {0x40000001, SetPanningNotice},
    {0x40000002, ReplyPanningNotice},
    {0x40000005, WriteMonitorRecord},
    {0x40000006, ReadMonitorRecord},
    {0x40000007, FindMonitorProfile},
    {0x40000008, SwitchMonitorProfile},
    {0x40000009, SetMonitorProfile},
    {0x4000000a, GetMonitorProfile},
    {0x4000000b, SelectMonitorProfile},
    {0x4000000c, ReplyMonitorSize},
    {0x4000000d, ReplyRefreshTiming},
    {0x40000010, SetPanningType},
    {0x40000011, ReplyPanningType},
    {0x40000012, StoreMakerStrings},
    {0x40000013, ReplyMakerStrings},
    {0x40000014, RegisterEvent<notify::kMonitor>},
    {0x40000015, ReplyPointerPosition},
    {0x40000016, DescribeMonitor},
    {0x40000017, ReplyDescriptorSupport},
};

}  // namespace

std::span<const EscCodeRow> EscMonitorCodes() {
    return kMonitorCodes;
}
