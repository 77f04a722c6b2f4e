/*
 * Records the finished vertices of a command stream by putting a static hook in place of the
 * stream's SubmitChunk. The hook finds its recorder through a global, copies the words that carry
 * the right tag, and passes the call on to the saved original. Slots() and SlotVertices() later
 * cut the copies into vertices.
 */
#include "tests/support/setup_vertices.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/x87.h"

namespace {

SetupVertexRecorder* g_pRecorder = nullptr;

}  // namespace

SetupVertexRecorder::SetupVertexRecorder(CommandStream& stream)
    : stream_{stream}, original_{stream.ops.SubmitChunk} {
    if (g_pRecorder) ADD_FAILURE() << "two recorders at once";
    g_pRecorder = this;
    stream.ops.SubmitChunk = Record;
}

SetupVertexRecorder::~SetupVertexRecorder() {
    stream_.ops.SubmitChunk = original_;
    g_pRecorder = nullptr;
}

bool SetupVertexRecorder::Record(CommandStream& stream, StreamChunk& chunk, const ULONG* pulStart,
                                 const ULONG* pulEnd, StreamTag tag) {
    if (tag == stream_tag::kSetupVertices && pulStart != pulEnd) {
        g_pRecorder->submissions_.emplace_back(pulStart, pulEnd);
        // Pushed together with the words, so that index i of both vectors means the same
        // submission.
        g_pRecorder->controlWords_.push_back(x87::ControlWord());
    }
    return g_pRecorder->original_(stream, chunk, pulStart, pulEnd, tag);
}

int SetupVertexRecorder::DwordCount() const {
    int cDwords = 0;
    for (const Dwords& words : submissions_) cDwords += static_cast<int>(words.size());
    return cDwords;
}

// With three vertices to a slot, a submission of seven gives two slots and a test failure, and the
// seventh vertex is dropped.
std::vector<std::vector<HwVertex>> SetupVertexRecorder::Slots(ULONG cSlotVertices) const {
    const ULONG cSlotDwords = cSlotVertices * kHwVertexDwords;
    std::vector<std::vector<HwVertex>> slots;
    for (const Dwords& words : submissions_) {
        EXPECT_EQ(words.size() % cSlotDwords, 0u) << "a submission ends inside a slot";
        for (std::size_t i = 0; i + cSlotDwords <= words.size(); i += cSlotDwords) {
            std::vector<HwVertex>& slot = slots.emplace_back(cSlotVertices);
            std::memcpy(slot.data(), &words[i], cSlotDwords * sizeof(ULONG));
        }
    }
    return slots;
}

// cUsed may be at most cSlotVertices. Slots of three with one used give vertices 0, 3, 6 and so
// on.
std::vector<HwVertex> SetupVertexRecorder::SlotVertices(ULONG cSlotVertices, ULONG cUsed) const {
    std::vector<HwVertex> vertices;
    for (const auto& slot : Slots(cSlotVertices))
        vertices.insert(vertices.end(), slot.begin(), slot.begin() + cUsed);
    return vertices;
}
