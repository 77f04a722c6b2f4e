/*
 * Answers one private request by looking its code up in two steps, first the group and then the
 * row, and calling that row's handler. EscDispatch reads the header once, serves code 0 itself,
 * and otherwise gives the handler a copy of the request and a separate reply buffer. Handlers
 * return nothing, so a result of 1 says that the code was known, not that the operation behind it
 * succeeded.
 */
#include "display_config/private_escape.h"

#include <algorithm>
#include <cstring>

#include "core/pdev.h"
#include "display_config/mp_alloc.h"

namespace {

// The answer to code 0, by which a tool finds out that it speaks to this interface.
constexpr ULONG kInterfaceSize = 8;
constexpr ULONG kInterfaceSignature = 0x1A1A49F8;

constexpr EscGroupRow kGroups[] = {
    {0x0000, EscInformationCodes}, {0x1000, EscHeadModeCodes}, {0x2000, EscOptionCodes},
    {0x4000, EscMonitorCodes},     {0x5000, EscDebugCodes},    {0x6000, EscOutputCodes},
    {0x7000, EscAdjustCodes},      {0x8000, EscMiniportCodes}, {0x9000, EscEventCodes},
    {0x0001, EscNoticeCodes},      {0x0004, EscUsageCodes},    {0x0008, EscTestCodes},
};

// Groups match exactly: 0x50000012 is in group 0x5000, while 0x50010000 gives 0x5001, which has no
// row.
constexpr ULONG GroupOf(ULONG dwCode) {
    return dwCode >> 16;
}

const EscCodeRow* FindCode(ULONG dwCode) {
    const auto group = std::ranges::find(kGroups, GroupOf(dwCode), &EscGroupRow::iGroup);
    if (group == std::end(kGroups)) return nullptr;
    const std::span<const EscCodeRow> codes = group->pfnCodes();
    const auto row = std::ranges::find(codes, dwCode, &EscCodeRow::dwCode);
    return row == codes.end() ? nullptr : &*row;
}

// The header, read once; words beyond the escape's input read as 0.
struct EscHeader {
    ULONG dwCode;
    ULONG cjIn;
    ULONG cjOut;
};

EscHeader ReadHeader(const void* pvRequest, ULONG cjRequest) {
    EscHeader header{};
    std::memcpy(&header, pvRequest, std::min<ULONG>(cjRequest, sizeof header));
    return header;
}

}  // namespace

std::span<const EscGroupRow> EscGroups() {
    return kGroups;
}

void EscReplyNothing(PDEV&, const EscRequest&, EscReply&) {}

ULONG EscDispatch(PDEV& pdev, const void* pvRequest, ULONG cjRequest, void* pvReply, ULONG cjReply) {
    if (!pvRequest || cjRequest < sizeof(ULONG)) return 0;
    const EscHeader header = ReadHeader(pvRequest, cjRequest);
    if (header.dwCode == 0) {
        if (!pvReply || cjReply < 2 * sizeof(ULONG)) return 0;
        const ULONG aulAnswer[] = {kInterfaceSize, kInterfaceSignature};
        std::memcpy(pvReply, aulAnswer, sizeof aulAnswer);
        return 1;
    }

    const MpPtr<EscRequest> pRequest{static_cast<EscRequest*>(MpAlloc(sizeof(EscRequest), pdev.hDriver))};
    const MpPtr<EscReply> pReply{static_cast<EscReply*>(MpAlloc(sizeof(EscReply), pdev.hDriver))};
    if (!pRequest || !pReply) return 0;

    // The copy is the only place the handlers read: the tool cannot change a word once it has been checked.
    std::memcpy(pRequest.get(), pvRequest, std::min({header.cjIn, kEscFrameBytes, cjRequest}));
    // The first three words are taken from the header read earlier, as the tool's memory may have
    // changed since and cjIn may be below 12. With cjIn = 4, the copy above brings the code alone,
    // and this one restores cjIn and cjOut. cjIn stays as the tool stated it and can exceed the
    // bytes copied.
    std::memcpy(pRequest.get(), &header, sizeof header);
    const EscCodeRow* pRow = FindCode(header.dwCode);
    if (!pRow) return 0;
    pRow->pfnHandle(pdev, *pRequest, *pReply);

    if (pvReply) std::memcpy(pvReply, pReply.get(), std::min({header.cjOut, kEscFrameBytes, cjReply}));
    return 1;
}
