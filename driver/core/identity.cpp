/*
 * Collects what the miniport tells of the head and the chip, and adds the processor's features and
 * number. A failed query for the head or chip type ends it with the record partly filled; the
 * miscellaneous value has a default instead.
 */
#include "core/identity.h"

#include "core/cpu.h"
#include "core/mp_call.h"
#include "platform/miniport.h"

namespace {

constexpr ULONG kDefaultMiscValue = 1;

bool HasSeveralProcessors() {
    DWORD cProcessors = 0;
    // A query that fails counts as a single processor.
    return EngQuerySystemAttribute(EngNumberOfProcessors, &cProcessors) && cProcessors > 1;
}

}  // namespace

bool QueryAdapterIdentity(AdapterIdentity& identity, HANDLE hDriver) {
    HeadInfo head{};
    if (!MpCall<ioctl::QueryHeadInfo>(hDriver, head)) return false;
    identity.ulBoard = head.ulBoard;
    identity.bFirstCrtc = head.bFirstCrtc;
    identity.ulHead = head.ulHead;

    if (!MpCall<ioctl::QueryMiscValue>(hDriver, identity.ulMiscMiniport)) {
        identity.ulMiscMiniport = kDefaultMiscValue;
    }

    ULONG ulReported = 0;
    if (!MpCall<ioctl::QueryChipType>(hDriver, ulReported)) return false;
    // The mapping comes before the OpenGL test, so a type-18 chip is recorded as type 15 with raw
    // value 18 and gets OpenGL.
    const bool bType18 = ChipType{ulReported} == ChipType::Type18;
    identity.ulChipType = bType18 ? ChipType::Type15 : ChipType{ulReported};
    identity.ulChipRaw = bType18 ? ulReported : 0;
    identity.bOpenGL = identity.ulChipType >= ChipType::Type15 && identity.ulChipType != ChipType::Type16;

    identity.flCpu = DetectCpuFeatures();
    identity.bMultiProcessor = HasSeveralProcessors();
    return true;
}
