// The private requests that reach past the driver: a request that the miniport answers itself, and a copy
// of the information area that the miniport fills.

#include <algorithm>
#include <cstring>

#include "core/mp_call.h"
#include "core/pdev.h"
#include "display_config/mp_alloc.h"
#include "display_config/private_escape.h"

namespace {

// The payload of a pass-through starts one word after the header, and the header's own length counts.
constexpr ULONG kPassThroughStart = 16;
constexpr ULONG kPassThroughHeader = 12;
constexpr ULONG kMostPassedIn = kEscFrameBytes - (kPassThroughStart - kPassThroughHeader);
constexpr ULONG kPassThroughRefused = 0xFFFFFFFF;

// A size beyond the frame is refused before anything is sent, so that neither copy leaves its work buffer.
void PassToMiniport(PDEV& pdev, const EscRequest& request, EscReply& reply) {
    if (request.cjIn() <= kPassThroughHeader || request.cjOut() == 0) return;
    reply[0] = kPassThroughRefused;
    if (request.cjIn() > kMostPassedIn || request.cjOut() > kEscFrameBytes) return;

    const ULONG cjIn = request.cjIn() - kPassThroughHeader;
    const ULONG cjOut = request.cjOut();
    const MpPtr<BYTE> pjIn{static_cast<BYTE*>(MpAlloc(cjIn, pdev.hDriver))};
    const MpPtr<BYTE> pjOut{static_cast<BYTE*>(MpAlloc(cjOut, pdev.hDriver))};
    if (!pjIn || !pjOut) return;
    std::memcpy(pjIn.get(), request.Bytes(kPassThroughStart), cjIn);
    if (MpCall<ioctl::PassThrough>(pdev.hDriver, {pjIn.get(), cjIn}, {pjOut.get(), cjOut})) {
        std::memcpy(reply.Bytes(0), pjOut.get(), cjOut);
    }
}

void CopyAdapterInfo(PDEV& pdev, const EscRequest&, EscReply& reply) {
    static_assert(sizeof(AdapterInfo) == kEscFrameBytes);
    std::memcpy(reply.Bytes(0), pdev.pInfo, sizeof(AdapterInfo));
}

constexpr EscCodeRow kMiniportCodes[] = {
    {0x80000001, PassToMiniport},
    {0x80000002, CopyAdapterInfo},
    {0x80000003, EscReplyNothing},
};

}  // namespace

std::span<const EscCodeRow> EscMiniportCodes() {
    return kMiniportCodes;
}
