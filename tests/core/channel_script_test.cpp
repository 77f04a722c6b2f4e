// One seeded script of everything that can be written to the channel must reach the chip as the same
// register writes, whatever the channel's shape and however far the chip lags behind.
#include "chip/draw_control.h"
#include "core/engine_owner.h"
#include "core/fence.h"
#include "core/status_records.h"
#include "core/stream_writer.h"
#include "tests/core/channel_rig.h"
#include "tests/support/random.h"

namespace {

// Plays random steps and notes, in the order of writing, what should come of them: expected holds
// the register writes, expectedPosts the values posted by interrupt. The stream belongs to the
// caller and must outlive the script.
class Script {
public:
    Script(ChannelRig& rig, CommandStream& stream) : rig_{rig}, stream_{stream} {
        // Counter and word start equal, so no fence appears outstanding, and 40 steps below zero,
        // so that the wrap comes early.
        rig.shared.ulFenceCounter = fence_;
        rig.shared.ulFenceWord = fence_;
    }

    void Step() {
        switch (random_.Between(0, 9)) {
            case 0: return LoadImage();
            case 1: return CallPackets();
            case 2: return CopyPackets();
            case 3: return SubmitBatch();
            case 4: return Fence();
            case 5: return PostValue();
            case 6: return Kick();
            default: return WritePackets(rig_.out, random_.Between(1, 30));
        }
    }

    // Fences climb from kFirstFence, so a value below it means that they have passed zero.
    bool HasWrappedFence() const { return fence_ < kFirstFence; }

    Writes expected;
    std::vector<ULONG> expectedPosts;

private:
    static constexpr ULONG kFirstFence = -40 * kFenceStep;

    // Hands the value back so that a call can note it and write it in one go. Function arguments
    // are evaluated in no fixed order, so a packet with several values notes all but one of them
    // in earlier statements.
    ULONG Expect(Reg reg, ULONG value) {
        expected.push_back({reg, value});
        return value;
    }

    void WritePackets(auto&& out, int count) {
        for (int i = 0; i < count; ++i) {
            const ULONG first = Expect(Reg::Foreground, random_.Next());
            const ULONG second = Expect(Reg::TextureKeyLow, random_.Next());
            // Reg::Pad fills a slot without a value, and no write is expected for it.
            out.template Packet<Reg::Foreground, Reg::Pad, Reg::TextureKeyLow>(first, second);
        }
    }

    void LoadImage() {
        constexpr ULONG kLoad =
            draw::kImageLoad | draw::kColorSource | draw::kForward | draw::kNoClip | draw::Rop(kRopCopy);
        const RECTL rect{0, 0, random_.Between(1, 60), random_.Between(1, 20)};
        const LONG pixels = rect.right * rect.bottom;

        rig_.out.Packet<Reg::DrawControl>(Expect(Reg::DrawControl, kLoad));
        // Bounds, list call and pixels must land in one buffer; the largest image needs 60 x 20 =
        // 1200 dwords beside the other two.
        rig_.out.KeepTogether(kPacketDwords + kListCallDwords + pixels);
        const ULONG x = Expect(Reg::XBounds, InclusiveXWord(rect));
        const ULONG y = Expect(Reg::YAndHeight, YWord(rect));
        const ULONG start = Expect(Reg::SourceStart, 0);
        rig_.out.Packet<Reg::XBounds, Reg::YAndHeight, Reg::SourceStart, Start(Reg::SourceEnd)>(
            x, y, start, Expect(Start(Reg::SourceEnd), rect.right - 1));
        // The call is already in the buffer while its pixels are being filled in, so no kick may
        // come before the last one.
        for (ULONG& pixel : std::span{rig_.out.CallSecondary(pixels), static_cast<std::size_t>(pixels)}) {
            pixel = Expect(Reg::ImageData0, random_.Next());
        }
        rig_.out.Packet<Reg::DrawControl>(Expect(Reg::DrawControl, draw::kFill));
    }

    void CallPackets() {
        const int count = random_.Between(1, 100);
        const LONG dwords = count * kPacketDwords;
        // Asks for room for the call along with the list, so that the packet that names the list
        // does not move to another buffer. That packet is not expected among the drawing writes.
        const SecondaryList list = rig_.channel.ops.ReserveSecondary(rig_.channel, dwords, kListCallDwords);
        WritePackets(PacketCursor{list.pul}, count);
        rig_.out.Packet<Reg::ListStart, Reg::ListEnd>(list.ulBusAddress,
                                                      list.ulBusAddress + dwords * sizeof(ULONG));
    }

    void CopyPackets() {
        const int count = random_.Between(1, 100);
        std::vector<ULONG> commands(count * kPacketDwords);
        WritePackets(PacketCursor{commands.data()}, count);
        // The vector dies with this method, so the channel must be done with it when CopyCommands
        // returns.
        rig_.channel.ops.CopyCommands(rig_.channel, commands.data(), commands.size());
    }

    void SubmitBatch() {
        StreamWriter out{stream_};
        WritePackets(out, random_.Between(1, 40));
        out.Submit();
    }

    // A bus-master channel passes through 0 on its own account. The register file keeps fences from the chip.
    void Fence() {
        fence_ += kFenceStep;
        // The fortieth fence brings the counter from -40 steps to 0. On a bus master both the 0
        // and the kFenceStep that replaces it are expected; on the register file the condition
        // ends at IsBusMaster, nothing is noted and 0 stands.
        if (IsBusMaster(rig_.channel) && Expect(Reg::Fence, fence_) == 0)
            Expect(Reg::Fence, fence_ = kFenceStep);
        EXPECT_EQ(IssueFence(rig_.pdev), fence_);
        if (random_.OneIn(20)) WaitForFence(rig_.shared, fence_);
    }

    void PostValue() {
        // Drawn before the channel is looked at, so that all shapes use up the same random numbers
        // and run the same script.
        const ULONG value = random_.Next();
        if (!IsBusMaster(rig_.channel)) return;
        StatusRecord& record = NextStatusRecordRing(rig_.shared);
        record.SetRequest(StatusRequest::PostValue);
        record.aulValues[0] = expectedPosts.emplace_back(value);
        rig_.out.SubmitStatusRecord(record);
        rig_.out.Kick();
    }

    void Kick() {
        for (int kicks = random_.Between(1, 4); kicks > 0; --kicks) rig_.out.Kick();
    }

    ChannelRig& rig_;
    CommandStream& stream_;
    Random random_{1};
    ULONG fence_ = kFirstFence;
};

class ChannelScript : public testing::TestWithParam<ChannelShape> {};

TEST_P(ChannelScript, ReachesTheChipWriteForWrite) {
    for (const sim::Schedule schedule : {sim::Schedule::Eager, sim::Schedule::Lazy}) {
        ChannelRig rig{GetParam()};
        SwitchEngineOwner(rig.pdev, EngineOwner::Gdi);
        CommandStream* stream = CreateCommandStream(rig.channel, kPageSize, 3, 0, rig.pdev.hDriver);
        ASSERT_TRUE(stream->ops.Open(*stream, true, rig.pdev.hDriver));

        sim::InterruptService& interrupts = rig.miniport.Interrupts();
        rig.chip.SetSchedule(schedule);
        const sim::ChipTrace& trace = rig.chip.StartTrace();

        Script script{rig, *stream};
        // Cleared once the stream is open, so that the zero allocations and I/O controls checked
        // below cover just the script.
        rig.counters = {};
        // A ring of up to three buffers goes round twice, a longer one once; the loop also goes on
        // until the fences have wrapped.
        const ULONG lastLap = rig.channel.ulSequence + (GetParam().buffers > 3 ? 1 : 2);
        for (int step = 0; rig.channel.ulSequence < lastLap || !script.HasWrappedFence(); ++step) {
            interrupts.interruptsUnderLock = step % 7 == 0;
            script.Step();
        }
        for (int i = 0; i < 30; ++i) script.Step();
        DrainEngine(rig.pdev);

        // Buffer switches, chunk changes and fence wraps all make do with what the channel has.
        EXPECT_EQ(rig.counters.allocations, 0);
        EXPECT_EQ(rig.counters.ioControls, 0);
        EXPECT_TRUE(SameWrites(trace.drawing, script.expected));
        EXPECT_EQ(interrupts.postedValues, script.expectedPosts);
        EXPECT_EQ(rig.channel.cTrapsOutstanding, 0);
        EXPECT_EQ(rig.shared.ulFenceWord, rig.shared.ulFenceCounter);
        // Holds both ways: with one processor no restart may be left to the driver, with two there
        // must have been at least one.
        EXPECT_EQ(interrupts.restartsLeftToDriver > 0, GetParam().processors > 1);
        DestroyCommandStream(stream, rig.pdev.hDriver);
    }
}

constexpr ULONG kFlushes = chipset::kReadBackFlush | chipset::kConfigFlush;
constexpr ULONG kLongLines = chipset::kAlignedEnd | chipset::kAlign64;

// The printed shape becomes part of the test's name, so two entries must differ in some field.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ChannelScript,
    testing::Values(ChannelShape{.mode = ChannelMode::RegisterFile, .buffers = 1},
                    ChannelShape{.mode = ChannelMode::PciBusMaster, .buffers = 1, .type = ChipType::Type12},
                    ChannelShape{.mode = ChannelMode::PciBusMaster, .chipset = chipset::kAlign64},
                    ChannelShape{.mode = ChannelMode::PciBusMaster, .buffers = 3, .processors = 2},
                    ChannelShape{.buffers = 1, .processors = 2},
                    ChannelShape{.chipset = kFlushes, .buffers = 8, .type = ChipType::Type17},
                    ChannelShape{.chipset = chipset::kAlignedEnd, .buffers = 3},
                    ChannelShape{.chipset = kLongLines, .buffers = 1}),
    testing::PrintToStringParamName());

}  // namespace
