// The OpenGL client's services, through the escapes of a client that runs beside the desktop.

#include "core/opengl_client.h"

#include <numeric>
#include <vector>

#include "core/opengl_client_table.h"
#include "core/user_memory.h"
#include "sim/engine/user_memory.h"
#include "sim/runtime/opengl_client.h"
#include "tests/support/random.h"
#include "tests/support/rig.h"

namespace {

using sim::ClientFill;
using sim::OpenGlClient;

constexpr ULONG kNoSlot = client_id::kNoSlot;

class ClientRig : public Rig {
public:
    explicit ClientRig(const RigConfig& config = {}) : Rig{config} { Enable(0, SmallMode(32)); }

    CommandStream* Stream() { return Shared().pOpenGLStream; }
    OpenGlClient Client() { return OpenGlClient{Head(0)}; }
};

TEST(OpenGlClient, ItsFillsAppearOnTheScreenInEveryChannelMode) {
    for (const ChannelMode mode : kAllChannelModes) {
        SCOPED_TRACE(testing::Message{} << "channel mode " << static_cast<ULONG>(mode));
        ClientRig rig{{.channel = mode}};
        const sim::LiveBlocks before = rig.miniport.Memory().Live();
        const sim::Picture desktop = rig.Monitor(0);

        OpenGlClient client = rig.Client();
        ASSERT_TRUE(client.Open());
        EXPECT_EQ(client.Identifier(), mode == ChannelMode::RegisterFile ? 0xC0000002 : 2u);
        const ClientFill fills[] = {{{10, 20, 50, 60}, 0x00FF8000}, {{40, 50, 100, 70}, 0x000080FF}};
        ASSERT_TRUE(client.Fill(sim::ClientTarget::Screen(rig.miniport, 0), fills));
        ASSERT_TRUE(client.Close());

        const sim::Picture shown = rig.Monitor(0);
        for (int y = 0; y < shown.height; ++y) {
            for (int x = 0; x < shown.width; ++x) {
                std::uint32_t expected = desktop.At(x, y);
                for (const ClientFill& fill : fills) {
                    if (x >= fill.rect.left && x < fill.rect.right && y >= fill.rect.top &&
                        y < fill.rect.bottom)
                        expected = fill.color;
                }
                ASSERT_EQ(shown.At(x, y), expected) << x << ", " << y;
            }
        }
        EXPECT_EQ(rig.Stream(), nullptr) << "the last close takes the stream";
        sim::LiveBlocks after = rig.miniport.Memory().Live();
        EXPECT_EQ(after.clientMappings, 1);
        after.clientMappings = before.clientMappings;
        EXPECT_EQ(after, before);
    }
}

TEST(OpenGlClient, SlotsComeAfterTheLastOneHandedOutAndTheTableGrows) {
    ClientRig rig;
    std::vector<OpenGlClient> clients(17, rig.Client());
    std::vector<ULONG> slots;
    for (OpenGlClient& client : clients) {
        ASSERT_TRUE(client.Open());
        slots.push_back(client.Identifier());
    }
    std::vector<ULONG> expected(14);
    std::iota(expected.begin(), expected.end(), 2);
    expected.insert(expected.end(), {1, 16, 17});
    EXPECT_EQ(slots, expected);
    EXPECT_EQ(Clients()->cCapacity, 32u);
    EXPECT_EQ(rig.Stream()->cOpens, 17u);

    for (OpenGlClient& client : clients) EXPECT_TRUE(client.Close());
    EXPECT_EQ(rig.Stream(), nullptr);
    EXPECT_EQ(Clients(), nullptr);
}

TEST(OpenGlClient, OnlyAnOpenSlotCloses) {
    ClientRig rig;
    OpenGlClient first = rig.Client(), second = rig.Client();
    ASSERT_TRUE(first.Open());
    ASSERT_TRUE(second.Open());

    ASSERT_TRUE(first.Close());
    EXPECT_FALSE(first.Close()) << "a second close would take the other client's reference";
    for (const ULONG identifier : {0xFFFFFFFFu, 0x00ABCDEFu, 31u, 16u}) {
        EXPECT_EQ(first.Escape(escape::kOglCloseClient, std::vector<ULONG>{identifier}), 0u) << identifier;
    }
    EXPECT_EQ(first.Escape(escape::kOglCloseClient, std::vector<ULONG>{kNoSlot}), 0u);
    EXPECT_EQ(rig.Stream()->cOpens, 1u);
    ASSERT_TRUE(second.Close());
}

TEST(OpenGlClient, TheOpenThatMakesTheStreamChecksItsShape) {
    const struct {
        std::vector<ULONG> request;
        bool opens;
        ULONG chunkBytes, chunks;
    } cases[] = {
        {{}, true, 0x20000, 16},
        {{0x1000}, true, 0x20000, 16},
        {{0x2000, 3}, true, 0x2000, 3},
        {{0x2000, 3, 7}, true, 0x2000, 3},
        {{0x2000, 0}, false, 0, 0},
        {{4, 4}, false, 0, 0},
        {{0x2000, 0x10000000}, false, 0, 0},
        {{0xFFFFF001, 2}, false, 0, 0},
    };
    for (const auto& [request, opens, chunkBytes, chunks] : cases) {
        SCOPED_TRACE(testing::Message{} << request.size() << " words, "
                                        << (request.empty() ? 0 : request[0]));
        ClientRig rig;
        OpenGlClient client = rig.Client();
        ULONG reply[1] = {};
        EXPECT_EQ(client.Escape(escape::kOglOpenClient, request, reply), opens ? 1u : 0u);
        if (!opens) {
            EXPECT_EQ(reply[0], client_id::kUndecided);
            EXPECT_EQ(rig.Stream(), nullptr);
            continue;
        }
        ASSERT_NE(rig.Stream(), nullptr);
        EXPECT_EQ(std::pair(rig.Stream()->cjChunk, rig.Stream()->cChunks), std::pair(chunkBytes, chunks));

        // Another client's wishes do not change the stream that is there.
        OpenGlClient other = rig.Client();
        EXPECT_TRUE(other.Open(std::pair{0x1000u, 0u}));
        EXPECT_EQ(rig.Stream()->cjChunk, chunkBytes);
        EXPECT_EQ(Clients()->cRow, chunks);
        EXPECT_EQ(client.Escape(escape::kOglCloseClient, reply), 1u);
        EXPECT_TRUE(other.Close());
    }
}

TEST(OpenGlClient, EveryFailedStepOfAnOpenLeavesNothingBehindItsClose) {
    ForEachFailingStep([](int step) {
        ClientRig rig;
        const sim::LiveBlocks before = rig.miniport.Memory().Live();
        OpenGlClient client = rig.Client();
        rig.failures.FailStep(step);
        ULONG reply[1] = {};
        const ULONG result = client.Escape(escape::kOglOpenClient, {}, reply);
        const bool fired = rig.failures.Fired();
        rig.failures.FailStep(0);

        if (result == 1) {
            EXPECT_TRUE(reply[0] == 2 || reply[0] == kNoSlot) << reply[0];
            EXPECT_EQ(client.Escape(escape::kOglCloseClient, reply), 1u);
            EXPECT_EQ(client.Escape(escape::kOglCloseClient, reply), 0u) << "closed once only";
        } else {
            EXPECT_EQ(reply[0], client_id::kUndecided);
        }
        EXPECT_EQ(rig.Stream(), nullptr);
        EXPECT_EQ(Clients(), nullptr);
        EXPECT_EQ(rig.miniport.Memory().Live(), before);
        return fired;
    });
}

TEST(OpenGlClient, AChunkEndsWithItsTrailerAndIsMappedOnceForEachClient) {
    ClientRig rig;
    OpenGlClient client = rig.Client();
    ASSERT_TRUE(client.Open(std::pair{0x1000u, 2u}));

    const std::optional first = client.AcquireChunk();
    ASSERT_TRUE(first);
    const StreamChunk* chunk = rig.Stream()->pHead;
    while (chunk->ulBusAddress != first->id) chunk = chunk->pNext;
    EXPECT_EQ(first->usableDwords, 0x1000 / 4 - 2);
    EXPECT_TRUE(IsUserRange(first->words, 0x1000));
    EXPECT_EQ(first->start, reinterpret_cast<ULONG>(chunk->pulStart));
    EXPECT_EQ(first->words[first->usableDwords], first->id);
    first->words[0] = 0x5A5A5A5A;
    EXPECT_EQ(chunk->pulStart[0], 0x5A5A5A5Au) << "the mapping is a view of the chunk";

    const std::optional second = client.AcquireChunk();
    ASSERT_TRUE(second);
    EXPECT_NE(second->id, first->id);
    EXPECT_FALSE(client.AcquireChunk()) << "both chunks are held";
    EXPECT_TRUE(client.ReleaseChunk(*first));
    EXPECT_TRUE(client.ReleaseChunk(*second));
    const int mappings = rig.miniport.Memory().Live().clientMappings;
    EXPECT_EQ(mappings, 2);

    for (int round = 0; round < 3; ++round) {
        const std::optional again = client.AcquireChunk();
        ASSERT_TRUE(again);
        EXPECT_EQ(again->words, again->id == first->id ? first->words : second->words);
        client.ReleaseChunk(*again);
    }
    EXPECT_EQ(rig.miniport.Memory().Live().clientMappings, mappings);

    // A client without a slot of its own, or with another's, has no row: it is mapped anew each time.
    for (const ULONG identifier : {0u, 0x00ABCDEFu, 5u, kNoSlot}) {
        ULONG reply[3] = {};
        ASSERT_EQ(client.Escape(escape::kOglAcquireChunk, std::vector<ULONG>{identifier}, reply), 1u);
        client.Escape(escape::kOglReleaseChunk, std::vector<ULONG>{reply[0], 0});
    }
    EXPECT_EQ(rig.miniport.Memory().Live().clientMappings, mappings + 4);
    EXPECT_FALSE(client.Escape(escape::kOglReleaseChunk, std::vector<ULONG>{first->id + 4, 0}));
    EXPECT_TRUE(client.Close());
}

}  // namespace
