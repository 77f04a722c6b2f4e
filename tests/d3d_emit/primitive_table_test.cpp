// Every slot of the primitive table, judged by what reaches the stream: the submitted words are decoded here
// from the packet layout alone and must give the primitives of a plain expansion of the batch.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "d3d/buffers.h"
#include "d3d/context.h"
#include "d3d_emit/emit.h"
#include "tests/support/d3d_rig.h"
#include "tests/support/random.h"

namespace {

using Primitive = std::vector<std::uint32_t>;  // vertex numbers, in the order sent

// Submissions sent under another tag are skipped by the decoder, and CheckSlot expects the stream
// to be left on this one.
constexpr std::uint32_t kPrimitiveTag = 0xB5B40001;
// Differs from kPrimitiveTag, so a member that submits a run without switching the tag has sent
// nothing as far as the decoder is concerned.
constexpr std::uint32_t kRegisterPacketTag = 0x91900000;
// Vertex n lies at kVertexBase + 4 * v * n, so with v = 8 vertex 3 has the address 0x00400060.
constexpr std::uint32_t kVertexBase = 0x00400000;  // the chip address of vertex 0
constexpr std::uint32_t kGuard = 0xDEADBEEF;

// The members' rules of room: an inline run needs this many bytes, an address run 4 (3v + 6) dwords.
constexpr std::uint32_t kInlineRoomDwords = 2896 / 4;
// With v = 8 this gives 4 * 30 = 120 dwords, with v = 4 it gives 72.
constexpr std::uint32_t AddressRoomDwords(std::uint32_t v) {
    return 4 * (3 * v + 6);
}

// A few chunks of a test's own behind guard words. Submissions and stamps are logged in the order made.
class CapturedStream {
public:
    // 1024 dwords are 4096 bytes, a multiple of 32, so the end of a chunk falls on a line just as
    // its start does.
    static constexpr std::uint32_t kChunkDwords = 1024;
    static constexpr std::uint32_t kGuardDwords = 64;
    static constexpr std::uint32_t kChunks = 3;

    // The words are a copy taken at submission time, because the chunks are used again in rotation
    // and later runs overwrite them.
    struct Submission {
        std::uint32_t tag;
        std::vector<std::uint32_t> words;
        int cStampsBefore;          // since the submission before it
        std::uint32_t cFreeDwords;  // from its start to the end of the chunk
    };

    // The stream points into records_, and the static pCurrent_ holds the address of this object,
    // so it has to stay where it was built. A second object alive at the same time would take over
    // the callbacks of the first.
    CapturedStream() : chunks_(kChunks) {
        pCurrent_ = this;
        for (std::size_t i = 0; i < kChunks; ++i) {
            records_[i].pulStart = chunks_[i].words.data();
            chunks_[i].words.fill(kGuard);
        }
        // The size is in bytes here, while kChunkDwords and the room arguments count dwords.
        stream.cjChunk = kChunkDwords * sizeof(ULONG);
        stream.tag = StreamTag{kRegisterPacketTag};  // what the register images went out under
        // None of these callbacks captures anything; they reach the log and the chunks through the
        // static pCurrent_.
        stream.ops.AcquireChunk = [](CommandStream&) { return pCurrent_->Acquire(); };
        stream.ops.ReleaseChunk = [](StreamChunk& chunk) { pCurrent_->Release(chunk); };
        stream.ops.SubmitChunk = [](CommandStream&, StreamChunk& chunk, const ULONG* pulStart,
                                    const ULONG* pulEnd, StreamTag tag) {
            return pCurrent_->Submit(chunk, pulStart, pulEnd, tag);
        };
        stream.ops.StampPosition = [](CommandStream&, StreamStamp& stamp) { pCurrent_->Stamp(stamp); };
        stream.pCurrent = &records_[0];
        StartWithRoom(kChunkDwords);
    }
    ~CapturedStream() { pCurrent_ = nullptr; }

    // Moves the write pointer of the current chunk so that so many dwords are left.
    void StartWithRoom(std::uint32_t cDwords) {
        // cDwords may be at most kChunkDwords, or the write pointer would fall before the chunk. A
        // room of 0 puts it right at the end, which is a full chunk.
        stream.pulEnd = stream.pCurrent->pulStart + kChunkDwords;
        // Both pointers move together, so the skipped front of the chunk never counts as written
        // but unsubmitted.
        stream.pulWrite = stream.pulUnsubmitted = stream.pulEnd - cDwords;
        // A room of 723 starts at dword 301, which is 5 dwords past a line. Submit has to accept
        // that one start, since the test chose it and not the member.
        pulOffLine_ = stream.pulWrite;
    }

    // False when anything was written past the end of a chunk.
    bool GuardsHold() const {
        // Only the words behind kChunkDwords are looked at. The constructor also fills the chunk
        // proper with kGuard, but members are free to overwrite that part.
        return std::ranges::all_of(chunks_, [](const ChunkMemory& chunk) {
            return std::all_of(chunk.words.begin() + kChunkDwords, chunk.words.end(),
                               [](std::uint32_t word) { return word == kGuard; });
        });
    }

    CommandStream stream{};
    std::vector<Submission> submissions;
    // These addresses are only compared, never followed: the buffer records they belong to are
    // locals of Emit and CheckWords and are gone once those return.
    std::vector<const StreamStamp*> stamped;
    // Counts the failed attempts too.
    int cAcquires = 0;
    std::string fault;  // the first rule of the stream that a member broke

private:
    // The alignment puts dword 0 of a chunk on a 32-byte line, which is what lets Submit judge a
    // start by its address alone. 1024 + 64 dwords are 4352 bytes, also a multiple of 32, so the
    // vector packs the chunks without padding.
    struct alignas(32) ChunkMemory {
        std::array<std::uint32_t, kChunkDwords + kGuardDwords> words;
    };

    // Keeps the first message only, since later ones are often just consequences of it.
    void Fault(const std::string& what) {
        if (fault.empty()) fault = what;
    }

    StreamChunk* Acquire() {
        // Every second attempt finds the chunks busy, as when the chip is behind.
        if (++cAcquires % 2) return nullptr;
        // The stream starts on record 0, so the first chunk handed out is 1, then 2, then 0 again.
        // The old words stay in it.
        iNext_ = (iNext_ + 1) % kChunks;
        return &records_[iNext_];
    }

    void Release(StreamChunk& chunk) {
        // Release has to come before stream.pCurrent is moved to the next chunk, or this
        // comparison fails.
        if (&chunk != stream.pCurrent) Fault("released a chunk that is not the current one");
    }

    // A broken rule is noted but the range is still logged and true returned, so that the member
    // runs to its end and the decoder can report as well.
    bool Submit(StreamChunk& chunk, const ULONG* pulStart, const ULONG* pulEnd, StreamTag tag) {
        if (&chunk != stream.pCurrent) Fault("submitted a chunk that is not the current one");
        if (pulStart < chunk.pulStart || pulEnd > chunk.pulStart + kChunkDwords || pulStart > pulEnd)
            Fault("submitted a range outside its chunk");
        // Ranges must follow one another without gap or overlap. The member may therefore advance
        // pulUnsubmitted only after this call, not before it.
        if (pulStart != stream.pulUnsubmitted) Fault("submitted from another place than the last end");
        // Past the start set by StartWithRoom, which may lie off a line, a range has to begin on a
        // 32-byte boundary; the member must pad its write pointer after a submission to get there.
        if (reinterpret_cast<std::uintptr_t>(pulStart) % 32 && pulStart != pulOffLine_)
            Fault("submitted a range that does not start on a line");
        // An empty range is no submission: it leaves no entry and does not reset cStampsSince_, so
        // a stamp made before it still counts for the next range with words in it. It also means
        // that words[0] exists in every logged submission.
        if (pulStart == pulEnd) return true;
        // The free dwords are measured from the start of the range, not its end: a run that starts
        // on dword 0 reports 1024 whatever its length. CutsRunsWhereTheRoomEnds computes the
        // expected run length from this.
        submissions.push_back({static_cast<std::uint32_t>(tag),
                               {pulStart, pulEnd},
                               cStampsSince_,
                               static_cast<std::uint32_t>(chunk.pulStart + kChunkDwords - pulStart)});
        cStampsSince_ = 0;
        return true;
    }

    // Stamps count towards the submission that follows, so a member has to stamp a buffer before
    // it submits the run that reads it.
    void Stamp(StreamStamp& stamp) {
        stamped.push_back(&stamp);
        ++cStampsSince_;
    }

    // Static because the callbacks carry no state of their own. It limits the tests to one live
    // CapturedStream at a time, which is why each one is built, used and dropped before the next.
    static inline CapturedStream* pCurrent_ = nullptr;
    std::vector<ChunkMemory> chunks_;
    std::array<StreamChunk, kChunks> records_{};
    // Index of the chunk handed out last; 0 matches the chunk that the constructor makes current.
    std::uint32_t iNext_ = 0;
    int cStampsSince_ = 0;
    const ULONG* pulOffLine_ = nullptr;  // a start that the test itself put off the line
};

// What the chip would draw, read from the submitted words by the header layout: count in bits 16-31, vertex
// size in 8-15, addresses when bit 6 is set, primitive type in bits 0-3.
struct Decoded {
    // Collected over all submissions in order, so a batch cut into several runs reads as one list
    // and can be compared with Expand directly.
    std::vector<Primitive> primitives;
    // A closing primitive is not counted as a run.
    int cRuns = 0;
    int cAddressRuns = 0;
    int cPayloadDwords = 0;  // of the runs, without headers and closing primitives
    std::string fault;
};

// Good for a single Decode, which moves the result out. It keeps a reference to the vertex words,
// so these must outlive it.
class Decoder {
public:
    Decoder(std::uint32_t v, const std::vector<std::uint32_t>& vertexWords)
        : v_{v}, vertexWords_{vertexWords} {}

    Decoded Decode(const std::vector<CapturedStream::Submission>& submissions) {
        for (const auto& submission : submissions) {
            // State sent under another tag has no primitives to find.
            if (submission.tag != kPrimitiveTag) continue;
            DecodeSubmission(submission);
        }
        return std::move(out_);
    }

private:
    void Fault(const std::string& what) {
        if (out_.fault.empty()) out_.fault = what;
    }

    // Judged by the low four bits alone: 8, 9 and A are triangle list, strip and fan, C and D line
    // list and strip, E points. Packets of other types, such as state, are stepped over by their
    // count.
    static bool IsPrimitive(std::uint32_t op) {
        switch (op & 0xF) {
            case 0x8:
            case 0x9:
            case 0xA:
            case 0xC:
            case 0xD:
            case 0xE: return true;
            default: return false;
        }
    }

    static std::uint32_t CornersOfList(std::uint32_t type) { return type == 0xE ? 1 : type == 0xC ? 2 : 3; }

    // With v = 8 the address 0x00400060 has the offset 96, and 96 / 32 gives vertex 3. An address
    // below the base wraps round to a huge offset and so to a number that no expected primitive
    // contains.
    std::uint32_t VertexOfAddress(std::uint32_t address) {
        const std::uint32_t offset = address - kVertexBase;
        if (offset % (4 * v_)) Fault("an address that is not on a vertex");
        return offset / (4 * v_);
    }

    std::uint32_t VertexOfWords(const std::uint32_t* pWords) {
        // The tests that decode fill word k of the batch with 0x10000 + k, so the first word of a
        // vertex tells its place: with v = 4, 0x10014 is word 20 and thus vertex 5.
        const std::uint32_t vertex = (pWords[0] - 0x10000) / v_;
        // The order matters. The first two conditions turn away values that would make the
        // comparison read outside vertexWords_; only then are all v words compared, which catches
        // a vertex put together from two.
        if (pWords[0] < 0x10000 || (vertex + 1) * v_ > vertexWords_.size() ||
            !std::equal(pWords, pWords + v_, vertexWords_.begin() + vertex * v_))
            Fault("an inline vertex is no vertex of the batch");
        return vertex;
    }

    void DecodeSubmission(const CapturedStream::Submission& submission) {
        const std::vector<std::uint32_t>& words = submission.words;
        int cRunsHere = 0;
        bool bAddressesHere = false;
        for (std::size_t i = 0; i < words.size();) {
            const std::uint32_t header = words[i];
            const std::uint32_t count = header >> 16;
            const std::uint32_t op = header & 0xFF;
            // The walk depends on the counts. Once one points past the end no later header can be
            // located, so this fault alone ends the submission at once.
            if (i + 1 + count > words.size()) return Fault("a packet runs past its submission");
            const std::uint32_t* const pPayload = &words[i + 1];
            i += 1 + count;
            // State ahead of the run may share its submission.
            if (!IsPrimitive(op)) continue;

            if ((header >> 8 & 0xFF) != v_) Fault("a run with another vertex size");
            // Only the packet right after an address run is taken as its closing primitive. It
            // raises cRunsHere to 2, so a third primitive falls through to the fault for two runs.
            if (bAddressesHere && cRunsHere == 1) {
                // What closes a run of addresses: one primitive of the list type, all zeros.
                const std::uint32_t type = op & 0xF;
                // Bit 7 must be set and bit 6 clear, as the zeros are sent inline and not as
                // addresses. For v = 8 the header 0x00180888 passes: 24 dwords, three corners of
                // eight, type 8.
                if ((op & 0xC0) != 0x80 || (type != 0x8 && type != 0xC && type != 0xE) ||
                    count != CornersOfList(type) * v_ ||
                    std::any_of(pPayload, pPayload + count, [](auto w) { return w != 0; }))
                    Fault("an address run without its closing primitive");
                ++cRunsHere;
                continue;
            }
            if (cRunsHere > 0) Fault("two runs in one submission");
            ++cRunsHere;
            ++out_.cRuns;
            // Counts dwords, which are addresses in one form and whole vertices in the other;
            // CheckSlot scales by v for the inline form.
            out_.cPayloadDwords += count;
            bAddressesHere = op & 0x40;
            std::vector<std::uint32_t> vertices;
            if (bAddressesHere) {
                ++out_.cAddressRuns;
                for (std::uint32_t k = 0; k < count; ++k) vertices.push_back(VertexOfAddress(pPayload[k]));
            } else {
                if (count % v_) Fault("an inline run of part of a vertex");
                // Stops at the last whole vertex, so an incomplete tail is reported above but
                // never read past.
                for (std::uint32_t k = 0; k + v_ <= count; k += v_)
                    vertices.push_back(VertexOfWords(pPayload + k));
            }
            Assemble(op & 0xF, vertices);
        }
        // An address run that ends its submission unclosed leaves cRunsHere at 1.
        if (bAddressesHere && cRunsHere != 2) Fault("an address run without its closing primitive");
        if (bAddressesHere && submission.cStampsBefore != 1) Fault("an address run not stamped once");
        // This also covers a submission of state alone: a stamp ahead of it would belong to no
        // run.
        if (!bAddressesHere && submission.cStampsBefore != 0) Fault("a stamp without an address run");
    }

    // Strips and fans come apart into the triangles that a flat-shaded list would give.
    void Assemble(std::uint32_t type, const std::vector<std::uint32_t>& vertices) {
        const std::size_t n = vertices.size();
        auto& out = out_.primitives;
        // Splits a list into primitives of the given size; an incomplete rest is a fault and is
        // left out.
        const auto take = [&](std::size_t each) {
            if (n % each) Fault("a list run of part of a primitive");
            for (std::size_t k = 0; k + each <= n; k += each)
                out.emplace_back(&vertices[k], &vertices[k] + each);
        };
        switch (type) {
            case 0xE: return take(1);
            case 0xC: return take(2);
            case 0x8: return take(3);
            case 0xD:
                // A single segment has to go out as a line list, so a strip this short is a fault
                // even though it could be drawn.
                if (n < 3) Fault("a line strip of fewer than two segments");
                for (std::size_t k = 0; k + 1 < n; ++k) out.push_back({vertices[k], vertices[k + 1]});
                return;
            case 0x9:
                if (n < 4) Fault("a strip of fewer than two triangles");
                // Odd triangles swap their last two corners to keep the winding: vertices 0 1 2 3
                // 4 give (0,1,2), (1,3,2), (2,3,4). Writing k + 2 < n rather than k < n - 2 keeps
                // short strips from wrapping below zero.
                for (std::size_t k = 0; k + 2 < n; ++k) {
                    if (k % 2)
                        out.push_back({vertices[k], vertices[k + 2], vertices[k + 1]});
                    else
                        out.push_back({vertices[k], vertices[k + 1], vertices[k + 2]});
                }
                return;
            case 0xA:
                if (n < 4) Fault("a fan of fewer than two triangles");
                // The centre comes last, as in Expand: vertices 0 1 2 3 give (1,2,0) and (2,3,0).
                for (std::size_t k = 1; k + 1 < n; ++k)
                    out.push_back({vertices[k], vertices[k + 1], vertices[0]});
                return;
            default: Fault("a primitive of no known type");
        }
    }

    const std::uint32_t v_;
    const std::vector<std::uint32_t>& vertexWords_;
    Decoded out_;
};

// The batch spelled out by kind, the long way.
std::vector<Primitive> Expand(PrimitiveKind kind, std::uint32_t count,
                              const std::vector<std::uint32_t>& indices) {
    // Without indices a vertex is its own number. With them, at() throws on an entry past the end
    // instead of returning a stray value.
    const auto at = [&](std::uint32_t i) { return indices.empty() ? i : indices.at(i); };
    std::vector<Primitive> out;
    for (std::uint32_t i = 0; i < count; ++i) {
        switch (kind) {
            case PrimitiveKind::Points: out.push_back({i}); break;
            case PrimitiveKind::LineList:
            case PrimitiveKind::IndexedLineList: out.push_back({at(2 * i), at(2 * i + 1)}); break;
            case PrimitiveKind::LineStrip:
            case PrimitiveKind::IndexedLineStrip: out.push_back({at(i), at(i + 1)}); break;
            case PrimitiveKind::TriangleList:
            case PrimitiveKind::IndexedTriangleList2:
                out.push_back({at(3 * i), at(3 * i + 1), at(3 * i + 2)});
                break;
            // Records of four entries, the fourth holding flags: triangle 1 takes entries 4, 5 and
            // 6 and leaves 7 alone.
            case PrimitiveKind::IndexedTriangleList:
                out.push_back({at(4 * i), at(4 * i + 1), at(4 * i + 2)});
                break;
            case PrimitiveKind::TriangleStrip:
            case PrimitiveKind::IndexedTriangleStrip:
                if (i % 2)
                    out.push_back({at(i), at(i + 2), at(i + 1)});
                else
                    out.push_back({at(i), at(i + 1), at(i + 2)});
                break;
            case PrimitiveKind::TriangleFan:
            case PrimitiveKind::IndexedTriangleFan: out.push_back({at(i + 1), at(i + 2), at(0)}); break;
        }
    }
    return out;
}

// Smooth shading takes no vertex's colour for the whole triangle, so where the chip starts it does not
// matter.
Primitive Rotated(Primitive primitive) {
    // Returns the smallest rotation, so (2,0,1) and (1,2,0) both become (0,1,2). The winding
    // survives: (0,2,1) stays as it is and still differs from (0,1,2).
    Primitive least = primitive;
    for (std::size_t i = 1; i < primitive.size(); ++i) {
        std::rotate(primitive.begin(), primitive.begin() + 1, primitive.end());
        least = std::min(least, primitive);
    }
    return least;
}

// How many index entries a batch of `count` needs, and the number of vertices behind them.
std::uint32_t EntriesOf(PrimitiveKind kind, std::uint32_t count) {
    // A strip or fan needs its leading entries even for count 0, where the result is 1 or 2 and
    // the entries go unused.
    switch (kind) {
        case PrimitiveKind::IndexedLineList: return 2 * count;
        case PrimitiveKind::IndexedLineStrip: return count + 1;
        case PrimitiveKind::IndexedTriangleList: return 4 * count;
        case PrimitiveKind::IndexedTriangleList2: return 3 * count;
        case PrimitiveKind::IndexedTriangleStrip:
        case PrimitiveKind::IndexedTriangleFan: return count + 2;
        default: return 0;
    }
}

std::uint32_t VerticesOf(PrimitiveKind kind, std::uint32_t count) {
    switch (kind) {
        case PrimitiveKind::Points: return count;
        case PrimitiveKind::LineList: return 2 * count;
        case PrimitiveKind::LineStrip: return count + 1;
        case PrimitiveKind::TriangleList: return 3 * count;
        case PrimitiveKind::TriangleStrip:
        case PrimitiveKind::TriangleFan: return count + 2;
        // Few enough that random indices repeat often and that all of them fit the 16-bit form.
        default: return 64;  // what the indices name
    }
}

// The kinds whose neighbouring primitives share vertices, for which a native run costs less than a
// list.
bool IsStripOrFan(PrimitiveKind kind) {
    switch (kind) {
        case PrimitiveKind::LineStrip:
        case PrimitiveKind::IndexedLineStrip:
        case PrimitiveKind::TriangleStrip:
        case PrimitiveKind::TriangleFan:
        case PrimitiveKind::IndexedTriangleStrip:
        case PrimitiveKind::IndexedTriangleFan: return true;
        default: return false;
    }
}

PrimitiveClass ClassOf(PrimitiveKind kind) {
    switch (kind) {
        case PrimitiveKind::Points: return PrimitiveClass::Points;
        case PrimitiveKind::LineList:
        case PrimitiveKind::LineStrip:
        case PrimitiveKind::IndexedLineList:
        case PrimitiveKind::IndexedLineStrip: return PrimitiveClass::Lines;
        default: return PrimitiveClass::Triangles;
    }
}

// Vertices transformed by the vertex engine, so that no front end takes a batch for itself.
struct EmitRig : D3DRig {
    explicit EmitRig(DWORD fvf) : D3DRig{{.pipeline = Pipeline::VertexEngine}} {
        Context().bSwTnL = false;
        SetVertexFormat(Context(), fvf);
        // Read only after the format is set, since v has to describe that format.
        v = Context().ve.dwVertexDwords;
    }

    // Filled in place through a reference, because CapturedStream must not move once it is built.
    struct Result {
        Decoded decoded;
        CapturedStream captured;
        bool bResult;
    };

    // Sends one batch through a slot into a captured stream that starts with `room` dwords.
    void Emit(std::uint32_t iSlot, std::uint32_t count, std::uint32_t room, Random& random, Result& result) {
        // Sixteen slots belong to a kind: 98 / 16 = 6 is the triangle strip, and the rest of the
        // number selects the form.
        const auto kind = static_cast<PrimitiveKind>(iSlot / 16);
        const EmitForm form = FormOfSlot(iSlot);
        D3DContext& ctx = Context();
        SelectPrimitiveMode(ctx, ClassOf(kind));

        const std::uint32_t cVertices = VerticesOf(kind, count);
        vertexWords.resize(std::size_t{cVertices} * v);
        // No value occurs twice, so any word found in the stream names its own position in the
        // batch.
        for (std::size_t k = 0; k < vertexWords.size(); ++k)
            vertexWords[k] = 0x10000 + static_cast<std::uint32_t>(k);
        indices.clear();
        for (std::uint32_t k = 0; k < EntriesOf(kind, count); ++k) {
            // The flag word of each record of the first indexed list is never a vertex.
            const bool bFlags = kind == PrimitiveKind::IndexedTriangleList && k % 4 == 3;
            // Taken for a vertex, 0xFFFF would name number 65535, far beyond the 64 that exist.
            // The subtraction cannot wrap, because kinds without indices have no entries and never
            // get here.
            indices.push_back(bFlags ? 0xFFFF : static_cast<std::uint32_t>(random.Between(0, cVertices - 1)));
        }
        std::vector<WORD> narrow(indices.begin(), indices.end());

        // Lives only for this call, so the stamps are compared with its address before the
        // function returns.
        D3DBufferRecord buffer{};
        const PrimitiveBatch batch{
            .pVertices = reinterpret_cast<const BYTE*>(vertexWords.data()),
            .dwVertexAddr = kVertexBase,
            .pIndices = form.bWideIndices ? static_cast<const void*>(indices.data()) : narrow.data(),
            .dwCount = count,
            .pVertexBuffer = form.bInline ? nullptr : &buffer,
        };

        // The rig's own stream is put back right after the call, as the captured one belongs to
        // the result and dies with it.
        CommandStream* const pRealStream = ctx.pCmdStream;
        result.captured.StartWithRoom(room);
        ctx.pCmdStream = &result.captured.stream;
        // Cleared last, so that the setup above does not count against the member.
        counters = {};
        result.bResult = PrimitiveEmitTable[iSlot](ctx, batch);
        ctx.pCmdStream = pRealStream;

        result.decoded = Decoder{v, vertexWords}.Decode(result.captured.submissions);
        // An address run must stamp the buffer it reads. For the inline form the batch carries no
        // buffer, and the list is empty when the decoder's stamp rule holds.
        if (!std::ranges::all_of(result.captured.stamped,
                                 [&](auto* pStamp) { return pStamp == &buffer.stamp; }))
            result.decoded.fault = "stamped another record than the batch's buffer";
    }

    std::uint32_t v = 0;
    std::vector<std::uint32_t> vertexWords;
    // Kept in the rig, since CheckSlot expands the same indices after Emit has returned.
    std::vector<std::uint32_t> indices;
};

std::vector<Primitive> Expected(std::uint32_t iSlot, std::uint32_t count,
                                const std::vector<std::uint32_t>& indices) {
    const auto kind = static_cast<PrimitiveKind>(iSlot / 16);
    const EmitForm form = FormOfSlot(iSlot);
    std::vector<Primitive> once = Expand(kind, count, indices);
    std::vector<Primitive> all = once;
    // A two-pass slot sends the complete batch and then the complete batch again, not each
    // primitive twice in a row.
    if (form.bTwoPass) all.insert(all.end(), once.begin(), once.end());
    return all;
}

void CheckSlot(EmitRig& rig, std::uint32_t iSlot, std::uint32_t count, std::uint32_t room, Random& random) {
    SCOPED_TRACE(testing::Message{} << "slot " << iSlot << ", " << count << " primitives, " << room
                                    << " dwords of room, v = " << rig.v);
    EmitRig::Result result;
    rig.Emit(iSlot, count, room, random, result);
    const EmitForm form = FormOfSlot(iSlot);
    // Only native triangles may start at another corner. For the other forms the order of the
    // corners has to match exactly.
    const bool bAnyStart =
        form.bNative && ClassOf(static_cast<PrimitiveKind>(iSlot / 16)) == PrimitiveClass::Triangles;

    EXPECT_TRUE(result.bResult);
    EXPECT_EQ(result.captured.fault, "");
    EXPECT_EQ(result.decoded.fault, "");
    EXPECT_TRUE(result.captured.GuardsHold()) << "written past a chunk";
    EXPECT_EQ(rig.counters.allocations, 0);

    std::vector<Primitive> expected = Expected(iSlot, count, rig.indices);
    std::vector<Primitive> actual = result.decoded.primitives;
    if (bAnyStart) {
        std::ranges::transform(expected, expected.begin(), Rotated);
        std::ranges::transform(actual, actual.begin(), Rotated);
    }
    EXPECT_EQ(actual, expected);
    // The form decides for the whole batch: all of its runs carry addresses, or none does.
    EXPECT_EQ(result.decoded.cAddressRuns, form.bInline ? 0 : result.decoded.cRuns);

    // The cost of a primitive: a list sends each of its corners, a native strip or fan one vertex more, and
    // each run again the vertices that it shares with the run before.
    const auto kind = static_cast<PrimitiveKind>(iSlot / 16);
    const std::uint32_t corners = ClassOf(kind) == PrimitiveClass::Points  ? 1
                                  : ClassOf(kind) == PrimitiveClass::Lines ? 2
                                                                           : 3;
    const bool bShares = form.bNative && IsStripOrFan(kind);
    const std::uint32_t unit = form.bInline ? rig.v : 1;
    const std::uint32_t passes = form.bTwoPass ? 2 : 1;
    // Five triangles of a native strip in one run cost 5 + 2 = 7 vertices, and 9 if cut into two
    // runs; as a list they cost 15. A lone triangle sent as a list fits the same sum, 1 + 2 = 3.
    // Inline forms pay v dwords for each vertex.
    EXPECT_EQ(result.decoded.cPayloadDwords,
              static_cast<int>(unit * (passes * count * (bShares ? 1 : corners) +
                                       (bShares ? (corners - 1) * result.decoded.cRuns : 0))));

    // Everything written went to the chip, and the next batch starts on a line.
    const CommandStream& stream = result.captured.stream;
    // These hold for a batch of no primitives too, even when the room has put the start off a
    // line.
    EXPECT_EQ(stream.pulWrite, stream.pulUnsubmitted);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(stream.pulWrite) % 32, 0u);
    EXPECT_EQ(static_cast<std::uint32_t>(stream.tag), kPrimitiveTag);
}

TEST(PrimitiveTable, EverySlotSendsItsBatchWhateverTheRoom) {
    // One generator runs through all slots, so the indices that a slot gets depend on the draws
    // made before it.
    Random random{0x5107};
    for (const DWORD fvf :
         {DWORD{D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1}, DWORD{D3DFVF_XYZ | D3DFVF_DIFFUSE}}) {
        EmitRig rig{fvf};
        const std::uint32_t v = rig.v;
        // Values on both sides of each limit, where a member must choose between going on and
        // taking a new chunk. For v = 8 they are 1024, 724, 723, 123, 119 and 0 dwords; 723, 123
        // and 119 also start off a line.
        const std::uint32_t rooms[] = {CapturedStream::kChunkDwords, kInlineRoomDwords,
                                       kInlineRoomDwords - 1,        AddressRoomDwords(v) + 3,
                                       AddressRoomDwords(v) - 1,     0};
        for (std::uint32_t iSlot = 0; iSlot < kEmitSlots; ++iSlot) {
            // The last is more than a chunk holds.
            for (const std::uint32_t count : {0u, 1u, 2u, 3u, 5u, 150u}) {
                for (const std::uint32_t room : rooms) CheckSlot(rig, iSlot, count, room, random);
            }
            // Stops after the first slot that fails, so that the log is not flooded by the rest.
            if (HasFailure()) return;
        }
    }
}

// The submissions that carry a run, as the chip receives them.
std::vector<CapturedStream::Submission> RunsOf(const CapturedStream& captured) {
    std::vector<CapturedStream::Submission> runs;
    std::ranges::copy_if(captured.submissions, std::back_inserter(runs), [](const auto& submission) {
        // Looks at the first word only, so it finds a run just where it opens its submission.
        const std::uint32_t type = submission.words[0] & 0xF;
        return submission.tag == kPrimitiveTag && type >= 0x8 && type != 0xB && type != 0xF;
    });
    return runs;
}

// The default of 8 dwords is 32 bytes a vertex; the point and line cases pass 4.
std::vector<std::uint32_t> Addresses(std::initializer_list<std::uint32_t> vertices, std::uint32_t v = 8) {
    std::vector<std::uint32_t> out;
    for (const std::uint32_t vertex : vertices) out.push_back(kVertexBase + vertex * 4 * v);
    return out;
}

// Usable for triangles with v = 8 only, as the closing packet is fixed.
std::vector<std::uint32_t> Closed(std::uint32_t header, std::vector<std::uint32_t> words) {
    words.insert(words.begin(), header);
    words.push_back(0x00180888);  // three zero vertices of eight dwords
    words.insert(words.end(), 24, 0);
    return words;
}

// One batch of a few primitives, which fits in one run, and the words that its run must consist of.
struct WordsCase {
    std::uint32_t iSlot;
    std::uint32_t count;
    std::vector<std::uint32_t> indices;
    // The whole submission, with the closing primitive for address runs.
    std::vector<std::uint32_t> words;
};

void CheckWords(EmitRig& rig, std::span<const WordsCase> cases,
                const std::vector<std::uint32_t>& vertexWords) {
    for (const auto& [iSlot, count, indices, words] : cases) {
        SCOPED_TRACE(testing::Message{} << "slot " << iSlot << ", " << count << " primitives");
        // An index of 0x10000 becomes 0 here. The cases use it in odd slots alone, which read the
        // wide array, and so show that no bits are dropped on the way.
        std::vector<WORD> narrow(indices.begin(), indices.end());
        D3DBufferRecord buffer{};
        const bool bInline = FormOfSlot(iSlot).bInline;
        const PrimitiveBatch batch{
            .pVertices = reinterpret_cast<const BYTE*>(vertexWords.data()),
            .dwVertexAddr = kVertexBase,
            .pIndices = iSlot % 2 ? static_cast<const void*>(indices.data()) : narrow.data(),
            .dwCount = count,
            .pVertexBuffer = bInline ? nullptr : &buffer,
        };
        SelectPrimitiveMode(rig.Context(), ClassOf(static_cast<PrimitiveKind>(iSlot / 16)));
        CapturedStream captured;
        CommandStream* const pRealStream = rig.Context().pCmdStream;
        rig.Context().pCmdStream = &captured.stream;
        EXPECT_TRUE(PrimitiveEmitTable[iSlot](rig.Context(), batch));
        // Restored before the ASSERT below, which returns from this function when it fails and
        // would leave the rig pointing at a dead stream.
        rig.Context().pCmdStream = pRealStream;

        const auto runs = RunsOf(captured);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].words, words);
        if (bInline) {
            EXPECT_TRUE(captured.stamped.empty());
        } else {
            EXPECT_EQ(runs[0].cStampsBefore, 1);
            EXPECT_EQ(captured.stamped, std::vector<const StreamStamp*>{&buffer.stamp});
        }
    }
}

TEST(PrimitiveTable, WritesTheWordsOfTheMainRuns) {
    // Reading the first header, 0x000608C8: 6 payload dwords, 8 dwords a vertex, bit 6 for
    // addresses and type 8, hence two triangles from a list. The one-triangle cases of native
    // strips and fans show the fall back to type 8.
    const WordsCase cases[] = {
        {80, 2, {}, Closed(0x000608C8, Addresses({0, 1, 2, 3, 4, 5}))},
        {83, 2, {}, Closed(0x00060848, Addresses({0, 1, 2, 3, 4, 5}))},
        // The flag word of each record is skipped, whatever it holds.
        {128, 2, {0, 1, 2, 0xFFFF, 2, 1, 3, 0}, Closed(0x000608C8, Addresses({0, 1, 2, 2, 1, 3}))},
        {130, 1, {5, 5, 7, 0x1234}, Closed(0x00030848, Addresses({5, 5, 7}))},
        {145, 1, {0x10000, 1, 2}, Closed(0x000308C8, Addresses({0x10000, 1, 2}))},
        {147, 1, {0x10000, 1, 2}, Closed(0x00030848, Addresses({0x10000, 1, 2}))},
        {96, 3, {}, Closed(0x000908C8, Addresses({0, 1, 2, 1, 3, 2, 2, 3, 4}))},
        {98, 2, {}, Closed(0x000408C9, Addresses({0, 1, 2, 3}))},
        {98, 1, {}, Closed(0x000308C8, Addresses({0, 1, 2}))},
        {112, 3, {}, Closed(0x000908C8, Addresses({1, 2, 0, 2, 3, 0, 3, 4, 0}))},
        {114, 3, {}, Closed(0x000508CA, Addresses({0, 1, 2, 3, 4}))},
        {114, 1, {}, Closed(0x000308C8, Addresses({0, 1, 2}))},
        {160, 3, {0, 1, 2, 3, 4}, Closed(0x000908C8, Addresses({0, 1, 2, 1, 3, 2, 2, 3, 4}))},
        {162, 1, {6, 4, 2}, Closed(0x000308C8, Addresses({6, 4, 2}))},
        {176, 3, {0, 1, 2, 3, 4}, Closed(0x000908C8, Addresses({1, 2, 0, 2, 3, 0, 3, 4, 0}))},
        {179, 3, {9, 1, 2, 3, 0x10000}, Closed(0x000508CA, Addresses({9, 1, 2, 3, 0x10000}))},
    };
    EmitRig rig{D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1};
    // The addresses and closing packets above are spelled out for this size.
    ASSERT_EQ(rig.v, 8u);
    // All these cases send addresses, so no vertex words are needed.
    CheckWords(rig, cases, {});
}

// Points and lines close their address runs with zero vertices of their own list type.
TEST(PrimitiveTable, WritesTheWordsOfThePointAndLineRuns) {
    EmitRig rig{D3DFVF_XYZ | D3DFVF_DIFFUSE};
    ASSERT_EQ(rig.v, 4u);
    // The count is one corner of four dwords for a point and two, thus 8, for a line.
    const std::vector<std::uint32_t> kZeroPoint = {0x0004048E, 0, 0, 0, 0};
    const std::vector<std::uint32_t> kZeroLine = {0x0008048C, 0, 0, 0, 0, 0, 0, 0, 0};
    // Matches the fill below, where word k simply holds k: vertex 5 is 20, 21, 22, 23. No decoder
    // runs here, so the 0x10000 offset is not needed.
    const auto vertex = [](std::uint32_t i) {
        return std::vector<std::uint32_t>{4 * i, 4 * i + 1, 4 * i + 2, 4 * i + 3};
    };
    const auto join = [](std::initializer_list<std::vector<std::uint32_t>> parts) {
        std::vector<std::uint32_t> words;
        for (const auto& part : parts) words.insert(words.end(), part.begin(), part.end());
        return words;
    };
    // The last three are inline and therefore end without a closing primitive. The index 0x10000
    // appears only with addresses, where it becomes 0x00500000 and no vertex is read for it.
    const WordsCase cases[] = {
        {0, 2, {}, join({{0x000204CE}, Addresses({0, 1}, 4), kZeroPoint})},
        {16, 2, {}, join({{0x000404CC}, Addresses({0, 1, 2, 3}, 4), kZeroLine})},
        {32, 2, {}, join({{0x000404CC}, Addresses({0, 1, 1, 2}, 4), kZeroLine})},
        {34, 2, {}, join({{0x000304CD}, Addresses({0, 1, 2}, 4), kZeroLine})},
        {34, 1, {}, join({{0x000204CC}, Addresses({0, 1}, 4), kZeroLine})},
        {48, 3, {0, 1, 2, 3, 4, 5}, join({{0x000604CC}, Addresses({0, 1, 2, 3, 4, 5}, 4), kZeroLine})},
        {66, 1, {5, 1}, join({{0x000204CC}, Addresses({5, 1}, 4), kZeroLine})},
        {67, 2, {0x10000, 1, 2}, join({{0x000304CD}, Addresses({0x10000, 1, 2}, 4), kZeroLine})},
        {70, 3, {5, 1, 2, 7}, join({{0x0010048D}, vertex(5), vertex(1), vertex(2), vertex(7)})},
        {70, 1, {5, 1}, join({{0x0008048C}, vertex(5), vertex(1)})},
        {68, 2, {5, 1, 2}, join({{0x0010048C}, vertex(5), vertex(1), vertex(1), vertex(2)})},
    };
    // Eight vertices, enough for the highest index of the inline cases, 7.
    std::vector<std::uint32_t> vertexWords(4 * 8);
    for (std::uint32_t i = 0; i < vertexWords.size(); ++i) vertexWords[i] = i;
    CheckWords(rig, cases, vertexWords);
}

// How many primitives a run carries, by its header's type.
std::uint32_t PrimitivesOfRun(std::uint32_t header, std::uint32_t vertices) {
    // A strip or fan needs two vertices before its first triangle and a line strip one, so four
    // strip vertices make two triangles.
    switch (header & 0xF) {
        case 0x8: return vertices / 3;
        case 0x9:
        case 0xA: return vertices - 2;
        case 0xC: return vertices / 2;
        case 0xD: return vertices - 1;
        default: return vertices;
    }
}

// A run takes all the room that its rule leaves, and a native strip cut by the room holds an even number of
// triangles: the next run starts again on the last two vertices sent. A fan repeats its centre and last rim
// vertex, and is not cut to even; a line strip repeats its last vertex.
TEST(PrimitiveTable, CutsRunsWhereTheRoomEnds) {
    EmitRig rig{D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1};
    const std::uint32_t v = rig.v;
    // An address run gives up 3V + 2 dwords for two headers and the closing zeros. With F = 1024
    // and V = 8, slot 80 fits 998 / 3 = 332 triangles and slot 98 fits 996. Points and lines set
    // aside the same 3V, though their closing primitive is shorter. Inline runs lose only their
    // header: slot 102 fits 1023 / 8 - 2 = 125, made even to 124.
    const struct {
        std::uint32_t iSlot;
        std::uint32_t (*fit)(std::uint32_t F, std::uint32_t V);  // what a run may hold with F dwords of room
    } cases[] = {
        {80, [](std::uint32_t F, std::uint32_t V) { return (F - 3 * V - 2) / 3; }},
        {84, [](std::uint32_t F, std::uint32_t V) { return (F - 1) / (3 * V); }},
        {98, [](std::uint32_t F, std::uint32_t V) { return (F - 3 * V - 4) & ~1u; }},
        {102, [](std::uint32_t F, std::uint32_t V) { return ((F - 1) / V - 2) & ~1u; }},
        {114, [](std::uint32_t F, std::uint32_t V) { return F - 3 * V - 4; }},
        {162, [](std::uint32_t F, std::uint32_t V) { return (F - 3 * V - 4) & ~1u; }},
        {182, [](std::uint32_t F, std::uint32_t V) { return (F - 1) / V - 2; }},
        {0, [](std::uint32_t F, std::uint32_t V) { return F - 3 * V - 2; }},
        {16, [](std::uint32_t F, std::uint32_t V) { return (F - 3 * V - 2) / 2; }},
        {20, [](std::uint32_t F, std::uint32_t V) { return (F - 1) / (2 * V); }},
        {34, [](std::uint32_t F, std::uint32_t V) { return F - 3 * V - 3; }},
        {38, [](std::uint32_t F, std::uint32_t V) { return (F - 1) / V - 1; }},
        {64, [](std::uint32_t F, std::uint32_t V) { return (F - 3 * V - 2) / 2; }},
        {71, [](std::uint32_t F, std::uint32_t V) { return (F - 1) / V - 1; }},
    };
    Random random{0x6103};
    for (const auto& [iSlot, fit] : cases) {
        SCOPED_TRACE(testing::Message{} << "slot " << iSlot);
        EmitRig::Result result;
        // 1500 primitives overfill a chunk in every listed form; even points by address stop at
        // 998.
        rig.Emit(iSlot, 1500, CapturedStream::kChunkDwords, random, result);
        ASSERT_EQ(result.decoded.fault, "");
        const auto runs = RunsOf(result.captured);
        ASSERT_GE(runs.size(), 2u);

        std::uint32_t cLeft = 1500;
        for (const auto& run : runs) {
            const std::uint32_t count = run.words[0] >> 16;
            // The header counts dwords, so an inline count has to be divided by the vertex size.
            const std::uint32_t vertices = FormOfSlot(iSlot).bInline ? count / v : count;
            const std::uint32_t sent = PrimitivesOfRun(run.words[0], vertices);
            // The last run takes what is left, which may be odd even for a strip; the rounding
            // applies only where the room makes the cut.
            EXPECT_EQ(sent, std::min(cLeft, fit(run.cFreeDwords, v))) << run.cFreeDwords << " dwords of room";
            cLeft -= sent;
        }
        EXPECT_EQ(cLeft, 0u);
    }
}

// A wireframe fan's outline that the room left in a chunk cannot hold goes on in the next, line by line.
TEST(PrimitiveTable, AWireframeFanGoesOnInTheNextChunkWhateverTheRoom) {
    EmitRig rig{D3DFVF_XYZ | D3DFVF_DIFFUSE};
    D3DContext& ctx = rig.Context();
    // With culling off no triangle of the fan is dropped for the way it faces, so its outline is
    // complete.
    SetRenderState(ctx, D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    SelectPrimitiveMode(ctx, PrimitiveClass::Lines);
    // All edge flags are set, so no edge of the outline is left out.
    ctx.dwImmEdgeFlags = ~0u;

    constexpr std::uint32_t kTriangles = 24;
    const std::uint32_t v = rig.v;
    // A fan of 24 triangles has 26 vertices, 0 to 25.
    rig.vertexWords.resize((kTriangles + 2) * v);
    for (std::size_t k = 0; k < rig.vertexWords.size(); ++k)
        rig.vertexWords[k] = 0x10000 + static_cast<std::uint32_t>(k);
    const PrimitiveBatch batch{.pVertices = reinterpret_cast<const BYTE*>(rig.vertexWords.data()),
                               .dwVertexAddr = 0,
                               .pIndices = nullptr,
                               .dwCount = kTriangles,
                               .pVertexBuffer = nullptr};
    // Builds a fresh stream for each room and returns the decoded lines, so that one expected list
    // serves every room.
    const auto linesWithRoom = [&](std::uint32_t room) {
        SCOPED_TRACE(testing::Message{} << room << " dwords of room");
        CommandStream* const pRealStream = ctx.pCmdStream;
        CapturedStream captured;
        captured.StartWithRoom(room);
        ctx.pCmdStream = &captured.stream;
        EXPECT_TRUE(EmitTriFanImmWireframe(ctx, batch));
        ctx.pCmdStream = pRealStream;
        EXPECT_TRUE(captured.GuardsHold()) << "written past a chunk";
        Decoded decoded = Decoder{v, rig.vertexWords}.Decode(captured.submissions);
        EXPECT_EQ(decoded.fault, "");
        return decoded.primitives;
    };

    // The opening edge, every rim edge and the closing one.
    std::vector<Primitive> expected = {{1, 2}, {0, 1}};
    // Adds (2,3) up to (24,25). With the opening pair and the closing (25,0) that makes 26 lines,
    // none of them an inner edge between two triangles.
    for (std::uint32_t i = 1; i < kTriangles; ++i) expected.push_back({i + 1, i + 2});
    expected.push_back({kTriangles + 1, 0});
    // The state that comes first takes some of the room, so every room up to a chunk is tried.
    for (std::uint32_t room = 0; room <= CapturedStream::kChunkDwords; ++room) {
        EXPECT_EQ(linesWithRoom(room), expected);
        if (HasFailure()) return;
    }
}

}  // namespace
