// The private requests that describe the board and the head to the configuration tools. Most answers are
// words of the miniport's information area, passed on as the miniport keeps them.

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/pdev.h"
#include "display_config/display_config.h"
#include "display_config/escape_operations.h"
#include "display_config/mp_wrappers.h"
#include "display_config/private_escape.h"

namespace {

// A bit that the tools are told of when the information word has another.
struct BitRow {
    ULONG flInfo;
    ULONG flReported;
};

template <std::size_t cRows>
ULONG MapBits(const BitRow (&aRows)[cRows], ULONG flInfo) {
    ULONG flReported = 0;
    for (const BitRow& row : aRows) {
        if (flInfo & row.flInfo) flReported |= row.flReported;
    }
    return flReported;
}

// What is fitted to the board, in two words of the tools' own bits.
constexpr BitRow kFittedFirst[] = {
    {fitted::kTvEncoder, 0x1},
    {fitted::kVideoDecoder, 0x8},
    {0x200, 0x10},
    {0x800, 0x20},
    {0x2000, 0x40},
    {0x8000, 0x80},
};
constexpr BitRow kFittedSecond[] = {
    {0x4000, 0x40},
    {fitted::kTvEncoderModule, 0x1},
    {fitted::kVideoInput, 0x8},
    {0x400, 0x10},
    {0x1000, 0x20},
    {0x10000, 0x80},
};
constexpr ULONG kEnhancedOverlayReported = 0x100;

// The memory type by the miniport's number.
constexpr ULONG kMemoryTypeBits[] = {1, 16, 32, 4, 8, 2, 64, 128, 256, 512, 1024, 2048};

// The bus straps: 1 for one kind of bus, 2 for the others that the tools tell apart.
constexpr ULONG kBusKindByStraps[] = {0, 0, 0, 2, 1, 2, 2, 2};

constexpr ULONG kDualViewAnswer = 1;

// Code 10: the names of the driver's parts, each in a field of its own.
constexpr ULONG kNameField = 16;
constexpr char kPartNames[][kNameField] = {"Q770QXd.DLL", "Q770QXm.SYS", "Q770QXd.DLL", "Q770QXm.SYS",
                                           "Q770QX"};

constexpr ULONG kSerialUnits = 16;
constexpr ULONG kKiloHertzPerMegaHertz = 1000;

// Code 4: the reply's flags.
namespace output_reply {
constexpr ULONG kIdentified = 0x1;
constexpr ULONG kLimitsKnown = 0x2;
constexpr ULONG kAlways = 0x10;
constexpr ULONG kOutputKind = 0x100;
}  // namespace output_reply

constexpr ULONG kUnknownSize = 4096;

const AdapterInfo& InfoOf(const PDEV& pdev) {
    return *pdev.pInfo;
}

void ReplyIdentity(PDEV& pdev, const EscRequest&, EscReply& reply) {
    const AdapterInfo& info = InfoOf(pdev);
    reply[0] = std::rotl(info.ulBoardId, 16);
    reply[1] = info.ulBoardRevision;
    reply[2] = info.ulBoardLocation;
    reply[3] = info.ulBuildDate;
    auto* pwcSerial = reinterpret_cast<WCHAR*>(reply.Bytes(4 * sizeof(ULONG)));
    for (ULONG i = 0; i + 1 < kSerialUnits && info.awcSerialNumber[i] != 0; ++i) {
        pwcSerial[i] = info.awcSerialNumber[i];
    }
    reply[12] = info.ulProductId;
    reply[13] = pdev.mode.sizlScreen.cx;
    reply[14] = pdev.mode.sizlScreen.cy;
    reply[15] = info.ulBusType;
    const CrtcInfo& crtc = info.aCrtc[0];
    reply[16] = (crtc.ulBitsPerPixel + 7) / 8 * crtc.ulPitch;
    reply[17] = info.ulDeviceId;
    reply[18] = info.ulSubsystemId;
    reply[19] = kBusKindByStraps[info.flStraps >> straps::kBusShift & straps::kFieldMask];
}

void ReplyFitted(PDEV& pdev, const EscRequest&, EscReply& reply) {
    const AdapterInfo& info = InfoOf(pdev);
    reply[0] = MapBits(kFittedFirst, info.flFitted);
    if (info.flFitted & fitted::kEnhancedOverlay && info.flOptionsPresent & kDualHeadOption) {
        reply[0] |= kEnhancedOverlayReported;
    }
    reply[1] = MapBits(kFittedSecond, info.flFitted);
}

void ReplyDesktop(PDEV& pdev, const EscRequest&, EscReply& reply) {
    const HeadLayout& shown = pdev.pConfig->current.layout;
    const ULONG aulDesktop[] = {shown.ulWidth,  shown.ulHeight,       shown.ulWidth,
                                shown.ulHeight, shown.ulBitsPerPixel, 0};
    std::ranges::copy(aulDesktop, reply.aulWords);
}

void ReplyOutput(PDEV& pdev, const EscRequest&, EscReply& reply) {
    HeadOutputState state{};
    if (!MpGetHeadOutputState(pdev.hDriver, pdev.pConfig->iHead, state)) return;
    ULONG flReply = output_reply::kAlways;
    if (state.bIdentified) {
        flReply |= output_reply::kIdentified;
        reply[9] = state.ulMonitorId;
    }
    if (state.bLimitsKnown) {
        flReply |= output_reply::kLimitsKnown;
        const MonitorLimits& limits = state.reported;
        const ULONG aulLimits[] = {limits.ulMinLineRate, limits.ulMaxLineRate, limits.ulMinRefresh,
                                   limits.ulMaxRefresh, state.ulMaxPixelClock};
        std::ranges::copy(aulLimits, &reply[1]);
    }
    if (state.bTv || state.bMonitor || state.bPanel || state.bSecondPanel) {
        flReply |= output_reply::kOutputKind;
    }
    reply[0] = flReply;
    const bool bDescribed = state.described.ulWidth != 0 && state.described.ulHeight != 0;
    reply[7] = bDescribed ? state.described.ulWidth : kUnknownSize;
    reply[8] = bDescribed ? state.described.ulHeight : kUnknownSize;
}

void ReplyDac(PDEV& pdev, const EscRequest&, EscReply& reply) {
    const DacInfo& dac = InfoOf(pdev).aDac[pdev.pConfig->iHead];
    reply[0] = dac.ulType;
    reply[1] = dac.ulRevision;
    for (ULONG i = 0; i < std::size(dac.aulClockLimits); ++i) {
        reply[2 + i] = dac.aulClockLimits[i] / kKiloHertzPerMegaHertz;
    }
}

// The BIOS version packs a minor number into bits 12 to 15 and a build number below.
namespace bios {
constexpr ULONG kMinorShift = 12;
constexpr ULONG kMinorMask = 0xF;
constexpr ULONG kMajorMask = 0xFFFF0000;
constexpr ULONG kBuildMask = 0xFFF;
constexpr ULONG kHasExtension = 0x100;
constexpr ULONG kExtensionIsNewer = 0x2;
constexpr ULONG kExtensionReported = 4;
constexpr ULONG kNewerExtensionReported = 8;
}  // namespace bios

void ReplyBios(PDEV& pdev, const EscRequest&, EscReply& reply) {
    const AdapterInfo& info = InfoOf(pdev);
    reply[0] = (info.ulBiosVersion >> bios::kMinorShift & bios::kMinorMask) |
               (info.ulBiosVersion & bios::kMajorMask);
    if (info.flBios & bios::kHasExtension) {
        reply[1] =
            info.flBios & bios::kExtensionIsNewer ? bios::kNewerExtensionReported : bios::kExtensionReported;
    }
    reply[2] = info.ulBiosVersion & bios::kBuildMask;
}

void ReplyMemory(PDEV& pdev, const EscRequest&, EscReply& reply) {
    const AdapterInfo& info = InfoOf(pdev);
    reply[0] = info.cjMemoryOnBoard;
    reply[1] = info.cjMemoryAdded;
    if (info.ulMemoryType < std::size(kMemoryTypeBits)) reply[2] = kMemoryTypeBits[info.ulMemoryType];
}

void ReplyDualView(PDEV& pdev, const EscRequest&, EscReply& reply) {
    reply[0] = reply[1] = reply[2] = kDualViewAnswer;
    reply[3] = DualViewFlags(pdev);
    reply[5] = pdev.pConfig->iHead;
}

// By the low byte of the bus type and, when that is not 0, the first enabled option.
void ReplyBus(PDEV& pdev, const EscRequest&, EscReply& reply) {
    const AdapterInfo& info = InfoOf(pdev);
    constexpr ULONG kFirstBusType = 1, kFirstOption = 0, kOtherBus = 3;
    constexpr ULONG kFirstOptionBit = 0x1;
    if (static_cast<BYTE>(info.ulBusType) == 0) {
        reply[0] = kFirstBusType;
    } else {
        reply[0] = info.flOptionsEnabled & kFirstOptionBit ? kFirstOption : kOtherBus;
    }
}

void ReplyPartNames(PDEV&, const EscRequest&, EscReply& reply) {
    std::memcpy(reply.aulWords, kPartNames, sizeof kPartNames);
}

void ReplyModeTiming(PDEV& pdev, const EscRequest&, EscReply& reply) {
    const HeadMode& current = pdev.pConfig->current;
    Validated<ModeTiming> timing{};
    if (!MpComputeModeTiming(pdev.hDriver, {current.record, current.layout, current.ulTimingValue}, timing) ||
        !timing.bValid) {
        return;
    }
    std::memcpy(reply.aulWords, &timing.value, sizeof timing.value);
}

constexpr EscCodeRow kInformationCodes[] = {
    {1, ReplyIdentity}, {2, ReplyFitted},     {3, ReplyDesktop},     {4, ReplyOutput},
    {5, ReplyDac},      {6, ReplyBios},       {7, ReplyMemory},      {8, ReplyDualView},
    {9, ReplyBus},      {10, ReplyPartNames}, {11, ReplyModeTiming}, {13, EscReplyNothing},
};

}  // namespace

std::span<const EscCodeRow> EscInformationCodes() {
    return kInformationCodes;
}
