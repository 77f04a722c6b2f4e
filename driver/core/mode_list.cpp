#include "core/mode_list.h"

#include <algorithm>

#include "core/depth.h"
#include "core/mp_call.h"
#include "core/pdev.h"
#include "core/pool.h"
#include "platform/ddi.h"

namespace {

constexpr ULONG kDefaultBitsPerPixel = 8;
constexpr ULONG kDefaultMinWidth = 640;
constexpr ULONG kDefaultMinHeight = 480;

// A refresh rate of 0 or 1 asks for whatever is usual on the machine.
constexpr ULONG kLastUnspecifiedRefresh = 1;
constexpr ULONG kUsualRefresh = 60;

struct Pc98Refresh {
    ChipType chip;
    ULONG ulWidth;
    ULONG ulRefresh;
};

constexpr Pc98Refresh kPc98Refreshes[] = {
    {ChipType::Type10, 640, 60},  {ChipType::Type10, 800, 60},  {ChipType::Type10, 1024, 70},
    {ChipType::Type10, 1280, 60}, {ChipType::Type10, 1600, 60}, {ChipType::Type11, 640, 75},
    {ChipType::Type11, 800, 75},  {ChipType::Type11, 1024, 75}, {ChipType::Type11, 1280, 60},
};

// What DrvGetModes writes for each mode.
struct OfferedMode {
    DEVMODEW dm;
    ULONG flDriverAttributes;
};
ASSERT_SIZE(OfferedMode, 224);

constexpr WCHAR kDeviceName[] = u"Q770QXD";

struct ModeList {
    PoolPtr<VIDEO_MODE_INFORMATION> pStorage;
    std::span<VIDEO_MODE_INFORMATION> modes;
};

bool IsUnusable(const VIDEO_MODE_INFORMATION& mode) {
    return mode.Length == 0 || mode.NumberOfPlanes != 1 || !(mode.AttributeFlags & VIDEO_MODE_GRAPHICS) ||
           !FindDepth(mode.BitsPerPlane);
}

// The modes that the driver can draw in, in the miniport's order; none when the list cannot be had.
ModeList GetAvailableModes(HANDLE hDriver) {
    VIDEO_NUM_MODES count{};
    if (!MpCall<ioctl::QueryNumAvailModes>(hDriver, count) || count.NumModes == 0 ||
        count.ModeInformationLength != sizeof(VIDEO_MODE_INFORMATION)) {
        return {};
    }

    PoolPtr<VIDEO_MODE_INFORMATION> pStorage{PoolAlloc<VIDEO_MODE_INFORMATION>(count.NumModes)};
    if (!pStorage) return {};
    const std::span all{pStorage.get(), count.NumModes};
    if (!MpCall<ioctl::QueryAvailModes>(hDriver, all)) return {};

    return {std::move(pStorage), {all.begin(), std::remove_if(all.begin(), all.end(), IsUnusable)}};
}

OfferedMode OfferMode(const VIDEO_MODE_INFORMATION& mode) {
    OfferedMode offer{};
    DEVMODEW& dm = offer.dm;
    std::ranges::copy(kDeviceName, dm.dmDeviceName);
    dm.dmSpecVersion = DM_SPECVERSION;
    dm.dmDriverVersion = DM_SPECVERSION;
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmDriverExtra = sizeof(offer.flDriverAttributes);
    dm.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFLAGS | DM_DISPLAYFREQUENCY;
    dm.dmBitsPerPel = mode.BitsPerPlane;
    dm.dmPelsWidth = mode.VisScreenWidth;
    dm.dmPelsHeight = mode.VisScreenHeight;
    dm.dmDisplayFrequency = mode.Frequency;
    offer.flDriverAttributes = mode.DriverSpecificAttributeFlags;
    return offer;
}

ULONG RefreshToLookFor(ChipType chip, const RequestedMode& request) {
    if (request.ulRefresh > kLastUnspecifiedRefresh) return request.ulRefresh;
    if (ReadSystemArchitecture() != SystemArchitecture::Pc98) return kUsualRefresh;

    for (const Pc98Refresh& usual : kPc98Refreshes) {
        if (usual.chip == chip && usual.ulWidth == request.ulWidth) return usual.ulRefresh;
    }
    return request.ulRefresh;
}

bool Matches(const VIDEO_MODE_INFORMATION& mode, const RequestedMode& request) {
    if (IsDefaultRequest(request)) return mode.BitsPerPlane == kDefaultBitsPerPixel;
    return mode.VisScreenWidth == request.ulWidth && mode.VisScreenHeight == request.ulHeight &&
           mode.BitsPerPlane == request.cBitsPerPixel;
}

bool IsLargeEnoughForDefault(const VIDEO_MODE_INFORMATION& mode) {
    return mode.VisScreenWidth >= kDefaultMinWidth && mode.VisScreenHeight >= kDefaultMinHeight;
}

// A monitor that manages the wanted rate manages a slower one, so any of those beats any faster one.
bool IsBetterRefresh(ULONG ulRefresh, ULONG ulBest, ULONG ulWanted) {
    if (ulBest > ulWanted) return ulRefresh < ulBest;
    return ulRefresh > ulBest && ulRefresh < ulWanted;
}

}  // namespace

std::optional<VIDEO_MODE_INFORMATION> SelectMode(const PDEV& pdev, const RequestedMode& request) {
    const ModeList list = GetAvailableModes(pdev.hDriver);
    const ULONG ulWanted = RefreshToLookFor(pdev.identity.ulChipType, request);

    std::optional<VIDEO_MODE_INFORMATION> best;
    for (const VIDEO_MODE_INFORMATION& mode : list.modes) {
        if (!Matches(mode, request)) continue;
        if (mode.Frequency == ulWanted) return mode;
        if (IsDefaultRequest(request) && IsLargeEnoughForDefault(mode)) return mode;
        if (!best || IsBetterRefresh(mode.Frequency, best->Frequency, ulWanted)) best = mode;
    }
    return best;
}

ULONG APIENTRY DrvGetModes(HANDLE hDriver, ULONG cjSize, DEVMODEW* pdm) {
    const ModeList list = GetAvailableModes(hDriver);
    const size_t cRoom = cjSize / sizeof(OfferedMode);
    if (!pdm || cRoom == 0) return list.modes.size() * sizeof(OfferedMode);

    const std::span offered = list.modes.first(std::min(cRoom, list.modes.size()));
    std::ranges::transform(offered, reinterpret_cast<OfferedMode*>(pdm), OfferMode);
    return offered.size() * sizeof(OfferedMode);
}
