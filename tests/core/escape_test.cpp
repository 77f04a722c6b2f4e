// The escape frame: what every code gets before any service runs, and the private request's frame.

#include "core/escape.h"

#include <vector>

#include "platform/ddi.h"
#include "sim/runtime/config_tool.h"
#include "tests/support/rig.h"

namespace {

// Passes no output buffer: the answer is the escape's return value, and 0 stands for unsupported
// as well as refused.
ULONG QuerySupport(sim::Display& head, std::vector<BYTE> input) {
    return head.Escape(QUERYESCSUPPORT, input);
}

std::vector<BYTE> Dword(ULONG value) {
    std::vector<BYTE> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// Puts the same question in both states, so the refusal can only come from the mode and not from
// the code asked about.
TEST(Escapes, AreRefusedWhileTheHeadIsNotInGraphicsMode) {
    Rig rig;
    rig.Enable(0);
    ASSERT_TRUE(rig.Head(0).AssertMode(false));
    EXPECT_EQ(QuerySupport(rig.Head(0), Dword(escape::kPrivateRequest)), 0u);
    ASSERT_TRUE(rig.Head(0).AssertMode(true));
    EXPECT_EQ(QuerySupport(rig.Head(0), Dword(escape::kPrivateRequest)), escape::kPrivateRequestSupport);
}

TEST(Escapes, QuerySupportAnswersByTheRowOfTheCode) {
    Rig rig;
    rig.Enable(0);
    sim::Display& head = rig.Head(0);
    // The OpenGL codes are answered by what the board's identity says, so the expectation follows
    // it and is not fixed at 1.
    const ULONG openGl = rig.Pdev().identity.bOpenGL ? 1 : 0;

    EXPECT_EQ(QuerySupport(head, Dword(escape::kPrivateRequest)), escape::kPrivateRequestSupport);
    EXPECT_EQ(QuerySupport(head, Dword(escape::kOglSubmit)), openGl);
    EXPECT_EQ(QuerySupport(head, Dword(OPENGL_GETINFO)), openGl);
    EXPECT_EQ(QuerySupport(head, Dword(0x5A4C4D22)), 0u);
    EXPECT_EQ(QuerySupport(head, Dword(QUERYESCSUPPORT)), 0u);
    EXPECT_EQ(QuerySupport(head, {1, 2, 3}), 0u) << "an input too short to name a code";
    EXPECT_EQ(QuerySupport(head, {}), 0u);
}

// Code 0 is answered ahead of the header's size fields. Its two words need 8 bytes, and a smaller
// buffer is refused outright, unlike other replies, which are cut to fit.
TEST(PrivateRequests, CodeZeroNamesTheInterfaceWhateverTheHeaderSays) {
    Rig rig;
    rig.Enable(0);
    sim::ConfigTool tool{rig.Head(0)};

    const sim::ToolReply reply = tool.Request(0, {}, 8);
    EXPECT_EQ(reply.result, 1u);
    EXPECT_EQ(reply.words, (std::vector<ULONG>{8, 0x1A1A49F8}));
    EXPECT_EQ(tool.Request(0, {}, 4).result, 0u) << "no room for the answer";

    // The third word asks for a reply of 0 bytes, yet both words must come back. Sending just 3
    // bytes of the same header fails, as they don't hold a whole code.
    const ULONG header[] = {0, 12, 0};
    EXPECT_EQ(tool.Send({reinterpret_cast<const BYTE*>(header), sizeof header}, 8).words[1], 0x1A1A49F8u);
    EXPECT_EQ(tool.Send({reinterpret_cast<const BYTE*>(header), 3}, 8).result, 0u);
}

TEST(PrivateRequests, AnUnknownGroupCopiesNothingBack) {
    Rig rig;
    rig.Enable(0);
    sim::ConfigTool tool{rig.Head(0)};
    const sim::ToolReply reply = tool.Request(0x30000000, {1, 2, 3}, 16);
    EXPECT_EQ(reply.result, 0u);
    // Sixteen bytes of output make four words. All stay zero, so neither the payload {1, 2, 3} nor
    // anything else from the frame leaks into the reply.
    EXPECT_EQ(reply.words, std::vector<ULONG>(4));
}

// Cuts or pads the words to exactly cjBytes. With 6 bytes, {code, 12, 8} becomes the code and half
// of the second word; bytes past the given words are zero.
std::vector<BYTE> Request(std::vector<ULONG> words, std::size_t cjBytes) {
    std::vector<BYTE> bytes(cjBytes);
    std::memcpy(bytes.data(), words.data(), std::min(cjBytes, words.size() * sizeof(ULONG)));
    return bytes;
}

// Code 0x10000006 answers two nonzero words, {1, 7} on head 0, and sends nothing to the miniport.
constexpr ULONG kTwoWords = 0x10000006;

TEST(PrivateRequests, StayInsideTheEscapesBuffersWhateverTheHeaderSays) {
    Rig rig;
    rig.Enable(0);
    sim::ConfigTool tool{rig.Head(0)};
    // The reply is as long as the smallest of what the code answers, what the header asks for and
    // what the buffer holds: 8, 4 and 8 give one word, {1, 0}. A cut reply still returns 1, even
    // with no room at all. The result is 0 only for the two-byte request, which lacks a whole
    // code; with 4 or 6 bytes the reply size is missing, so nothing is copied.
    const struct {
        const char* name;
        std::vector<BYTE> request;
        ULONG cjOut;
        ULONG result;
        std::vector<ULONG> words;
    } cases[] = {
        {"whole", Request({kTwoWords, 12, 8}, 12), 8, 1, {1, 7}},
        {"a reply cut to the header's size", Request({kTwoWords, 12, 4}, 12), 8, 1, {1, 0}},
        {"a reply cut to the buffer", Request({kTwoWords, 12, 2048}, 12), 4, 1, {1}},
        {"no room at all", Request({kTwoWords, 12, 2048}, 12), 0, 1, {}},
        {"a header that claims more input", Request({kTwoWords, 2048, 8}, 12), 8, 1, {1, 7}},
        {"a header of one word", Request({kTwoWords}, 4), 8, 1, {0, 0}},
        {"a header of two bytes", Request({kTwoWords}, 2), 8, 0, {0, 0}},
        {"a header of four bytes and a half", Request({kTwoWords, 12, 8}, 6), 8, 1, {0, 0}},
    };
    for (const auto& test : cases) {
        const sim::ToolReply reply = tool.Send(test.request, test.cjOut);
        EXPECT_EQ(reply.result, test.result) << test.name;
        EXPECT_EQ(reply.words, test.words) << test.name;
    }
}

TEST(PrivateRequests, CostTheFrameFourControlsAndLeaveNothingWhenItsBuffersFail) {
    Rig rig;
    rig.Enable(0);
    sim::ConfigTool tool{rig.Head(0)};
    // The baseline is taken after enabling, since the head holds plain blocks of its own.
    const int blocks = rig.miniport.Memory().Live().plain;
    rig.miniport.Log().clear();
    EXPECT_EQ(tool.Request(kTwoWords, {}, 8).words, (std::vector<ULONG>{1, 7}));
    // The code sends nothing to the miniport itself, so all four controls belong to the frame.
    EXPECT_EQ(rig.miniport.Log().size(), 4u);
    EXPECT_EQ(rig.miniport.Memory().Live().plain, blocks);

    // Fails the frame's first and then its second buffer. In the second round the first buffer has
    // already been granted, so the unchanged block count shows that it was given back.
    for (const int step : {1, 2}) {
        rig.failures.FailStep(step);
        const sim::ToolReply reply = tool.Request(kTwoWords, {}, 8);
        EXPECT_TRUE(rig.failures.Fired());
        rig.failures.FailStep(0);
        EXPECT_EQ(reply.result, 0u) << "buffer " << step;
        EXPECT_EQ(reply.words, std::vector<ULONG>(2)) << "buffer " << step;
        EXPECT_EQ(rig.miniport.Memory().Live().plain, blocks) << "buffer " << step;
    }
}

}  // namespace
