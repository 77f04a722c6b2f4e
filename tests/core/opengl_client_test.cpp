// The OpenGL client's services, through the escapes of a client that runs beside the desktop.

#include "core/opengl_client.h"

#include <numeric>
#include <vector>

#include "core/opengl_client_table.h"
#include "core/user_memory.h"
#include "display_config/board.h"
#include "display_config/display_config.h"
#include "platform/mirror_record.h"
#include "sim/engine/user_memory.h"
#include "sim/runtime/opengl_client.h"
#include "tests/support/random.h"
#include "tests/support/rig.h"

namespace {

using sim::ClientFill;
using sim::OpenGlClient;

// Answered by an open that got the stream but no place in the client table. Such an open still
// counts, and is closed by sending this same value back.
constexpr ULONG kNoSlot = client_id::kNoSlot;

// A rig whose head 0 is already enabled in a 32-bit mode, which the clients need before they can
// open or draw.
class ClientRig : public Rig {
public:
    explicit ClientRig(const RigConfig& config = {}) : Rig{config} { Enable(0, SmallMode(32)); }

    // Read from the shared data at each call, because the pointer is null before the first open
    // and again after the last close.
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
        // Slot 2 is the first one given out. In register file mode the same slot comes back with
        // the top two bits set as well.
        EXPECT_EQ(client.Identifier(), mode == ChannelMode::RegisterFile ? 0xC0000002 : 2u);
        const ClientFill fills[] = {{{10, 20, 50, 60}, 0x00FF8000}, {{40, 50, 100, 70}, 0x000080FF}};
        ASSERT_TRUE(client.Fill(sim::ClientTarget::Screen(rig.miniport, 0), fills));
        ASSERT_TRUE(client.Close());

        const sim::Picture shown = rig.Monitor(0);
        for (int y = 0; y < shown.height; ++y) {
            for (int x = 0; x < shown.width; ++x) {
                std::uint32_t expected = desktop.At(x, y);
                for (const ClientFill& fill : fills) {
                    // Right and bottom edges are exclusive. Where the two fills overlap, x 40 to
                    // 49 and y 50 to 59, the loop keeps the later colour, as the screen must.
                    if (x >= fill.rect.left && x < fill.rect.right && y >= fill.rect.top &&
                        y < fill.rect.bottom)
                        expected = fill.color;
                }
                ASSERT_EQ(shown.At(x, y), expected) << x << ", " << y;
            }
        }
        EXPECT_EQ(rig.Stream(), nullptr) << "the last close takes the stream";
        sim::LiveBlocks after = rig.miniport.Memory().Live();
        // The one chunk that the fill used stays mapped into the client after the close, so the
        // mapping count is checked by itself and then taken out of the comparison.
        EXPECT_EQ(after.clientMappings, 1);
        after.clientMappings = before.clientMappings;
        EXPECT_EQ(after, before);
    }
}

TEST(OpenGlClient, SlotsComeAfterTheLastOneHandedOutAndTheTableGrows) {
    ClientRig rig;
    // Copies of a client that is not open yet, so each copy makes its own open and gets its own
    // slot.
    std::vector<OpenGlClient> clients(17, rig.Client());
    std::vector<ULONG> slots;
    for (OpenGlClient& client : clients) {
        ASSERT_TRUE(client.Open());
        slots.push_back(client.Identifier());
    }
    // The search starts at slot 2 and runs to 15, which is 14 slots, then wraps to 1, as slot 0 is
    // not handed out. That fills a table of 16, so the 16th client makes it grow to 32 and gets
    // 16, and the next gets 17.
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

// A table that is full and cannot grow keeps what it has, and the client is opened without a slot.
TEST(OpenGlClient, AFullTableThatCannotGrowStillOpensTheClient) {
    ClientRig rig;
    // Fifteen clients take slots 1 to 15, which is every slot a table of 16 gives out, so the next
    // open has to grow it.
    std::vector<OpenGlClient> clients(15, rig.Client());
    for (OpenGlClient& client : clients) ASSERT_TRUE(client.Open());
    // Growing has at least three steps that can fail. Fired proves that each number really hit one
    // of them, so a change in the number of steps shows up here.
    for (const int step : {1, 2, 3}) {
        OpenGlClient late = rig.Client();
        rig.failures.FailStep(step);
        EXPECT_TRUE(late.Open()) << step;
        EXPECT_TRUE(rig.failures.Fired()) << step;
        rig.failures.FailStep(0);
        EXPECT_EQ(late.Identifier(), kNoSlot) << step;
        EXPECT_EQ(Clients()->cCapacity, 16u) << step;
        // An open without a slot is still owed a close, and this one is accepted because such an
        // open is outstanding.
        EXPECT_TRUE(late.Close()) << step;
    }
    for (OpenGlClient& client : clients) EXPECT_TRUE(client.Close());
    EXPECT_EQ(rig.Stream(), nullptr);
}

TEST(OpenGlClient, OnlyAnOpenSlotCloses) {
    ClientRig rig;
    OpenGlClient first = rig.Client(), second = rig.Client();
    ASSERT_TRUE(first.Open());
    ASSERT_TRUE(second.Open());

    ASSERT_TRUE(first.Close());
    EXPECT_FALSE(first.Close()) << "a second close would take the other client's reference";
    // The table holds 16 entries at this point, so 16 is the first index past its end, and the
    // others lie further out.
    for (const ULONG identifier : {0xFFFFFFFFu, 0x00ABCDEFu, 31u, 16u}) {
        EXPECT_EQ(first.Escape(escape::kOglCloseClient, std::vector<ULONG>{identifier}), 0u) << identifier;
    }
    // Both clients got slots, so there is no slotless open for this value to close.
    EXPECT_EQ(first.Escape(escape::kOglCloseClient, std::vector<ULONG>{kNoSlot}), 0u);
    // One reference is left after six refused closes: had any of them been counted, the second
    // client's stream would be gone.
    EXPECT_EQ(rig.Stream()->cOpens, 1u);
    ASSERT_TRUE(second.Close());
}

TEST(OpenGlClient, TheOpenThatMakesTheStreamChecksItsShape) {
    // A shape is taken from two words or more; with fewer the defaults apply, and a third word is
    // ignored. Zero chunks are refused, and so are chunks of 4 bytes, which cannot hold the
    // two-dword trailer. The last two cases overflow 32 bits: 0x2000 * 0x10000000 is 2^41, whose
    // low 32 bits are zero, and 0xFFFFF001 * 2 would wrap to 0xFFFFE002.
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
            // The reply is written even when the open is refused, so a client can tell this from a
            // slot.
            EXPECT_EQ(reply[0], client_id::kUndecided);
            EXPECT_EQ(rig.Stream(), nullptr);
            continue;
        }
        ASSERT_NE(rig.Stream(), nullptr);
        EXPECT_EQ(std::pair(rig.Stream()->cjChunk, rig.Stream()->cChunks), std::pair(chunkBytes, chunks));

        // Another client's wishes do not change the stream that is there.
        OpenGlClient other = rig.Client();
        // Zero chunks would be refused if this open had to make the stream. As the stream exists,
        // the wish is not looked at and the open succeeds.
        EXPECT_TRUE(other.Open(std::pair{0x1000u, 0u}));
        EXPECT_EQ(rig.Stream()->cjChunk, chunkBytes);
        // A client's row in the table has one place for each chunk, so its width follows the
        // stream and not what this client asked for.
        EXPECT_EQ(Clients()->cRow, chunks);
        EXPECT_EQ(client.Escape(escape::kOglCloseClient, reply), 1u);
        EXPECT_TRUE(other.Close());
    }
}

TEST(OpenGlClient, EveryFailedStepOfAnOpenLeavesNothingBehindItsClose) {
    // Kept outside the lambda because it gathers over all the steps: at least one of them must
    // lead to an open without a slot.
    bool answeredWithoutSlot = false;
    ForEachFailingStep([&](int step) {
        ClientRig rig;
        const sim::LiveBlocks before = rig.miniport.Memory().Live();
        OpenGlClient client = rig.Client();
        rig.failures.FailStep(step);
        ULONG reply[1] = {};
        const ULONG result = client.Escape(escape::kOglOpenClient, {}, reply);
        const bool fired = rig.failures.Fired();
        rig.failures.FailStep(0);

        if (result == 1) {
            // A failed step may cost just the slot and not the open, so both answers are valid,
            // and either one must work as the identifier for the close.
            EXPECT_TRUE(reply[0] == 2 || reply[0] == kNoSlot) << reply[0];
            answeredWithoutSlot |= reply[0] == kNoSlot;
            EXPECT_EQ(client.Escape(escape::kOglCloseClient, reply), 1u);
            EXPECT_EQ(client.Escape(escape::kOglCloseClient, reply), 0u) << "closed once only";
        } else {
            EXPECT_EQ(reply[0], client_id::kUndecided);
        }
        EXPECT_EQ(rig.Stream(), nullptr);
        EXPECT_EQ(Clients(), nullptr);
        // The whole count is compared, client mappings too, since an open without an acquire maps
        // nothing.
        EXPECT_EQ(rig.miniport.Memory().Live(), before);
        return fired;
    });
    EXPECT_TRUE(answeredWithoutSlot) << "a table that cannot be had still opens the stream";
}

TEST(OpenGlClient, AChunkEndsWithItsTrailerAndIsMappedOnceForEachClient) {
    ClientRig rig;
    OpenGlClient client = rig.Client();
    ASSERT_TRUE(client.Open(std::pair{0x1000u, 2u}));

    const std::optional first = client.AcquireChunk();
    ASSERT_TRUE(first);
    // A chunk is known to the client by its bus address, so the driver's record of it is found by
    // walking the list for that address.
    const StreamChunk* chunk = rig.Stream()->pHead;
    while (chunk->ulBusAddress != first->id) chunk = chunk->pNext;
    // 0x1000 bytes are 1024 dwords, and the trailer takes the last two, which leaves 1022. The
    // trailer's first dword, at index 1022, holds the chunk's own id.
    EXPECT_EQ(first->usableDwords, 0x1000 / 4 - 2);
    EXPECT_TRUE(IsUserRange(first->words, 0x1000));
    // The start is the driver's address of the chunk, while words is the client's mapping of the
    // same memory. Submissions name the former, and the client writes through the latter.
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
        // Which of the two free chunks comes back is left open; what counts is that each keeps the
        // address it was first mapped at.
        EXPECT_EQ(again->words, again->id == first->id ? first->words : second->words);
        client.ReleaseChunk(*again);
    }
    EXPECT_EQ(rig.miniport.Memory().Live().clientMappings, mappings);

    // A client without a slot of its own, or with another's, has no row: it is mapped anew each time.
    for (const ULONG identifier : {0u, 0x00ABCDEFu, 5u, kNoSlot}) {
        ULONG reply[3] = {};
        // The first reply word is the chunk's id, and it is handed straight back so that the next
        // identifier finds a free chunk.
        ASSERT_EQ(client.Escape(escape::kOglAcquireChunk, std::vector<ULONG>{identifier}, reply), 1u);
        client.Escape(escape::kOglReleaseChunk, std::vector<ULONG>{reply[0], 0});
    }
    // Four identifiers without a row give four new mappings. Identifier 5 is inside the table, but
    // no client has opened that slot.
    EXPECT_EQ(rig.miniport.Memory().Live().clientMappings, mappings + 4);
    // An address inside a chunk does not name it; the id must match exactly.
    EXPECT_FALSE(client.Escape(escape::kOglReleaseChunk, std::vector<ULONG>{first->id + 4, 0}));
    EXPECT_TRUE(client.Close());
}

}  // namespace

namespace {

using Dwords = std::vector<ULONG>;

// A client that has already drawn once, so the chip holds its state buffer, and that keeps one
// chunk for the test to build entries in. The checks here are EXPECT because ASSERT returns from
// its function and cannot be used in a constructor.
struct SubmitRig : ClientRig {
    SubmitRig() {
        client.Open();
        const ClientFill fill{{0, 0, 8, 8}, 0x0000FF};
        EXPECT_TRUE(client.Fill(sim::ClientTarget::Screen(miniport, 0), {&fill, 1}));
        chunk = *client.AcquireChunk();
    }

    // What a submission writes into the channel, which the chip is not given.
    Dwords CallsOf(std::span<const SubmitEntry> entries, ULONG expectedResult = 1) {
        // Kick is swapped for one that does nothing, so the submission's words stay where they
        // were written, and they are exactly those between the old and the new write pointer. Kick
        // is put back afterwards, but the words remain unsent.
        DmaChannel& channel = Channel();
        const auto kick = channel.ops.Kick;
        channel.ops.Kick = [](DmaChannel&) {};
        const ULONG* start = channel.pulWrite;
        EXPECT_EQ(client.Submit(entries), expectedResult == 1);
        Dwords words(start, static_cast<const ULONG*>(channel.pulWrite));
        channel.ops.Kick = kick;
        return words;
    }

    // Words that CallsOf left in the channel were not given to the chip, so the channel is started
    // afresh with its own methods before the release and the close.
    ~SubmitRig() {
        Channel().ops.RestartBuffer(Channel());
        InstallDmaChannelMethods(Channel());
        client.ReleaseChunk(chunk);
        client.Close();
    }

    // The offset is in bytes and the length in dwords: Entry(16, 4) covers bytes 16 to 31. An
    // offset of 0u - 4 wraps to an address just below the chunk, which the refusal test uses.
    SubmitEntry Entry(ULONG offset, ULONG dwords, FLONG flags) const {
        return {chunk.id, chunk.start + offset, dwords, flags};
    }

    OpenGlClient client = Client();
    sim::ClientChunk chunk{};
};

TEST(OpenGlSubmit, EachKindGoesUnderItsTagAndTheStateThatTheChipHoldsIsPassedOver) {
    SubmitRig rig;
    const ULONG bus = rig.chunk.id;
    const ULONG end = rig.Stream()->flEndAttributes;
    // The top byte of the flags is the kind. A call is three dwords: a header, the start address
    // with the tag in its low bits, and the end address with the stream's end bits. The second
    // entry runs from 16 to 16 + 4 * 4 = 32 and gets tag 1. The entry at 0 repeats the current
    // state and the one at 80 is of a kind that is not sent, so eight entries make six calls.
    const SubmitEntry entries[] = {
        rig.Entry(0, 4, 0x1000001),  // the fill's state buffer, which the chip holds
        rig.Entry(16, 4, 0x2000000),   rig.Entry(32, 4, 0x3000000), rig.Entry(48, 4, 0x4000000),
        rig.Entry(64, 4, 0x5000000),   rig.Entry(80, 4, 0x7000000), rig.Entry(96, 4, 0x9000000),
        rig.Entry(112, 4, 0x81000005),
    };
    constexpr ULONG kList = 0x15159190, kVertexList = 0x1515B5B4;
    EXPECT_EQ(rig.CallsOf(entries),
              (Dwords{kList, bus + 16 + 1, (bus + 32) | end, kList, bus + 32 + 2, (bus + 48) | end, kList,
                      bus + 48 + 3, (bus + 64) | end, kVertexList, bus + 64, (bus + 80) | end, kVertexList,
                      bus + 96 + 1, (bus + 112) | end, kList, bus + 112, (bus + 128) | end}));
    // The top bit of 0x81000005 forces the load but is not remembered, so the plain 0x01000005
    // counts as the same state afterwards.
    EXPECT_EQ(LastStateBuffer(), 0x01000005u);

    // A state buffer with any of the bits 0x86800000 is always loaded, and so are the kinds that have them.
    const SubmitEntry again[] = {rig.Entry(0, 4, 0x01000005)};
    EXPECT_EQ(rig.CallsOf(again), Dwords{});
    // 0x01800005 differs from the remembered state by the bit 0x00800000, which is in the mask.
    const SubmitEntry marked[] = {rig.Entry(0, 4, 0x01800005)};
    EXPECT_EQ(rig.CallsOf(marked).size(), 3u);
    // 0x06000005 & 0x86800000 is 0x06000000, so the kind by itself is enough to have it loaded.
    const SubmitEntry sixth[] = {rig.Entry(0, 4, 0x06000005)};
    EXPECT_EQ(rig.CallsOf(sixth).size(), 3u);
}

// What a submission holds at each kick: the engine lock and the mirror's drawing mark.
struct KickProbe {
    const AdapterShared* pShared;
    const MirrorRecord* pMirror;
    // The channel's real Kick, which NoteHolding passes each call on to, so that the chip still
    // gets the words.
    void (*pfnKick)(DmaChannel&);
    std::vector<std::pair<ULONG, BOOL>> held;
};
// Global because Kick is a plain function pointer and gets nothing but the channel.
KickProbe g_probe;

void NoteHolding(DmaChannel& channel) {
    // Noted before the real kick runs, so the pair shows what was held when the chip was about to
    // be given the words.
    g_probe.held.emplace_back(g_probe.pShared->ulEngineLock, g_probe.pMirror->bDrawing);
    g_probe.pfnKick(channel);
}

// While a video port runs the engine is held, and a mirrored view is marked as drawn into; a refresh that
// waits for this head runs once the calls are sent.
TEST(OpenGlSubmit, HoldsTheEngineAndMarksTheMirrorWhileItSends) {
    SubmitRig rig;
    MirrorRecord mirror{};
    mirror.bActive = TRUE;
    mirror.ppdev = &rig.Pdev();
    rig.Pdev().pBoard->pMirror = &mirror;
    rig.Shared().bEngineLockInForce = TRUE;
    // The real Kick must be saved before it is replaced; in the other order NoteHolding would call
    // itself without end.
    g_probe = {&rig.Shared(), &mirror, rig.Channel().ops.Kick, {}};
    rig.Channel().ops.Kick = NoteHolding;

    // A state buffer of one no-op packet, new each time, so that it is sent.
    std::fill_n(rig.chunk.words, kPacketDwords, 0);
    rig.chunk.words[0] = kNoOpHeader;

    const ULONG ownHead = rig.Pdev().pConfig->iHead;
    for (const ULONG head : {ownHead, OtherHeadIndex(ownHead)}) {
        mirror.iHead = head;
        mirror.bRefreshPending = TRUE;
        mirror.bDrawn = FALSE;
        // Adding the head to the flags makes the state differ between the two rounds, so the
        // second is not passed over as already loaded.
        const SubmitEntry entries[] = {rig.Entry(0, kPacketDwords, 0x1000100 + head)};
        EXPECT_TRUE(rig.client.Submit(entries));
        EXPECT_TRUE(mirror.bDrawn) << head;
        EXPECT_FALSE(mirror.bDrawing) << head;
        // The refresh runs, and its mark is cleared, only in the round where the mirror follows
        // the submitting head; for the other head it stays pending.
        EXPECT_EQ(mirror.bRefreshPending, head != ownHead) << head;
        EXPECT_EQ(rig.Shared().ulEngineLock + rig.Shared().ulMirrorLock, 0u) << head;
    }
    // Without this the loop below would pass with no kick seen at all.
    ASSERT_FALSE(g_probe.held.empty());
    for (const auto& [engineLock, mirrorDrawing] : g_probe.held) {
        EXPECT_NE(engineLock, 0u);
        EXPECT_TRUE(mirrorDrawing);
    }
    rig.Shared().bEngineLockInForce = FALSE;
    // The mirror is a local declared after the rig, so it is gone before the rig's destructor
    // closes the client, and the board must not point to it by then.
    rig.Pdev().pBoard->pMirror = nullptr;
}

// The vertex engine is told who feeds it: the client's stream once it is made, and every submission that
// loads the client's state while Direct3D has a stream of its own.
TEST(OpenGlSubmit, TellsTheVertexEngineWhoFeedsIt) {
    for (const ChannelMode mode : kAllChannelModes) {
        SCOPED_TRACE(testing::Message{} << "channel mode " << static_cast<ULONG>(mode));
        ClientRig rig{{.channel = mode}};
        const bool busMaster = mode != ChannelMode::RegisterFile;
        const sim::ChipTrace* trace = &rig.chip.StartTrace();
        // Returns the values written to the vertex engine's mode register since the last call.
        // They are copied out before a new trace is started, so each check sees just the writes of
        // its own step.
        const auto modesWritten = [&] {
            Dwords values;
            for (const sim::RegisterWrite& write : trace->direct) {
                if (write.reg == Reg::VertexEngineMode) values.push_back(write.value);
            }
            trace = &rig.chip.StartTrace();
            return values;
        };
        OpenGlClient client = rig.Client();
        ASSERT_TRUE(client.Open());
        EXPECT_EQ(modesWritten(), Dwords{busMaster ? 11u : 0u});

        const ClientFill fill{{0, 0, 8, 8}, 0x0000FF};
        const sim::ClientTarget screen = sim::ClientTarget::Screen(rig.miniport, 0);
        ASSERT_TRUE(client.Fill(screen, {&fill, 1}));
        // With no Direct3D stream there is nobody to take the engine back from, so the value
        // written at the open still holds.
        EXPECT_EQ(modesWritten(), Dwords{}) << "no Direct3D stream";

        CommandStream* const direct3D =
            CreateCommandStream(rig.Channel(), kPageSize, 1, 0, rig.Pdev().hDriver);
        ASSERT_NE(direct3D, nullptr);
        // From here on the driver sees two possible feeders, and a submission that loads state
        // must name its own.
        rig.Shared().pDirect3DStream = direct3D;
        ASSERT_TRUE(client.Fill(screen, {&fill, 1}));
        EXPECT_EQ(modesWritten(), Dwords{busMaster ? 3u : 0u});

        // The same state buffer again, while the engine is still the client's, is passed over.
        const std::optional chunk = client.AcquireChunk();
        ASSERT_TRUE(chunk);
        // The flags are those of the state buffer that the chip already holds, so the entry is not
        // loaded and no mode is written.
        const SubmitEntry again[] = {{chunk->id, chunk->start, 4, LastStateBuffer()}};
        EXPECT_TRUE(client.Submit(again));
        EXPECT_EQ(modesWritten(), Dwords{});
        client.ReleaseChunk(*chunk);

        // The shared pointer is cleared first, so that the close does not find a stream that has
        // been destroyed.
        rig.Shared().pDirect3DStream = nullptr;
        DestroyCommandStream(direct3D, rig.Pdev().hDriver);
        EXPECT_TRUE(client.Close());
    }
}

TEST(OpenGlSubmit, AnEntryOutsideTheStreamsChunksRefusesTheWholeList) {
    SubmitRig rig;
    const ULONG usable = rig.chunk.usableDwords;
    // In order: an id that is no chunk's, a zero id, a start 4 bytes before the chunk, a start
    // that is not on a dword, and a length past the end: 12 bytes are 3 dwords, and 3 + usable is
    // one more than the chunk's usable + 2. Then 0x40000000 dwords, whose byte count wraps to 0 in
    // 32 bits. The last list has a good entry first, which must not be sent either.
    const std::vector<std::vector<SubmitEntry>> cases = {
        {{rig.chunk.id + 0x1000, rig.chunk.start, 4, 0x1000002}},
        {{0, rig.chunk.start, 4, 0x1000002}},
        {rig.Entry(0u - 4, 4, 0x1000002)},
        {rig.Entry(2, 4, 0x1000002)},
        {rig.Entry(12, usable, 0x1000002)},
        {rig.Entry(0, 0x40000000, 0x1000002)},
        {rig.Entry(0, 4, 0x2000000), rig.Entry(0, usable + 3, 0x4000000)},
    };
    for (const std::vector<SubmitEntry>& entries : cases) {
        EXPECT_EQ(rig.CallsOf(entries, 0), Dwords{})
            << entries.size() << " entries, " << entries.back().cDwords;
    }
    // The whole chunk may go, trailer and all, and a passed-over kind is not looked at.
    const SubmitEntry whole[] = {rig.Entry(0, usable + 2, 0x2000000), {0x1234, 8, 0xFFFFFFFF, 0x7000000}};
    // One call for the whole chunk and nothing for the second entry, although its chunk, start and
    // length are all nonsense.
    EXPECT_EQ(rig.CallsOf(whole).size(), 3u);
}

TEST(OpenGlSubmit, AListWithoutItsEndStopsAfterTheLastWholeEntry) {
    SubmitRig rig;
    DmaChannel& channel = rig.Channel();
    const auto kick = channel.ops.Kick;
    channel.ops.Kick = [](DmaChannel&) {};
    const SubmitEntry entry = rig.Entry(0, 4, 0x2000000);
    // Sent as a raw escape to have control over where the list stops: one whole entry of four
    // words, then two words of another.
    std::vector<ULONG> request{entry.ulChunk, entry.ulStart, entry.cDwords,
                               entry.flFlags, 0x12345678,    0x9ABC};
    const ULONG* start = channel.pulWrite;
    EXPECT_EQ(rig.client.Escape(escape::kOglSubmit, request), 1u);
    // One call's worth of words, so the cut-off entry added nothing, and yet the request as a
    // whole succeeds.
    EXPECT_EQ(channel.pulWrite - start, 3);
    channel.ops.Kick = kick;
}

}  // namespace

namespace {

TEST(OpenGlClient, RegisterListsGoInWholePairsThroughTheProgramWindows) {
    for (const ChipType chip : {ChipType::Type15, ChipType::Type17}) {
        SCOPED_TRACE(testing::Message{} << "chip type " << static_cast<ULONG>(chip));
        ClientRig rig{{.chip = chip}};
        OpenGlClient client = rig.Client();
        ASSERT_TRUE(client.Open());
        // A window takes 16 pairs, so the 17th shows the wrap to its start. The list also has one
        // odd dword at its end, half a pair, which must not be written: 17 * 8 + 4 = 140 bytes are
        // 35 words.
        constexpr ULONG kPairs = 17;
        sim::UserMemory list{kPairs * 8 + 4};
        auto* const words = list.As<ULONG>();
        for (ULONG i = 0; i < 2 * kPairs + 1; ++i) words[i] = 0x100 + i;
        const auto start = reinterpret_cast<ULONG>(words);

        const sim::ChipTrace& trace = rig.chip.StartTrace();
        ASSERT_EQ(client.Escape(escape::kOglLoadRegisterLists, Dwords{start, start + kPairs * 8 + 4}), 1u);
        std::vector<sim::RegisterWrite> expected{{Reg::ProgramAddress, 0}};
        // Word i goes to offset 4 * (i % 32) of the window, so words 32 and 33, the 17th pair,
        // land on the registers of the first.
        const auto addPairs = [&](ULONG window) {
            for (ULONG i = 0; i < 2 * kPairs; ++i)
                expected.push_back({Reg{window + 4 * ((i & ~1u) % 32) + 4 * (i & 1)}, 0x100 + i});
        };
        // Type15 gets the list once; the other chip type gets the same pairs a second time,
        // through the window at 0x2100 and after its own program address.
        addPairs(0x2000);
        if (chip != ChipType::Type15) {
            expected.push_back({Reg::SecondProgramAddress, 0});
            addPairs(0x2100);
        }
        std::vector<sim::RegisterWrite> written;
        // Other direct writes may fall into the trace, so just the program addresses and the two
        // windows are compared, in the order they were written.
        for (const sim::RegisterWrite& write : trace.direct) {
            const ULONG reg = static_cast<ULONG>(write.reg);
            if (reg == 0x1E78 || reg == 0x1E24 || (reg >= 0x2000 && reg < 0x2180)) written.push_back(write);
        }
        EXPECT_EQ(written, expected);

        // Only memory of the calling program, and only forward.
        ULONG kernelList[4] = {};
        // An array on the test's own stack is not memory of the simulated program. The other two
        // requests run backwards and end at 144 bytes, 4 past the list.
        const auto kernel = reinterpret_cast<ULONG>(kernelList);
        for (const Dwords& request :
             {Dwords{start + 8, start}, Dwords{kernel, kernel + 16}, Dwords{start, start + kPairs * 8 + 8}}) {
            EXPECT_EQ(client.Escape(escape::kOglLoadRegisterLists, request), 0u) << request[0];
        }
        EXPECT_TRUE(client.Close());
    }
}

TEST(OpenGlClient, ALockedBufferListsItsPagesAndIsGivenBackOnce) {
    ClientRig rig;
    OpenGlClient client = rig.Client();
    ASSERT_TRUE(client.Open());
    const sim::LiveBlocks before = rig.miniport.Memory().Live();
    for (const ULONG kind : {0u, 1u, 2u}) {
        ULONG reply[1] = {};
        ASSERT_EQ(client.Escape(escape::kOglAllocBuffer, Dwords{3, 0, kind}, reply), 1u) << kind;
        // The reply is the client's address of the buffer. The driver has filled its start with
        // the bus address of each page, followed by the block's own address, so for 3 pages the
        // block is at index 3.
        const auto* const words = reinterpret_cast<const ULONG*>(static_cast<std::uintptr_t>(reply[0]));
        ASSERT_TRUE(IsUserRange(words, 3 * kPageSize));
        EXPECT_EQ(words[1], words[0] + kPageSize);
        EXPECT_EQ(words[2], words[0] + 2 * kPageSize);
        const ULONG block = words[3];
        EXPECT_EQ(rig.miniport.Memory().BusAddress(reinterpret_cast<void*>(block)), words[0]);
        // Kind 0 names PCI memory, so an AGP block is refused under it and must survive to be
        // freed under its own kind.
        if (kind == 2) {
            EXPECT_EQ(client.Escape(escape::kOglFreeBuffer, Dwords{block, 0}), 0u) << "named as PCI memory";
        }
        EXPECT_EQ(client.Escape(escape::kOglFreeBuffer, Dwords{block, kind}), 1u);
        EXPECT_EQ(client.Escape(escape::kOglFreeBuffer, Dwords{block}), 0u) << "given back twice";
    }
    // No pages, and counts too large to be served. The reply is cleared even then, so a client
    // does not take its old contents for an address.
    for (const ULONG pages : {0u, 32768u, 0xFFFFFFFFu}) {
        ULONG reply[1] = {0xCCCCCCCC};
        EXPECT_EQ(client.Escape(escape::kOglAllocBuffer, Dwords{pages, 0, 1}, reply), 0u) << pages;
        EXPECT_EQ(reply[0], 0u);
    }
    EXPECT_EQ(client.Escape(escape::kOglFreeBuffer, Dwords{0x12345678}), 0u);
    sim::LiveBlocks after = rig.miniport.Memory().Live();
    EXPECT_EQ(after.clientMappings, before.clientMappings + 3);
    after.clientMappings = before.clientMappings;
    EXPECT_EQ(after, before);
    EXPECT_TRUE(client.Close());
}

TEST(OpenGlClient, NoLockedBufferIsOfAgpMemoryWithoutAgp) {
    ClientRig rig{{.channel = ChannelMode::PciBusMaster}};
    OpenGlClient client = rig.Client();
    ASSERT_TRUE(client.Open());
    ULONG reply[1] = {};
    // Refused outright: the request is not quietly met with PCI memory, which would come back
    // under a kind the client did not ask for.
    EXPECT_EQ(client.Escape(escape::kOglAllocBuffer, Dwords{1, 0, 2}, reply), 0u);
    EXPECT_TRUE(client.Close());
}

// A block that cannot be mapped goes back whatever its kind, and so does one that its client gives back
// without naming the kind. The mappings stay with the client's process.
TEST(OpenGlClient, ALockedBufferOfEitherKindGoesBackWhenItsKindIsNotNamed) {
    for (const ULONG kind : {1u, 2u}) {
        SCOPED_TRACE(kind == 2 ? "AGP memory" : "PCI memory");
        ForEachFailingStep([&](int step) {
            ClientRig rig;
            OpenGlClient client = rig.Client();
            EXPECT_TRUE(client.Open());
            const sim::LiveBlocks before = rig.miniport.Memory().Live();
            rig.failures.FailStep(step);
            ULONG reply[1] = {0xCCCCCCCC};
            const ULONG result = client.Escape(escape::kOglAllocBuffer, Dwords{2, 0, kind}, reply);
            const bool fired = rig.failures.Fired();
            rig.failures.FailStep(0);

            if (result == 1) {
                // Two pages, so the block follows two bus addresses and is at index 2.
                const ULONG block = reinterpret_cast<const ULONG*>(static_cast<std::uintptr_t>(reply[0]))[2];
                EXPECT_EQ(client.Escape(escape::kOglFreeBuffer, Dwords{block}), 1u);
            } else {
                EXPECT_EQ(reply[0], 0u);
            }
            sim::LiveBlocks after = rig.miniport.Memory().Live();
            // A mapping may or may not have been made, depending on the step that failed, so it is
            // left out of the comparison.
            after.clientMappings = before.clientMappings;
            EXPECT_EQ(after, before);
            EXPECT_TRUE(client.Close());
            return fired;
        });
    }
}

TEST(OpenGlClient, TheStandardEscapesNameTheClientDriver) {
    for (const ChipType chip : {ChipType::Type15, ChipType::Type17}) {
        ClientRig rig{{.chip = chip}};
        OpenGlClient client = rig.Client();
        EXPECT_EQ(client.Escape(OPENGL_CMD), 1u);
        // Six dwords are exactly enough: two numbers take 8 bytes, and a name of seven UTF-16
        // characters with its terminator takes 16. With five the query is refused, not cut short.
        ULONG reply[6] = {};
        ASSERT_EQ(client.Escape(OPENGL_GETINFO, Dwords{0}, reply), 1u);
        EXPECT_EQ(std::pair(reply[0], reply[1]), std::pair(2u, 1u));
        const std::u16string name(reinterpret_cast<const char16_t*>(reply + 2));
        EXPECT_EQ(name, chip == ChipType::Type15 ? u"Q330ICD" : u"Q440ICD");
        ULONG shortReply[5] = {};
        EXPECT_EQ(client.Escape(OPENGL_GETINFO, Dwords{0}, shortReply), 0u);
        EXPECT_EQ(client.Escape(OPENGL_GETINFO, Dwords{1}, reply), 0u);
    }
    {
        // Such a chip still serves clients that open directly, but it does not name a client
        // driver.
        ClientRig registers{{.channel = ChannelMode::RegisterFile}};
        ULONG reply[6] = {};
        EXPECT_EQ(registers.Client().Escape(OPENGL_GETINFO, Dwords{0}, reply), 0u) << "no bus mastering";
    }
    ClientRig older{{.chip = ChipType::Type13}};
    EXPECT_EQ(older.Client().Escape(OPENGL_CMD), 0u);
    ULONG reply[1] = {};
    // An older chip refuses the open itself, and still writes the reply to say so.
    EXPECT_EQ(older.Client().Escape(escape::kOglOpenClient, {}, reply), 0u);
    EXPECT_EQ(reply[0], client_id::kUndecided);
    EXPECT_EQ(older.Stream(), nullptr);
}

TEST(OpenGlClient, ServicesNeedTheStreamAndTheHeadAtTheOrigin) {
    ClientRig rig;
    rig.Enable(1, SmallMode(32));
    // Head 1 is enabled like head 0 and differs here in its origin, which is what makes it lose
    // the services.
    rig.Head(1).SetOrigin({320, 0});
    const ULONG codes[] = {escape::kOglCloseClient,  escape::kOglAllocBuffer,       escape::kOglFreeBuffer,
                           escape::kOglAcquireChunk, escape::kOglReleaseChunk,      escape::kOglSubmit,
                           escape::kOglWaitStream,   escape::kOglLoadRegisterLists, escape::kOglFlushAndSync,
                           escape::kOglGetAgpBases};
    const Dwords input(8, 0);
    const auto refusesAll = [&](OpenGlClient client) {
        for (const ULONG code : codes) {
            Dwords out(4, 0);
            EXPECT_EQ(client.Escape(code, input, out), 0u) << std::hex << code;
        }
    };
    refusesAll(rig.Client());

    OpenGlClient client = rig.Client();
    ASSERT_TRUE(client.Open());
    OpenGlClient second{rig.Head(1)};
    ULONG reply[1] = {0xCCCCCCCC};
    EXPECT_EQ(second.Escape(escape::kOglOpenClient, {}, reply), 1u);
    // The open reports success and leaves the reply as it was, so a client on this head has no
    // identifier to work with.
    EXPECT_EQ(reply[0], 0xCCCCCCCCu) << "the second head gives no answer";
    // The stream exists by now, so these refusals come from the head and not from a missing
    // stream.
    refusesAll(second);
    Dwords info(6, 0);
    EXPECT_EQ(second.Escape(OPENGL_GETINFO, Dwords{0}, info), 0u) << "nor names the client driver";

    EXPECT_EQ(client.Escape(escape::kOglWaitStream), 1u);
    EXPECT_EQ(client.Escape(escape::kOglFlushAndSync), 1u);
    rig.Pdev().directDraw.agp.fpGARTDev = 0xD8000000;
    rig.Pdev().directDraw.agp.ulLastOffset = 0x12340;
    Dwords bases(4, 0xEE);
    EXPECT_EQ(client.Escape(escape::kOglGetAgpBases, {}, bases), 1u);
    // Words 1 and 3 are filled and the 0xEE in words 0 and 2 stays. As the last value goes into
    // the fourth word, a reply of three words is refused.
    EXPECT_EQ(bases, (Dwords{0xEE, 0xD8000000, 0xEE, 0x12340}));
    Dwords shortBases(3, 0);
    EXPECT_EQ(client.Escape(escape::kOglGetAgpBases, {}, shortBases), 0u);
    EXPECT_TRUE(client.Close());
}

// Whatever a program sends, the driver refuses it or answers soundly, and keeps only what a client holds.
TEST(OpenGlClient, SurvivesRandomRequestsOfExactSizes) {
    ClientRig rig;
    const sim::LiveBlocks before = rig.miniport.Memory().Live();
    OpenGlClient anchor = rig.Client();
    // A fixed seed, so a failing round comes back in the next run.
    Random random{0x0A11CE};
    std::vector<Dwords> opened;
    const ULONG codes[] = {escape::kOglOpenClient,
                           escape::kOglCloseClient,
                           escape::kOglAllocBuffer,
                           escape::kOglFreeBuffer,
                           escape::kOglAcquireChunk,
                           escape::kOglReleaseChunk,
                           escape::kOglSubmit,
                           escape::kOglWaitStream,
                           escape::kOglLoadRegisterLists,
                           escape::kOglFlushAndSync,
                           escape::kOglGetAgpBases,
                           OPENGL_GETINFO,
                           OPENGL_CMD,
                           QUERYESCSUPPORT,
                           0x5A4C4D22};
    for (int round = 0; round < 600; ++round) {
        // The stream's shape is taken from the open that makes it, which this does with the defaults.
        if (!rig.Stream()) {
            ASSERT_TRUE(anchor.Open());
        }
        const ULONG code = random.Pick(codes);
        // Buffers of exactly the size announced, often too short for the request, so that each
        // service has to check the length before it reads or writes.
        std::vector<BYTE> in(random.Between(0, 40)), out(random.Between(0, 24));
        random.Fill(in);
        if (!in.empty() && random.OneIn(3)) in[0] = random.Between(0, 3);
        const ULONG result = rig.Head(0).Escape(code, in, out);
        // An open with a reply shorter than four bytes can succeed too, but its identifier is lost
        // and cannot be recorded.
        if (code == escape::kOglOpenClient && result == 1 && out.size() >= 4) {
            ULONG identifier;
            std::memcpy(&identifier, out.data(), 4);
            opened.push_back({identifier});
        }
        if (code == escape::kOglAllocBuffer && result == 1) {
            ULONG mapping, pages;
            std::memcpy(&mapping, out.data(), 4);
            std::memcpy(&pages, in.data(), 4);
            // The block's address follows the page list, so the index is the page count that was
            // sent. It is freed at once, to keep it out of the final comparison.
            const ULONG block = reinterpret_cast<const ULONG*>(static_cast<std::uintptr_t>(mapping))[pages];
            EXPECT_EQ(anchor.Escape(escape::kOglFreeBuffer, Dwords{block}), 1u);
        }
    }
    // Results are ignored, as a random close may already have taken some of these.
    for (const Dwords& identifier : opened) anchor.Escape(escape::kOglCloseClient, identifier);
    // The anchor's opens and those with a short reply are not in the list. Closes with identifier
    // 0 are sent for them until the stream is gone or one is refused, and the check below accepts
    // only the former.
    while (rig.Stream() && anchor.Escape(escape::kOglCloseClient, Dwords{0}) == 1) {
    }
    EXPECT_EQ(rig.Stream(), nullptr);
    sim::LiveBlocks after = rig.miniport.Memory().Live();
    after.clientMappings = before.clientMappings;
    EXPECT_EQ(after, before);
}

}  // namespace

namespace {

// While a video port runs, the submission holds the engine lock, and gives it back.
TEST(OpenGlSubmit, TakesTheEngineLockWhileItIsInForce) {
    ClientRig rig;
    // Set before the open, so making the stream also runs with the lock in force.
    rig.Shared().bEngineLockInForce = TRUE;
    OpenGlClient client = rig.Client();
    ASSERT_TRUE(client.Open());
    const ClientFill fill{{4, 4, 12, 12}, 0x00FFFF00};
    // The second round shows that a submission can take the lock again after the first has given
    // it back.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(client.Fill(sim::ClientTarget::Screen(rig.miniport, 0), {&fill, 1}));
        EXPECT_EQ(rig.Shared().ulEngineLock, 0u);
    }
    rig.Shared().bEngineLockInForce = FALSE;
    // The point (8, 8) lies inside the fill from 4 to 12, so this proves that the submissions made
    // under the lock still drew.
    EXPECT_EQ(rig.Monitor(0).At(8, 8), 0xFFFF00u);
    EXPECT_TRUE(client.Close());
}

}  // namespace
