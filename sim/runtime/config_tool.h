// The stand-in for the configuration tools: a user-mode program that reaches the display configuration
// through the private escape alone. Words of a request count from its start, so the payload is word 3 on.
//
//     sim::ConfigTool tool{display};
//     const auto reply = tool.Request(kSetConfiguration, {kCloneItem, 1, 0});
//     EXPECT_EQ(reply.words[0], 1u);
#pragma once

#include <initializer_list>
#include <span>
#include <vector>

#include "core/escape.h"
#include "sim/engine/display.h"

namespace sim {

struct ToolReply {
    ULONG result;              // the escape's result
    std::vector<ULONG> words;  // the output buffer, of the size that was offered
};

class ConfigTool {
public:
    static constexpr ULONG kFrameBytes = 2048;

    explicit ConfigTool(Display& display) : display_{display} {}

    // The header's sizes say the request's own length and cjOut; the escape's buffers are of exactly
    // those sizes.
    ToolReply Request(ULONG code, std::span<const ULONG> payload, ULONG cjOut = kFrameBytes);
    ToolReply Request(ULONG code, std::initializer_list<ULONG> payload = {}, ULONG cjOut = kFrameBytes) {
        return Request(code, std::span{payload.begin(), payload.size()}, cjOut);
    }

    // A request given as whole bytes, header included, and an output buffer of cjBuffer bytes: for
    // requests that carry strings, and for hostile ones.
    ToolReply Send(std::span<const BYTE> request, ULONG cjBuffer);

private:
    Display& display_;
};

}  // namespace sim
