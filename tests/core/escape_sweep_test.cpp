// Hostile escapes: every code that the driver serves, and every private request of every group, with
// random payloads and short or missing buffers of exact size. Each gets its refusal or a reply within
// its own buffers, and nothing is left behind. Q770_SEED picks other numbers, Q770_ROUNDS runs
// longer.

#include <cstring>
#include <vector>

#include "core/escape.h"
#include "display_config/private_escape.h"
#include "tests/core/head_checks.h"
#include "tests/support/random.h"
#include "tests/support/rig.h"

namespace {

using Bytes = std::vector<BYTE>;

constexpr BYTE kUntouched = 0xA5;

// Every private code of every group, and a neighbour of each that no group knows.
std::vector<ULONG> PrivateCodes() {
    std::vector<ULONG> codes{0, 0x30000000, 0xFFFF0000};
    for (const EscGroupRow& group : EscGroups()) {
        for (const EscCodeRow& row : group.pfnCodes())
            codes.insert(codes.end(), {row.dwCode, row.dwCode + 0x100});
    }
    return codes;
}

// Mostly short, at times exactly a bound, at times missing.
ULONG RandomSize(Random& random, ULONG bound) {
    switch (random.Between(0, 5)) {
        case 0: return 0;
        case 1: return bound;
        case 2: return bound ? bound - 1 : 1;
        case 3: return random.Between(0, 2 * kEscFrameBytes + 16);
        default: return random.Between(0, 64);
    }
}

ULONG RandomHeaderSize(Random& random, ULONG real) {
    return random.OneOf<ULONG>({real, 0, 12, 24, kEscFrameBytes, kEscFrameBytes + 4, 0xFFFFFFFF,
                                random.Next(), static_cast<ULONG>(random.Between(0, 64))});
}

Bytes RandomPrivateRequest(Random& random, ULONG code) {
    Bytes request(RandomSize(random, 24));
    random.Fill(request);
    const ULONG header[] = {code, RandomHeaderSize(random, request.size()), RandomHeaderSize(random, 64)};
    if (!request.empty()) std::memcpy(request.data(), header, std::min(request.size(), sizeof header));
    return request;
}

ULONG FirstWord(const Bytes& bytes) {
    ULONG word = 0;
    if (!bytes.empty()) std::memcpy(&word, bytes.data(), std::min(bytes.size(), sizeof word));
    return word;
}

// The private reply never reaches past the bytes that its header asks for, nor past the frame.
void ExpectWithinItsReply(const Bytes& request, const Bytes& out) {
    ULONG header[3] = {};
    if (!request.empty()) std::memcpy(header, request.data(), std::min(request.size(), sizeof header));
    const std::size_t reach =
        header[0] == 0 ? 8 : std::min<std::size_t>({header[2], kEscFrameBytes, out.size()});
    for (std::size_t i = reach; i < out.size(); ++i) {
        ASSERT_EQ(out[i], kUntouched) << "byte " << i << " of the reply to " << std::hex << header[0];
    }
}

class HostileEscapes : public testing::Test {
protected:
    HostileEscapes() {
        rig.Enable(0, {640, 480, 32});
        rig.Enable(1, {400, 300, 16});
    }

    ULONG Send(int head, ULONG code, const Bytes& in, Bytes& out) {
        std::ranges::fill(out, kUntouched);
        return rig.Head(head).Escape(code, in, out);
    }

    Rig rig;
};

TEST_F(HostileEscapes, GetTheirRefusalOrASoundReply) {
    Random random{90};
    const std::vector<ULONG> privateCodes = PrivateCodes();
    std::vector<std::pair<int, ULONG>> opened;
    int inputs = 0;
    const int rounds = RoundsOfRun(2);
    for (int round = 0; round < rounds; ++round) {
        for (int head = 0; head < 2; ++head) {
            for (const EscapeRow& row : EscapeRows()) {
                SCOPED_TRACE(testing::Message{} << "escape " << std::hex << row.iEsc << " on head " << head);
                Bytes in(RandomSize(random, row.cjLeastIn));
                random.Fill(in);
                Bytes out(RandomSize(random, row.cjLeastOut));
                const ULONG result = Send(head, row.iEsc, in, out);
                ++inputs;
                if (in.size() < row.cjLeastIn || out.size() < row.cjLeastOut) {
                    EXPECT_EQ(result, 0u) << in.size() << " bytes in, " << out.size() << " out";
                }
                if (row.iEsc == escape::kOglOpenClient && result != 0)
                    opened.push_back({head, FirstWord(out)});
            }
            for (const ULONG code : privateCodes) {
                SCOPED_TRACE(testing::Message{} << "request " << std::hex << code << " on head " << head);
                const Bytes request = RandomPrivateRequest(random, code);
                Bytes out(RandomSize(random, 8));
                const ULONG result = Send(head, escape::kPrivateRequest, request, out);
                ++inputs;
                if (request.size() < sizeof(ULONG)) {
                    EXPECT_EQ(result, 0u);
                }
                ExpectWithinItsReply(request, out);
            }
        }
    }

    RecordProperty("inputs", inputs);

    // A client that opened closes again, as the client driver does when its process ends; whatever the
    // requests switched on goes with the heads.
    for (const auto& [head, identifier] : opened) {
        Bytes in(sizeof identifier);
        std::memcpy(in.data(), &identifier, sizeof identifier);
        Bytes out;
        Send(head, escape::kOglCloseClient, in, out);
    }
    rig.Head(1).Disable();
    rig.Head(0).Disable();
    ExpectOnlyLastingMemory(rig);
}

TEST_F(HostileEscapes, CostNothingWhileTheHeadIsAway) {
    ASSERT_TRUE(rig.Head(0).AssertMode(false));
    rig.miniport.Log().clear();
    Bytes request(24);
    Bytes out(64);
    for (const ULONG code : PrivateCodes()) {
        const ULONG header[] = {code, 24, 64};
        std::memcpy(request.data(), header, sizeof header);
        EXPECT_EQ(Send(0, escape::kPrivateRequest, request, out), 0u) << std::hex << code;
        EXPECT_EQ(out, Bytes(64, kUntouched));
    }
    EXPECT_TRUE(rig.miniport.Log().empty());
}

}  // namespace
