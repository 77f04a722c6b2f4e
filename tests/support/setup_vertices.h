// What the software pipeline hands the chip: the finished screen vertices of every submission, as the
// driver wrote them, for tests that compare them with a plain expansion of the primitives.
#pragma once

#include <vector>

#include "chip/hw_vertex.h"
#include "core/command_stream.h"
#include "tests/support/packets.h"

// Watches one stream while it lives. Only one may live at a time.
class SetupVertexRecorder {
public:
    explicit SetupVertexRecorder(CommandStream& stream);
    ~SetupVertexRecorder();
    SetupVertexRecorder(const SetupVertexRecorder&) = delete;
    SetupVertexRecorder& operator=(const SetupVertexRecorder&) = delete;

    // Each non-empty submission of finished vertices.
    const std::vector<Dwords>& Submissions() const { return submissions_; }

    // The floating-point control word under which each was submitted.
    const std::vector<WORD>& ControlWords() const { return controlWords_; }
    int DwordCount() const;

    // Every slot of so many vertices, in order; a short slot at the end of a submission is a fault.
    std::vector<std::vector<HwVertex>> Slots(ULONG cSlotVertices) const;

    // The first vertex of each slot, or each end of a line.
    std::vector<HwVertex> SlotVertices(ULONG cSlotVertices, ULONG cUsed) const;

    void Clear() {
        submissions_.clear();
        controlWords_.clear();
    }

private:
    static bool Record(CommandStream& stream, StreamChunk& chunk, const ULONG* pulStart, const ULONG* pulEnd,
                       StreamTag tag);

    CommandStream& stream_;
    decltype(StreamOperations::SubmitChunk) original_;
    std::vector<Dwords> submissions_;
    std::vector<WORD> controlWords_;
};
