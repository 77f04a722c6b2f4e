/*
 * Packs a request into ULONG words and passes it through the display's private escape. Request
 * builds the header and leaves the call to Send, which returns the output as words.
 */
#include "sim/runtime/config_tool.h"

#include <cstring>

namespace sim {

ToolReply ConfigTool::Request(ULONG code, std::span<const ULONG> payload, ULONG cjOut) {
    std::vector<ULONG> words{code, 0, cjOut};
    words.insert(words.end(), payload.begin(), payload.end());
    // Counts the header too, so it waits for the payload: three payload words give 24 bytes.
    words[1] = words.size() * sizeof(ULONG);
    const std::span bytes = std::as_bytes(std::span{words});
    return Send({reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()}, cjOut);
}

ToolReply ConfigTool::Send(std::span<const BYTE> request, ULONG cjBuffer) {
    std::vector<BYTE> out(cjBuffer);
    ToolReply reply{display_.Escape(escape::kPrivateRequest, request, out),
                    std::vector<ULONG>(cjBuffer / sizeof(ULONG))};
    // Only whole words are copied: of 10 bytes, the reply holds two words.
    if (!reply.words.empty()) std::memcpy(reply.words.data(), out.data(), reply.words.size() * sizeof(ULONG));
    return reply;
}

}  // namespace sim
