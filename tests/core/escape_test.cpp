// The escape frame: what every code gets before any service runs, and the private request's frame.

#include "core/escape.h"

#include <vector>

#include "platform/ddi.h"
#include "sim/runtime/config_tool.h"
#include "tests/support/rig.h"

namespace {

ULONG QuerySupport(sim::Display& head, std::vector<BYTE> input) {
    return head.Escape(QUERYESCSUPPORT, input);
}

std::vector<BYTE> Dword(ULONG value) {
    std::vector<BYTE> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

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
    const ULONG openGl = rig.Pdev().identity.bOpenGL ? 1 : 0;

    EXPECT_EQ(QuerySupport(head, Dword(escape::kPrivateRequest)), escape::kPrivateRequestSupport);
    EXPECT_EQ(QuerySupport(head, Dword(escape::kOglSubmit)), openGl);
    EXPECT_EQ(QuerySupport(head, Dword(OPENGL_GETINFO)), openGl);
    EXPECT_EQ(QuerySupport(head, Dword(0x5A4C4D22)), 0u);
    EXPECT_EQ(QuerySupport(head, Dword(QUERYESCSUPPORT)), 0u);
    EXPECT_EQ(QuerySupport(head, {1, 2, 3}), 0u) << "an input too short to name a code";
    EXPECT_EQ(QuerySupport(head, {}), 0u);
}

TEST(PrivateRequests, CodeZeroNamesTheInterfaceWhateverTheHeaderSays) {
    Rig rig;
    rig.Enable(0);
    sim::ConfigTool tool{rig.Head(0)};

    const sim::ToolReply reply = tool.Request(0, {}, 8);
    EXPECT_EQ(reply.result, 1u);
    EXPECT_EQ(reply.words, (std::vector<ULONG>{8, 0x1A1A49F8}));
    EXPECT_EQ(tool.Request(0, {}, 4).result, 0u) << "no room for the answer";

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
    EXPECT_EQ(reply.words, std::vector<ULONG>(4));
}

}  // namespace
