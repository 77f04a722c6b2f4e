// A rig for the configuration tools' private requests: both heads are up, and each request is sent as a
// tool sends it, through the escape alone.
#pragma once

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/miniport.h"
#include "sim/engine/event.h"
#include "sim/runtime/config_tool.h"
#include "tests/display_config/config_rig.h"

class EscapeRig : public ConfigRig {
public:
    EscapeRig() { EnableBoth(); }

    sim::ToolReply Ask(int head, ULONG code, std::initializer_list<ULONG> payload = {}) {
        return Ask(head, code, std::vector<ULONG>(payload));
    }

    sim::ToolReply Ask(int head, ULONG code, const std::vector<ULONG>& payload) {
        miniport.Log().clear();
        return sim::ConfigTool{Head(head)}.Request(code, payload);
    }

    sim::ToolReply SendBytes(int head, const std::vector<BYTE>& request, ULONG cjBuffer = 2048) {
        miniport.Log().clear();
        return sim::ConfigTool{Head(head)}.Send(request, cjBuffer);
    }

    // The I/O controls of the last request, less the frame's own two blocks.
    std::vector<DWORD> Sent() {
        std::vector<DWORD> codes;
        for (const sim::LoggedControl& entry : miniport.Log()) {
            if (entry.code != ioctl::AllocateMemory::kCode && entry.code != ioctl::ReleaseMemory::kCode) {
                codes.push_back(entry.code);
            }
        }
        return codes;
    }
};

// The first words of a reply, for comparing with a table.
inline std::vector<ULONG> Words(const sim::ToolReply& reply, std::size_t count) {
    return {reply.words.begin(), reply.words.begin() + std::min(count, reply.words.size())};
}

// One request of a table, with its reply's first words and the I/O controls that it sends.
struct RequestCase {
    const char* name;
    int head;
    ULONG code;
    std::vector<ULONG> payload;
    std::vector<ULONG> reply;
    std::vector<DWORD> sent;
};

inline void ExpectAnswer(EscapeRig& rig, const RequestCase& test) {
    SCOPED_TRACE(test.name);
    const sim::ToolReply reply = rig.Ask(test.head, test.code, test.payload);
    EXPECT_EQ(reply.result, 1u);
    EXPECT_EQ(Words(reply, test.reply.size()), test.reply);
    EXPECT_EQ(rig.Sent(), test.sent);
}

// A request built byte by byte, for those that carry strings: the header, then zeros up to `cjRequest`.
class RequestBytes {
public:
    RequestBytes(ULONG code, ULONG cjRequest, ULONG cjOut = 2048) : bytes_(cjRequest) {
        Word(0, code);
        Word(1, cjRequest);
        Word(2, cjOut);
    }

    RequestBytes& Word(ULONG i, ULONG value) {
        if ((i + 1) * sizeof value > bytes_.size()) throw std::out_of_range{"a word past the request"};
        std::memcpy(&bytes_[i * sizeof value], &value, sizeof value);
        return *this;
    }

    RequestBytes& Text(ULONG offset, std::string_view text) {
        std::copy(text.begin(), text.end(), bytes_.begin() + offset);
        return *this;
    }

    RequestBytes& Fill(ULONG offset, ULONG count, BYTE value) {
        std::fill_n(bytes_.begin() + offset, count, value);
        return *this;
    }

    const std::vector<BYTE>& Bytes() const { return bytes_; }

private:
    std::vector<BYTE> bytes_;
};
