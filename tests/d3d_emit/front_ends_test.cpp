// Pre-transformed draws that go round the primitive stream or are culled on the host: the vertex copiers,
// the culled lists, the point and line set-up and the outline of a wireframe fan. Every test decodes the
// words that reached the chip from the chip's formats alone, and compares them with a plain expansion of
// the batch.
#include <bit>
#include <cmath>
#include <cstring>

#include "d3d/context.h"
#include "d3d_emit/emit.h"
#include "tests/support/d3d_rig.h"
#include "tests/support/random.h"
#include "vertex_engine/instance_record.h"

namespace {

using sim::Commands;
using Words = std::vector<DWORD>;

constexpr DWORD kPrimitiveTag = 0xB5B40001;
constexpr DWORD kSetupTag = 0x91900003;
constexpr ULONG kSetupDwords = 14;
constexpr ULONG kTriangleSetupDwords = 3 * kSetupDwords;

constexpr DWORD kOpTriangleList = 0x8;
constexpr DWORD kOpLineList = 0xC;
constexpr DWORD kOpAddresses = 0x40;
constexpr DWORD kOpMarked = 0x80;

DWORD Bits(float f) {
    return std::bit_cast<DWORD>(f);
}

float Float(DWORD dw) {
    return std::bit_cast<float>(dw);
}

struct Submission {
    DWORD tag;
    Words words;
    const ULONG* pulStart;  // where the chip reads them
    bool bAtChunkStart;
};

// Every range that the Direct3D stream hands to the chip while it lives, each checked to lie in its chunk.
class SubmissionLog {
public:
    explicit SubmissionLog(CommandStream& stream) : stream_{stream}, pfnSubmit_{stream.ops.SubmitChunk} {
        pActive_ = this;
        stream.ops.SubmitChunk = Record;
    }
    ~SubmissionLog() {
        stream_.ops.SubmitChunk = pfnSubmit_;
        pActive_ = nullptr;
    }
    SubmissionLog(const SubmissionLog&) = delete;
    SubmissionLog& operator=(const SubmissionLog&) = delete;

    std::vector<Submission> Tagged(DWORD tag) const {
        std::vector<Submission> tagged;
        for (const Submission& submission : all_) {
            if (submission.tag == tag) tagged.push_back(submission);
        }
        return tagged;
    }

private:
    static bool Record(CommandStream& stream, StreamChunk& chunk, const ULONG* pulStart, const ULONG* pulEnd,
                       StreamTag tag) {
        SubmissionLog& log = *pActive_;
        if (pulStart != pulEnd) {
            const ULONG* const pulChunkEnd = chunk.pulStart + stream.cjChunk / sizeof(ULONG);
            EXPECT_TRUE(pulStart >= chunk.pulStart && pulStart < pulEnd && pulEnd <= pulChunkEnd)
                << "a range outside its chunk";
            log.all_.push_back(
                {static_cast<DWORD>(tag), Words(pulStart, pulEnd), pulStart, pulStart == chunk.pulStart});
        }
        return log.pfnSubmit_(stream, chunk, pulStart, pulEnd, tag);
    }

    inline static SubmissionLog* pActive_ = nullptr;
    std::vector<Submission> all_;
    CommandStream& stream_;
    decltype(StreamOperations::SubmitChunk) pfnSubmit_;
};

// One primitive as the chip sees it: its op and the words of each vertex.
struct Primitive {
    DWORD op;
    std::vector<Words> vertices;

    bool operator==(const Primitive&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Primitive& primitive) {
    out << "op " << std::hex << primitive.op << ":";
    for (const Words& vertex : primitive.vertices) {
        out << " (";
        for (DWORD dw : vertex) out << dw << " ";
        out << ")";
    }
    return out << std::dec;
}

// A packet of the vertex engine's lists: its header, and its vertices when it is an inline primitive.
struct Packet {
    DWORD op;
    ULONG cVertexDwords;
    std::vector<Words> vertices;
};

// Every packet, framed by the counts in the headers.
std::vector<Packet> DecodePackets(const std::vector<Submission>& submissions) {
    constexpr DWORD kPrimitiveTypes[] = {0x8, 0x9, 0xA, 0xC, 0xD, 0xE};
    std::vector<Packet> packets;
    for (const Submission& submission : submissions) {
        for (size_t at = 0; at < submission.words.size();) {
            const DWORD dwHeader = submission.words[at++];
            const ULONG cDwords = dwHeader >> 16;
            Packet packet{dwHeader & 0xFF, dwHeader >> 8 & 0xFF, {}};
            EXPECT_LE(at + cDwords, submission.words.size()) << "a packet longer than its range";
            const bool bPrimitive = std::ranges::count(kPrimitiveTypes, packet.op & 0xF) != 0;
            if (bPrimitive && !(packet.op & kOpAddresses) && packet.cVertexDwords) {
                EXPECT_EQ(cDwords % packet.cVertexDwords, 0u) << "a packet of parts of vertices";
                for (ULONG i = 0; i + packet.cVertexDwords <= cDwords; i += packet.cVertexDwords) {
                    const auto first = submission.words.begin() + at + i;
                    packet.vertices.emplace_back(first, first + packet.cVertexDwords);
                }
            }
            packets.push_back(packet);
            at += cDwords;
        }
    }
    return packets;
}

// The inline triangles and lines in the vertex engine's lists.
std::vector<Primitive> DecodePrimitives(const std::vector<Submission>& submissions) {
    std::vector<Primitive> primitives;
    for (const Packet& packet : DecodePackets(submissions)) {
        const DWORD type = packet.op & 0xF;
        if (type != kOpTriangleList && type != kOpLineList) continue;
        EXPECT_FALSE(packet.op & kOpAddresses);
        const ULONG cCorners = type == kOpTriangleList ? 3 : 2;
        EXPECT_EQ(packet.vertices.size() % cCorners, 0u) << "a packet of parts of primitives";
        for (size_t i = 0; i + cCorners <= packet.vertices.size(); i += cCorners) {
            const auto first = packet.vertices.begin() + i;
            primitives.push_back({packet.op, {first, first + cCorners}});
        }
    }
    return primitives;
}

// Setup vertices, which have no header: every range holds whole primitives of `cCorners` vertices.
std::vector<Words> DecodeSetupVertices(const std::vector<Submission>& submissions, ULONG cCorners) {
    std::vector<Words> vertices;
    for (const Submission& submission : submissions) {
        EXPECT_EQ(submission.words.size() % (cCorners * kSetupDwords), 0u);
        for (size_t at = 0; at + kSetupDwords <= submission.words.size(); at += kSetupDwords)
            vertices.emplace_back(submission.words.begin() + at,
                                  submission.words.begin() + at + kSetupDwords);
    }
    return vertices;
}

// Where this test finds things in the pre-transformed formats that it uses.
struct Layout {
    ULONG cDwords;
    ULONG iPointSize;  // 0 when absent
    ULONG iDiffuse;    // 0 when absent
    ULONG iSpecular;   // 0 when absent
    ULONG aiSet[8];
    ULONG acSet[8];
};

Layout LayoutOf(DWORD dwFVF) {
    Layout layout{};
    ULONG at = 4;
    if (dwFVF & D3DFVF_PSIZE) layout.iPointSize = at++;
    if (dwFVF & D3DFVF_DIFFUSE) layout.iDiffuse = at++;
    if (dwFVF & D3DFVF_SPECULAR) layout.iSpecular = at++;
    const ULONG cSets = dwFVF >> 8 & 0xF;
    for (ULONG i = 0; i < cSets; ++i) {
        layout.aiSet[i] = at;
        layout.acSet[i] = (dwFVF >> (16 + 2 * i) & 3) == 1 ? 3 : 2;
        at += layout.acSet[i];
    }
    layout.cDwords = at;
    return layout;
}

// Vertices on a small integer grid, so that every signed area is exact, zero included.
struct VertexData {
    VertexData(Random& random, DWORD dwFVF, ULONG cVertices) : format{dwFVF}, layout{LayoutOf(dwFVF)} {
        words.resize(cVertices * layout.cDwords);
        for (ULONG i = 0; i < cVertices; ++i) {
            DWORD* const p = &words[i * layout.cDwords];
            p[0] = Bits(static_cast<float>(random.Between(0, 12)));
            p[1] = Bits(static_cast<float>(random.Between(0, 12)));
            p[2] = Bits(random.Between(0, 1000) / 1000.0f);
            p[3] = Bits(random.Between(1, 100) / 10.0f);
            for (ULONG at = 4; at < layout.cDwords; ++at) {
                const bool bColor = at == layout.iDiffuse || at == layout.iSpecular;
                p[at] = bColor ? random.Next() : Bits(random.Between(-400, 400) / 64.0f);
            }
        }
    }

    const DWORD* Vertex(ULONG i) const { return &words[i * layout.cDwords]; }
    Words VertexWords(ULONG i) const { return {Vertex(i), Vertex(i) + layout.cDwords}; }

    operator sim::Vertices() const {
        sim::Vertices vertices;
        vertices.format = format;
        vertices.count = words.size() / layout.cDwords;
        vertices.bytes = std::as_bytes(std::span{words});
        return vertices;
    }

    DWORD format;
    Layout layout;
    Words words;
};

// The sign of (x1 - x0)(y2 - y0) - (x2 - x0)(y1 - y0), a zero counting by its sign.
bool IsAreaNegative(const DWORD* p0, const DWORD* p1, const DWORD* p2) {
    const float fArea = (Float(p1[0]) - Float(p0[0])) * (Float(p2[1]) - Float(p0[1])) -
                        (Float(p2[0]) - Float(p0[0])) * (Float(p1[1]) - Float(p0[1]));
    return std::signbit(fArea);
}

// Whether a triangle is drawn under a D3DCULL_ mode.
bool IsKept(DWORD dwCull, const DWORD* p0, const DWORD* p1, const DWORD* p2) {
    if (dwCull == D3DCULL_NONE) return true;
    return IsAreaNegative(p0, p1, p2) == (dwCull == D3DCULL_CW);
}

struct Triangle {
    ULONG ai[3];
};

std::vector<Triangle> ListTriangles(const std::vector<WORD>& indices) {
    std::vector<Triangle> triangles;
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
        triangles.push_back({{indices[i], indices[i + 1], indices[i + 2]}});
    return triangles;
}

// Triangle k of a fan as the chip is to get it: its rim, then the centre.
std::vector<Triangle> FanTriangles(ULONG cTriangles) {
    std::vector<Triangle> triangles;
    for (ULONG k = 0; k < cTriangles; ++k) triangles.push_back({{k + 1, k + 2, 0}});
    return triangles;
}

std::vector<Triangle> KeptTriangles(const VertexData& data, const std::vector<Triangle>& all, DWORD dwCull) {
    std::vector<Triangle> kept;
    for (const Triangle& t : all) {
        if (IsKept(dwCull, data.Vertex(t.ai[0]), data.Vertex(t.ai[1]), data.Vertex(t.ai[2])))
            kept.push_back(t);
    }
    return kept;
}

// The setup vertex of a source vertex, with the texture units fed from the coordinate sets given (or 0).
Words SetupVertexOf(const VertexData& data, ULONG iVertex, std::optional<ULONG> aiUnitSet[2],
                    DWORD dwAbsentSpecular) {
    const DWORD* const p = data.Vertex(iVertex);
    const Layout& layout = data.layout;
    Words vertex(kSetupDwords, 0);
    vertex[0] = p[0];
    vertex[1] = p[1];
    vertex[2] = Bits(Float(p[2]) * 65535.0f);
    vertex[3] = p[3];
    vertex[4] = layout.iDiffuse ? p[layout.iDiffuse] : 0xFFFFFFFF;
    vertex[5] = layout.iSpecular ? p[layout.iSpecular] : dwAbsentSpecular;
    for (ULONG iUnit = 0; iUnit < 2; ++iUnit) {
        const ULONG iFirst = 6 + 4 * iUnit;
        const std::optional<ULONG> set = aiUnitSet[iUnit];
        if (set && *set < 8 && layout.acSet[*set]) {
            vertex[iFirst] = p[layout.aiSet[*set]];
            vertex[iFirst + 1] = p[layout.aiSet[*set] + 1];
        }
        vertex[iFirst + 3] = Bits(1.0f);
    }
    return vertex;
}

class FrontEndTest : public testing::Test {
protected:
    FrontEndTest() { rig.Send(Commands{}.Texture(0, *textures_[0]).ColorOp(0, D3DTOP_MODULATE)); }

    D3DContext& Context() { return rig.Context(); }

    // Moves the stream on, so that the next batch finds only so many dwords left in its chunk.
    void LeaveRoom(ULONG cDwords) {
        CommandStream& stream = *Context().pCmdStream;
        ULONG* const pulAt = stream.pulEnd - cDwords;
        if (pulAt > stream.pulWrite) stream.pulWrite = stream.pulUnsubmitted = pulAt;
    }

    // A second stage that samples a texture too, from the set given.
    Commands TwoTextures(DWORD dwSecondSet) {
        return Commands{}
            .Texture(1, *textures_[1])
            .ColorOp(1, D3DTOP_MODULATE)
            .StageState(1, D3DTSS_TEXCOORDINDEX, dwSecondSet);
    }

    D3DRig rig{{.pipeline = Pipeline::VertexEngine}};
    Random random{20230};
    sim::SurfaceChain textures_[2] = {rig.Direct3D().CreateTexture({4, 4}),
                                      rig.Direct3D().CreateTexture({4, 4})};
};

// A vertex format with the coordinate sets that its two stages name, and whether the copier takes it.
struct CopyCase {
    DWORD dwFVF;
    std::optional<DWORD> secondSet;  // a second texture stage, from this set
    bool bCopied;
};

constexpr DWORD kColors = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR;
constexpr DWORD kDiffuseOnly = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

const CopyCase kCopyCases[] = {
    {kColors | D3DFVF_TEX1, {}, true},
    {kColors | D3DFVF_TEX1, 0, true},
    {kColors | D3DFVF_TEX1, 1, false},  // the one-set copiers feed both units from set 0 only
    {kDiffuseOnly | D3DFVF_TEX2, {}, true},
    {kDiffuseOnly | D3DFVF_TEX2, 1, true},
    {kColors | D3DFVF_TEX2, {}, false},
    {kColors | D3DFVF_TEX2, 1, true},
    {kColors | D3DFVF_TEX3, {}, true},
    {kColors | D3DFVF_TEX3, 1, true},
    {kColors | D3DFVF_TEX3, 2, false},
    {kColors | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0), {}, true},
    {kColors | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0), 0, false},
    {kColors | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(1), 1, true},
    {kColors | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(1), {}, false},
    {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, {}, false},
};

// What the chip must be given for a batch: setup vertices of the kept triangles when the copier takes
// it, and otherwise the same triangles, or all of them without culling, as an inline list.
void ExpectDrawn(const std::vector<Submission>& setup, const std::vector<Submission>& primitives,
                 const VertexData& data, const std::vector<Triangle>& triangles, DWORD dwCull, bool bCopied,
                 std::optional<ULONG> aiUnitSet[2]) {
    const std::vector<Triangle> kept = KeptTriangles(data, triangles, dwCull);
    if (bCopied) {
        const DWORD dwAbsentSpecular = 0xFF000000;
        std::vector<Words> expected;
        for (const Triangle& t : kept) {
            for (ULONG i : t.ai) expected.push_back(SetupVertexOf(data, i, aiUnitSet, dwAbsentSpecular));
        }
        EXPECT_EQ(DecodeSetupVertices(setup, 3), expected);
        EXPECT_TRUE(DecodePrimitives(primitives).empty()) << "copied triangles went to the vertex engine too";
        return;
    }
    std::vector<Primitive> expected;
    expected.reserve(kept.size());
    for (const Triangle& t : kept) {
        expected.push_back(
            {kOpMarked | kOpTriangleList,
             {data.VertexWords(t.ai[0]), data.VertexWords(t.ai[1]), data.VertexWords(t.ai[2])}});
    }
    EXPECT_TRUE(setup.empty()) << "setup vertices for a batch that the copiers do not take";
    EXPECT_EQ(DecodePrimitives(primitives), expected);
}

ULONG CountDwords(const std::vector<Submission>& submissions) {
    ULONG c = 0;
    for (const Submission& submission : submissions) c += submission.words.size();
    return c;
}

TEST_F(FrontEndTest, CopiersSendTheKeptTrianglesAsSetupVerticesAndCullingMembersTheRest) {
    for (const CopyCase& copy : kCopyCases) {
        for (const DWORD dwCull : {D3DCULL_CW, D3DCULL_CCW}) {
            for (const bool bFan : {false, true}) {
                SCOPED_TRACE(testing::Message() << "format " << std::hex << copy.dwFVF << " second set "
                                                << copy.secondSet.value_or(99) << " cull " << dwCull
                                                << (bFan ? " fan" : " list"));
                Commands states = Commands{}.State(D3DRENDERSTATE_CULLMODE, dwCull);
                if (copy.secondSet) {
                    states = TwoTextures(*copy.secondSet).State(D3DRENDERSTATE_CULLMODE, dwCull);
                } else {
                    states.ColorOp(1, D3DTOP_DISABLE);
                }
                rig.Send(states);

                const ULONG cTriangles = random.Between(1, 40);
                const ULONG cVertices = bFan ? cTriangles + 2 : random.Between(3, 30);
                const VertexData data{random, copy.dwFVF, cVertices};
                std::vector<WORD> indices;
                for (ULONG i = 0; i < 3 * cTriangles; ++i)
                    indices.push_back(random.Between(0, cVertices - 1));

                const Commands draw = bFan ? Commands{}.Draw(D3DPT_TRIANGLEFAN, cTriangles)
                                           : Commands{}.DrawIndexed(D3DPT_TRIANGLELIST, indices);
                rig.chip.RunUntilIdle();
                LeaveRoom(8 * random.Between(0, 400));
                SubmissionLog log{*Context().pCmdStream};
                rig.Send(draw, data);
                rig.chip.RunUntilIdle();

                const std::vector<Triangle> triangles =
                    bFan ? FanTriangles(cTriangles) : ListTriangles(indices);
                std::optional<ULONG> aiUnitSet[2] = {0, copy.secondSet};
                if (bFan && !copy.bCopied) {
                    EXPECT_TRUE(log.Tagged(kSetupTag).empty());  // its plain member culls nothing on the host
                    continue;
                }
                ExpectDrawn(log.Tagged(kSetupTag), log.Tagged(kPrimitiveTag), data, triangles, dwCull,
                            copy.bCopied, aiUnitSet);
                if (copy.bCopied) {
                    const ULONG cKept = KeptTriangles(data, triangles, dwCull).size();
                    EXPECT_EQ(CountDwords(log.Tagged(kSetupTag)), kTriangleSetupDwords * cKept);
                }
            }
        }
    }
}

// Each state alone keeps a batch from the copiers; pre-transformed triangles are then culled on the host
// while culling is on. A padded texture needs coordinates scaled, which only the vertex engine does.
TEST_F(FrontEndTest, ListsThatNoCopierTakesGoToTheCullingMemberOrThePlainOne) {
    const sim::SurfaceChain padded = rig.Direct3D().CreateTexture({3, 4});
    const struct {
        const char* name;
        Commands states;
        DWORD dwCull;
    } kCases[] = {
        {"no culling", Commands{}.State(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), D3DCULL_NONE},
        {"wireframe", Commands{}.State(D3DRENDERSTATE_FILLMODE, D3DFILL_WIREFRAME), D3DCULL_CW},
        {"fog", Commands{}.State(D3DRENDERSTATE_FOGENABLE, TRUE), D3DCULL_CW},
        {"padded texture", Commands{}.Texture(0, *padded), D3DCULL_CW},
        {"padded and counter-clockwise",
         Commands{}.Texture(0, *padded).State(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW), D3DCULL_CCW},
    };
    for (const auto& fallback : kCases) {
        SCOPED_TRACE(fallback.name);
        rig.Send(Commands{}
                     .State(D3DRENDERSTATE_CULLMODE, D3DCULL_CW)
                     .State(D3DRENDERSTATE_FILLMODE, D3DFILL_SOLID)
                     .State(D3DRENDERSTATE_FOGENABLE, FALSE)
                     .Texture(0, *textures_[0]));
        rig.Send(fallback.states);

        const VertexData data{random, D3DFVF_TLVERTEX, 12};
        std::vector<WORD> indices;
        for (ULONG i = 0; i < 3 * 30; ++i) indices.push_back(random.Between(0, 11));
        rig.chip.RunUntilIdle();
        LeaveRoom(8 * random.Between(1000, 3000));
        SubmissionLog log{*Context().pCmdStream};
        rig.Send(Commands{}.DrawIndexed(D3DPT_TRIANGLELIST, indices), data);
        rig.chip.RunUntilIdle();

        std::optional<ULONG> aiUnitSet[2] = {0, {}};
        const std::vector<Submission> primitives = log.Tagged(kPrimitiveTag);
        ExpectDrawn(log.Tagged(kSetupTag), primitives, data, ListTriangles(indices), fallback.dwCull, false,
                    aiUnitSet);
        // The culling member asks for more room than any chunk has.
        for (const Submission& submission : primitives) {
            const bool bCulledRun = (submission.words[0] & 0xFF) == (kOpMarked | kOpTriangleList);
            if (bCulledRun && fallback.dwCull != D3DCULL_NONE) {
                EXPECT_TRUE(submission.bAtChunkStart);
            }
        }
    }
}

// Points, lines and strips, plain and indexed, in both shade modes, with coordinate sets that the
// vertex has and that it lacks: a number of 8 or more names none.
TEST_F(FrontEndTest, PointsAndLinesOfPreTransformedVerticesBecomeSetupVertices) {
    constexpr float kPointSize = 3.0f;
    rig.Send(Commands{}
                 .FloatState(D3DRS_POINTSIZE_MIN, 0.0f)
                 .FloatState(D3DRS_POINTSIZE_MAX, 64.0f)
                 .FloatState(D3DRS_POINTSIZE, kPointSize));
    const struct {
        DWORD type;
        bool bIndexed;
    } kDraws[] = {{D3DPT_LINELIST, false},
                  {D3DPT_LINESTRIP, false},
                  {D3DPT_LINELIST, true},
                  {D3DPT_LINESTRIP, true},
                  {D3DPT_POINTLIST, false}};
    constexpr DWORD kFormat = kColors | D3DFVF_TEX2;
    for (const auto& draw : kDraws) {
        for (const DWORD dwShade : {D3DSHADE_FLAT, D3DSHADE_GOURAUD}) {
            const DWORD aSet[2] = {random.OneOf<DWORD>({0, 1, 8, 31}), random.OneOf<DWORD>({0, 1, 2, 9})};
            SCOPED_TRACE(testing::Message() << "type " << draw.type << (draw.bIndexed ? " indexed" : "")
                                            << " shade " << dwShade << " sets " << aSet[0] << " " << aSet[1]);
            rig.Send(Commands{}
                         .State(D3DRENDERSTATE_SHADEMODE, dwShade)
                         .StageState(0, D3DTSS_TEXCOORDINDEX, aSet[0])
                         .StageState(1, D3DTSS_TEXCOORDINDEX, aSet[1]));

            const ULONG cPrimitives = random.Between(1, 20);
            const ULONG cCorners = draw.type == D3DPT_POINTLIST ? 1 : 2;
            const bool bStrip = draw.type == D3DPT_LINESTRIP;
            const ULONG cPlaces = bStrip ? cPrimitives + 1 : cPrimitives * cCorners;
            const ULONG cVertices = draw.bIndexed ? 16 : cPlaces;
            const VertexData data{random, kFormat, cVertices};
            std::vector<WORD> indices;
            for (ULONG i = 0; i < cPlaces; ++i)
                indices.push_back(draw.bIndexed ? random.Between(0, cVertices - 1) : i);

            const Commands commands = draw.bIndexed ? Commands{}.DrawIndexed(draw.type, indices)
                                                    : Commands{}.Draw(draw.type, cPrimitives);
            rig.chip.RunUntilIdle();
            LeaveRoom(8 * random.Between(0, 200));
            SubmissionLog log{*Context().pCmdStream};
            rig.Send(commands, data);
            rig.chip.RunUntilIdle();

            std::optional<ULONG> aiUnitSet[2] = {aSet[0], aSet[1]};
            std::vector<Words> expected;
            for (ULONG i = 0; i < cPrimitives; ++i) {
                const ULONG iFirstPlace = bStrip ? i : i * cCorners;
                for (ULONG iCorner = 0; iCorner < cCorners; ++iCorner) {
                    Words vertex = SetupVertexOf(data, indices[iFirstPlace + iCorner], aiUnitSet, 0);
                    vertex[8] = Bits(kPointSize);
                    if (iCorner == 1 && dwShade == D3DSHADE_FLAT) {
                        const Words& first = expected.back();
                        vertex[4] = first[4];
                        vertex[5] = (vertex[5] & 0xFF000000) | (first[5] & 0x00FFFFFF);
                    }
                    expected.push_back(vertex);
                }
            }
            EXPECT_EQ(DecodeSetupVertices(log.Tagged(kSetupTag), cCorners), expected);
            EXPECT_TRUE(DecodePrimitives(log.Tagged(kPrimitiveTag)).empty());
        }
    }
}

// A size that the vertex carries is held between the limits, and lines carry it as well.
TEST_F(FrontEndTest, PointsAndLinesTakeTheSizeOfTheirVertexWithinTheLimits) {
    rig.Send(Commands{}
                 .FloatState(D3DRS_POINTSIZE_MIN, 2.0f)
                 .FloatState(D3DRS_POINTSIZE_MAX, 8.0f)
                 .FloatState(D3DRS_POINTSIZE, 5.0f)
                 .State(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD)
                 .StageState(0, D3DTSS_TEXCOORDINDEX, 0)
                 .StageState(1, D3DTSS_TEXCOORDINDEX, 1));
    constexpr float kSizes[] = {0.5f, 2.0f, 3.25f, 8.0f, 40.0f};
    constexpr float kHeld[] = {2.0f, 2.0f, 3.25f, 8.0f, 8.0f};
    constexpr ULONG cVertices = 2 * std::size(kSizes);
    for (const DWORD dwType : {D3DPT_POINTLIST, D3DPT_LINELIST}) {
        SCOPED_TRACE(dwType);
        VertexData data{random, kColors | D3DFVF_PSIZE | D3DFVF_TEX1, cVertices};
        for (ULONG i = 0; i < cVertices; ++i)
            data.words[i * data.layout.cDwords + data.layout.iPointSize] =
                Bits(kSizes[i % std::size(kSizes)]);
        const ULONG cCorners = dwType == D3DPT_POINTLIST ? 1 : 2;
        rig.chip.RunUntilIdle();
        SubmissionLog log{*Context().pCmdStream};
        rig.Send(Commands{}.Draw(dwType, cVertices / cCorners), data);
        rig.chip.RunUntilIdle();

        std::optional<ULONG> aiUnitSet[2] = {0, 1};
        std::vector<Words> expected;
        for (ULONG i = 0; i < cVertices; ++i) {
            expected.push_back(SetupVertexOf(data, i, aiUnitSet, 0));
            expected.back()[8] = Bits(kHeld[i % std::size(kHeld)]);
        }
        EXPECT_EQ(DecodeSetupVertices(log.Tagged(kSetupTag), cCorners), expected);
    }
}

// A run takes a quarter of the room at most, and starts a new chunk unless there is room for all that
// remain: a full chunk of 32768 dwords holds 585 points, and the other 415 go into another.
TEST_F(FrontEndTest, ManyPointsGoInRunsOfAQuarterOfAFreshChunk) {
    ASSERT_EQ(Context().pCmdStream->cjChunk, 128u * 1024);
    const VertexData data{random, D3DFVF_TLVERTEX, 1000};
    rig.chip.RunUntilIdle();
    SubmissionLog log{*Context().pCmdStream};
    rig.Send(Commands{}.Draw(D3DPT_POINTLIST, 1000), data);
    rig.chip.RunUntilIdle();

    std::vector<size_t> runs;
    for (const Submission& submission : log.Tagged(kSetupTag))
        runs.push_back(submission.words.size() / kSetupDwords);
    EXPECT_EQ(runs, (std::vector<size_t>{585, 415}));
}

// A padded texture needs its coordinates scaled, which only the vertex engine does.
TEST_F(FrontEndTest, LinesWithAPaddedTextureGoToTheVertexEngine) {
    const sim::SurfaceChain padded = rig.Direct3D().CreateTexture({3, 4});
    rig.Send(Commands{}.Texture(0, *padded).State(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD));
    const VertexData data{random, D3DFVF_TLVERTEX, 6};
    rig.chip.RunUntilIdle();
    SubmissionLog log{*Context().pCmdStream};
    rig.Send(Commands{}.Draw(D3DPT_LINELIST, 3), data);
    rig.chip.RunUntilIdle();

    EXPECT_TRUE(log.Tagged(kSetupTag).empty());
    std::vector<Primitive> expected;
    for (ULONG i = 0; i < 3; ++i)
        expected.push_back({kOpMarked | kOpLineList, {data.VertexWords(2 * i), data.VertexWords(2 * i + 1)}});
    EXPECT_EQ(DecodePrimitives(log.Tagged(kPrimitiveTag)), expected);
}

// A fan whose second triangle winds the other way: V0 (0, 0), V1 (10, 0), V2 (10, 10), V3 (20, 5), V4 (5,
// 20). Its first and last triangles have a positive area in the outline's test, the second a negative.
std::array<ScreenVertex, 5> MixedFan() {
    constexpr float kAt[5][2] = {{0, 0}, {10, 0}, {10, 10}, {20, 5}, {5, 20}};
    constexpr D3DCOLOR kDiffuse[5] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005};
    constexpr D3DCOLOR kSpecular[5] = {0x10000011, 0x20000022, 0x30000033, 0x40000044, 0x50000055};
    std::array<ScreenVertex, 5> fan;
    for (ULONG i = 0; i < fan.size(); ++i) {
        fan[i] = {
            .x = kAt[i][0], .y = kAt[i][1], .diffuse = kDiffuse[i], .specular = kSpecular[i], .u = i * 0.25f};
    }
    return fan;
}

Words WordsOf(const ScreenVertex& vertex) {
    Words words(sizeof vertex / sizeof(DWORD));
    std::memcpy(words.data(), &vertex, sizeof vertex);
    return words;
}

TEST_F(FrontEndTest, WireframeFansSendTheEdgesThatTheirFlagsAllowOfTheTrianglesThatAreKept) {
    using Line = std::array<ULONG, 2>;
    const struct {
        DWORD dwFlags;
        DWORD dwCull;
        std::vector<Line> lines;  // vertex numbers, in the order sent
    } kCases[] = {
        {~0u, D3DCULL_NONE, {{1, 2}, {0, 1}, {2, 3}, {3, 4}, {4, 0}}},
        {0, D3DCULL_NONE, {}},
        {0x6, D3DCULL_NONE, {{1, 2}, {2, 3}}},
        // The skipped triangle uses up its flag, so the last one still reads its own.
        {~0u, D3DCULL_CCW, {{1, 2}, {0, 1}, {3, 4}, {4, 0}}},
        {~0u & ~0x8u, D3DCULL_CCW, {{1, 2}, {0, 1}, {4, 0}}},
        {~0u, D3DCULL_CW, {{2, 3}}},
    };
    const std::array<ScreenVertex, 5> fan = MixedFan();
    for (const auto& outline : kCases) {
        for (const DWORD dwShade : {D3DSHADE_GOURAUD, D3DSHADE_FLAT}) {
            SCOPED_TRACE(testing::Message() << "flags " << std::hex << outline.dwFlags << " cull "
                                            << outline.dwCull << " shade " << dwShade);
            rig.Send(Commands{}
                         .State(D3DRENDERSTATE_FILLMODE, D3DFILL_WIREFRAME)
                         .State(D3DRENDERSTATE_CULLMODE, outline.dwCull)
                         .State(D3DRENDERSTATE_SHADEMODE, dwShade));
            rig.chip.RunUntilIdle();
            SubmissionLog log{*Context().pCmdStream};
            rig.Send(Commands{}.DrawInlineFan(fan, outline.dwFlags));
            rig.chip.RunUntilIdle();

            // The flat colour is that of the triangle's first rim vertex, the fog each vertex's own.
            const auto rimStartOf = [](const Line& line) {
                if (line[1] == 0) return line[0] - 1;  // the closing edge
                return line[0] == 0 ? line[1] : line[0];
            };
            std::vector<Primitive> expected;
            for (const Line& line : outline.lines) {
                Primitive primitive{kOpLineList, {}};
                for (ULONG i : line) {
                    ScreenVertex vertex = fan[i];
                    if (dwShade == D3DSHADE_FLAT) {
                        const ScreenVertex& flat = fan[rimStartOf(line)];
                        vertex.diffuse = flat.diffuse;
                        vertex.specular = (vertex.specular & 0xFF000000) | (flat.specular & 0x00FFFFFF);
                    }
                    primitive.vertices.push_back(WordsOf(vertex));
                }
                expected.push_back(primitive);
            }
            const std::vector<Submission> submitted = log.Tagged(kPrimitiveTag);
            EXPECT_EQ(DecodePrimitives(submitted), expected);
            if (outline.lines.empty()) {
                const bool bSentEmpty = std::ranges::any_of(
                    DecodePackets(submitted),
                    [](const Packet& packet) { return packet.op == kOpLineList && packet.vertices.empty(); });
                EXPECT_TRUE(bSentEmpty) << "no packet without lines";
            }
        }
    }
}

// The flags have a bit for 32 edges only: the rim and closing edges behind them are never drawn.
TEST_F(FrontEndTest, AWireframeFanHasNoEdgesBeyondItsFlags) {
    constexpr ULONG kTriangles = 34;
    std::vector<ScreenVertex> fan(kTriangles + 2);
    for (ULONG i = 0; i < fan.size(); ++i) {
        const float angle = 6.0f * i / fan.size();
        fan[i] = {.x = 16 + 15 * std::cos(angle), .y = 16 + 15 * std::sin(angle), .diffuse = 0xFF000000 | i};
    }
    rig.Send(Commands{}
                 .State(D3DRENDERSTATE_FILLMODE, D3DFILL_WIREFRAME)
                 .State(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE)
                 .State(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD));
    rig.chip.RunUntilIdle();
    SubmissionLog log{*Context().pCmdStream};
    rig.Send(Commands{}.DrawInlineFan(fan));
    rig.chip.RunUntilIdle();

    std::vector<Primitive> expected = {{kOpLineList, {WordsOf(fan[1]), WordsOf(fan[2])}},
                                       {kOpLineList, {WordsOf(fan[0]), WordsOf(fan[1])}}};
    for (ULONG k = 2; k < 32; ++k) expected.push_back({kOpLineList, {WordsOf(fan[k]), WordsOf(fan[k + 1])}});
    EXPECT_EQ(DecodePrimitives(log.Tagged(kPrimitiveTag)), expected);
}

// Over the whole ring: the current chunk's is the stream's own.
ULONG CountHolds(const CommandStream& stream) {
    ULONG cHolds = 0;
    const StreamChunk* pChunk = stream.pCurrent;
    do {
        cHolds += pChunk->cHolds;
        pChunk = pChunk->pNext;
    } while (pChunk != stream.pCurrent);
    return cHolds;
}

// The culling member of two passes, called as the front end of a two-pass slot calls it: a batch in one
// run is copied once and submitted twice, a longer one copied again, and one that is culled whole is sent
// once, as nothing.
TEST_F(FrontEndTest, TheTwoPassCullingMemberRepeatsARunOrCopiesTheBatchAgain) {
    rig.Send(Commands{}.State(D3DRENDERSTATE_CULLMODE, D3DCULL_CW));
    const VertexData data{random, D3DFVF_TLVERTEX, 12};
    rig.Send(Commands{}.Draw(D3DPT_TRIANGLELIST, 1), data);  // for the vertex format's state

    constexpr ULONG kTwoPassListSlot = 9 * 16 + 8 + 4 + 2;
    const ULONG cChunkTriangles = Context().pCmdStream->cjChunk / sizeof(DWORD) / (3 * data.layout.cDwords);
    for (const ULONG cTriangles : {ULONG{0}, ULONG{1}, ULONG{25}, cChunkTriangles + 100}) {
        for (const bool bAllCulled : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << cTriangles << " triangles" << (bAllCulled ? ", all culled" : ""));
            std::vector<WORD> indices;
            for (ULONG i = 0; i < cTriangles; ++i) {
                const WORD iFirst = random.Between(0, 9);
                const Triangle drawn{{iFirst, ULONG(iFirst + 1), ULONG(iFirst + 2)}};
                const bool bDrawn = IsKept(D3DCULL_CW, data.Vertex(drawn.ai[0]), data.Vertex(drawn.ai[1]),
                                           data.Vertex(drawn.ai[2]));
                const bool bCull = bAllCulled || random.OneIn(3);
                // Either order of two corners makes one triangle kept and the other culled, or both
                // culled if it has no area.
                const bool bSwap = bDrawn == bCull;
                indices.insert(indices.end(), {WORD(drawn.ai[0]), WORD(drawn.ai[bSwap ? 2 : 1]),
                                               WORD(drawn.ai[bSwap ? 1 : 2])});
            }
            const std::vector<Triangle> kept = KeptTriangles(data, ListTriangles(indices), D3DCULL_CW);
            const PrimitiveBatch batch{
                .pVertices = reinterpret_cast<const BYTE*>(data.words.data()),
                .dwVertexAddr = 0,
                .pIndices = indices.data(),
                .dwCount = cTriangles,
                .pVertexBuffer = nullptr,
            };
            rig.chip.RunUntilIdle();
            LeaveRoom(8 * random.Between(0, 2000));
            SubmissionLog log{*Context().pCmdStream};
            EXPECT_TRUE(PrimitiveEmitTable[kTwoPassListSlot](Context(), batch));
            rig.chip.RunUntilIdle();

            std::vector<Primitive> once;
            once.reserve(kept.size());
            for (const Triangle& t : kept) {
                once.push_back(
                    {kOpMarked | kOpTriangleList,
                     {data.VertexWords(t.ai[0]), data.VertexWords(t.ai[1]), data.VertexWords(t.ai[2])}});
            }
            std::vector<Primitive> twice = once;
            twice.insert(twice.end(), once.begin(), once.end());
            const std::vector<Submission> submitted = log.Tagged(kPrimitiveTag);
            EXPECT_EQ(DecodePrimitives(submitted), twice);

            std::vector<Submission> runs;
            std::ranges::copy_if(submitted, std::back_inserter(runs), [](const Submission& submission) {
                return (submission.words[0] & 0xFF) == (kOpMarked | kOpTriangleList);
            });
            if (!kept.empty() && cTriangles < cChunkTriangles) {
                ASSERT_EQ(runs.size(), 2u) << "a run that fits is sent twice";
                EXPECT_EQ(runs[0].pulStart, runs[1].pulStart) << "a run that fits was copied again";
            }
            EXPECT_EQ(CountHolds(*Context().pCmdStream), 1u) << "a hold outlives the draw";
        }
    }
}

// Three stages that the chip draws in two passes: the second samples what the first drew, through the
// vertex's own position, and the third stage's coordinates.
class TwoPassFrontEndTest : public FrontEndTest {
protected:
    TwoPassFrontEndTest() {
        rig.Send(TwoTextures(1)
                     .Texture(2, *third_)
                     .ColorOp(2, D3DTOP_SUBTRACT)
                     .State(D3DRENDERSTATE_CULLMODE, D3DCULL_CW));
    }

    sim::SurfaceChain third_ = rig.Direct3D().CreateTexture({4, 4});
};

// The expected setup vertices of both passes.
std::vector<Words> TwoPassSetupVertices(const VertexData& data, const std::vector<ULONG>& places,
                                        ULONG iThirdSet, DWORD dwAbsentSpecular) {
    std::vector<Words> vertices;
    for (const bool bSecond : {false, true}) {
        std::optional<ULONG> aiUnitSet[2] = {0, bSecond ? iThirdSet : 1};
        for (ULONG i : places) {
            Words vertex = SetupVertexOf(data, i, aiUnitSet, dwAbsentSpecular);
            if (bSecond) {
                vertex[6] = vertex[0];
                vertex[7] = vertex[1];
            }
            vertices.push_back(vertex);
        }
    }
    return vertices;
}

// In any fill mode, though a wireframe fan is split before it gets here. The first pass of a fan sends each
// triangle on its own.
TEST_F(TwoPassFrontEndTest, CopiersSendTheKeptTrianglesOnceForEachPass) {
    for (const DWORD dwFVF : {kColors | D3DFVF_TEX2, kColors | D3DFVF_TEX3}) {
        for (const bool bFan : {false, true}) {
            SCOPED_TRACE(testing::Message() << "format " << std::hex << dwFVF << (bFan ? " fan" : " list"));
            const ULONG iThirdSet = dwFVF == (kColors | D3DFVF_TEX2) ? 1 : 2;
            rig.Send(Commands{}
                         .StageState(2, D3DTSS_TEXCOORDINDEX, iThirdSet)
                         .State(D3DRENDERSTATE_FILLMODE, bFan ? D3DFILL_SOLID : D3DFILL_WIREFRAME));
            ASSERT_TRUE(Context().hw.dwModeWord & 0x80000) << "not drawn in two passes";

            const ULONG cTriangles = random.Between(1, 30);
            const ULONG cVertices = bFan ? cTriangles + 2 : 20;
            const VertexData data{random, dwFVF, cVertices};
            std::vector<WORD> indices;
            for (ULONG i = 0; i < 3 * cTriangles; ++i) indices.push_back(random.Between(0, cVertices - 1));
            rig.chip.RunUntilIdle();
            LeaveRoom(8 * random.Between(0, 400));
            SubmissionLog log{*Context().pCmdStream};
            rig.Send(bFan ? Commands{}.Draw(D3DPT_TRIANGLEFAN, cTriangles)
                          : Commands{}.DrawIndexed(D3DPT_TRIANGLELIST, indices),
                     data);
            rig.chip.RunUntilIdle();

            const std::vector<Triangle> kept =
                KeptTriangles(data, bFan ? FanTriangles(cTriangles) : ListTriangles(indices), D3DCULL_CW);
            std::vector<ULONG> places;
            for (const Triangle& t : kept) places.insert(places.end(), std::begin(t.ai), std::end(t.ai));
            const std::vector<Submission> setup = log.Tagged(kSetupTag);
            EXPECT_EQ(DecodeSetupVertices(setup, 3),
                      TwoPassSetupVertices(data, places, iThirdSet, 0xFF000000));
            EXPECT_EQ(CountDwords(setup), 2 * kTriangleSetupDwords * kept.size());
            EXPECT_TRUE(DecodePrimitives(log.Tagged(kPrimitiveTag)).empty());
            if (bFan) {
                ASSERT_GE(setup.size(), kept.size());
                const auto first = setup.begin();
                EXPECT_TRUE(std::all_of(first, first + kept.size(), [](const Submission& submission) {
                    return submission.words.size() == kTriangleSetupDwords;
                })) << "a triangle of the first pass that shares its submission";
            }
        }
    }
}

TEST_F(TwoPassFrontEndTest, PointsAreSentOnceForEachPass) {
    constexpr float kPointSize = 2.0f;
    rig.Send(Commands{}
                 .FloatState(D3DRS_POINTSIZE_MIN, 0.0f)
                 .FloatState(D3DRS_POINTSIZE_MAX, 64.0f)
                 .FloatState(D3DRS_POINTSIZE, kPointSize)
                 .StageState(2, D3DTSS_TEXCOORDINDEX, 9));  // names no set
    const VertexData data{random, kColors | D3DFVF_TEX2, 7};
    rig.chip.RunUntilIdle();
    SubmissionLog log{*Context().pCmdStream};
    rig.Send(Commands{}.Draw(D3DPT_POINTLIST, 7), data);
    rig.chip.RunUntilIdle();

    std::vector<Words> expected = TwoPassSetupVertices(data, {0, 1, 2, 3, 4, 5, 6}, 9, 0);
    for (Words& vertex : expected) vertex[8] = Bits(kPointSize);
    EXPECT_EQ(DecodeSetupVertices(log.Tagged(kSetupTag), 1), expected);
}

// For each program that the pipeline builder was asked for since `cFrom` requests: whether it is a second
// pass's, which samples what the first pass drew.
std::vector<bool> SecondPassRequests(const D3DContext& ctx, ULONG cFrom) {
    const RequestHistory& history = ctx.spClient.pInstance->History;
    std::vector<bool> passes;
    for (ULONG i = cFrom; i < history.cNoted; ++i) {
        const StateKey& key = history.aNotes[i % RequestHistory::kCapacity].key;
        passes.push_back(std::ranges::any_of(key.aTexture, [](const TextureKey& texture) {
            return texture.generation == TexGen::FirstPassBuffer;
        }));
    }
    return passes;
}

// Each pass is validated before its runs, an empty batch included, and the draw ends with the validation that
// puts the first pass's words back, which leaves the textures to be sent again. Lines of a wireframe fan and
// a batch that is culled whole take the first pass alone, and end the same way.
TEST_F(TwoPassFrontEndTest, ValidatesEachPassInTurnAndThenEndsTheDraw) {
    constexpr ULONG kStripSlot = 10 * 16 + 8 + 4 + 2;
    constexpr ULONG kFanSlot = 11 * 16 + 8 + 4 + 2;
    constexpr ULONG kListSlot = 9 * 16 + 8 + 4 + 2;
    const VertexData data{random, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, 12};
    rig.Send(Commands{}.Draw(D3DPT_TRIANGLELIST, 1), data);  // for the vertex format's state
    ASSERT_TRUE(Context().hw.dwModeWord & 0x80000) << "not drawn in two passes";

    // Two triangles that face either way, so that one of them is culled.
    std::vector<WORD> facing = {0, 1, 2, 0, 2, 1};
    const std::vector<WORD> culled = KeptTriangles(data, {{{0, 1, 2}}}, D3DCULL_CW).empty()
                                         ? std::vector<WORD>{0, 1, 2}
                                         : std::vector<WORD>{0, 2, 1};
    const std::vector<WORD> strip = {0, 1, 2, 3, 4};
    const struct {
        const char* what;
        PrimitiveEmitter emit;
        PrimitiveClass primitiveClass;  // as the caller selects it
        const std::vector<WORD>* pIndices;
        ULONG cPrimitives;
        std::vector<bool> passes;
    } kCases[] = {
        // Neighbours differ in their keys, since an unchanged key is not asked for again.
        {"strip", PrimitiveEmitTable[kStripSlot], PrimitiveClass::Triangles, &strip, 3, {false, true}},
        {"wireframe fan", EmitTriFanImmWireframe, PrimitiveClass::Lines, nullptr, 3, {false}},
        {"empty strip", PrimitiveEmitTable[kStripSlot], PrimitiveClass::Triangles, &strip, 0, {false, true}},
        {"fan", PrimitiveEmitTable[kFanSlot], PrimitiveClass::Triangles, &strip, 3, {false, true}},
        {"flat wireframe fan", EmitTriFanImmWireframeFlat, PrimitiveClass::Lines, nullptr, 3, {false}},
        {"culled list", PrimitiveEmitTable[kListSlot], PrimitiveClass::Triangles, &facing, 2, {false, true}},
        {"list culled whole", PrimitiveEmitTable[kListSlot], PrimitiveClass::Triangles, &culled, 1, {false}},
    };
    Context().dwImmEdgeFlags = ~0u;
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.what);
        const PrimitiveBatch batch{
            .pVertices = reinterpret_cast<const BYTE*>(data.words.data()),
            .dwVertexAddr = 0,
            .pIndices = test.pIndices ? test.pIndices->data() : nullptr,
            .dwCount = test.cPrimitives,
            .pVertexBuffer = nullptr,
        };
        rig.chip.RunUntilIdle();
        const ULONG cBefore = Context().spClient.pInstance->History.cNoted;
        SelectPrimitiveMode(Context(), test.primitiveClass);
        DeriveTextureState(Context());
        EXPECT_TRUE(test.emit(Context(), batch));
        rig.chip.RunUntilIdle();
        EXPECT_EQ(SecondPassRequests(Context(), cBefore), test.passes);
        EXPECT_TRUE(Context().ve.dwVeDirty & upload::kTextures) << "the draw was not ended";
    }
}

// Says where two long sequences part, rather than printing them whole.
template <typename T>
void ExpectSameSequence(const std::vector<T>& actual, const std::vector<T>& expected) {
    EXPECT_EQ(actual.size(), expected.size());
    const auto [itActual, itExpected] = std::ranges::mismatch(actual, expected);
    EXPECT_TRUE(itActual == actual.end() && itExpected == expected.end())
        << "they part at " << itActual - actual.begin();
}

// The segments of the inline line lists and strips in the vertex engine's lists, each as its two vertices.
std::vector<std::array<Words, 2>> DecodeSegments(const std::vector<Submission>& submissions,
                                                 ULONG& cStripRuns) {
    constexpr DWORD kOpLineStrip = 0xD;
    std::vector<std::array<Words, 2>> segments;
    for (const Packet& packet : DecodePackets(submissions)) {
        const DWORD type = packet.op & 0xF;
        if (type != kOpLineList && type != kOpLineStrip) continue;
        EXPECT_EQ(packet.op & 0xF0, kOpMarked) << "not an inline packet";
        const std::vector<Words>& vertices = packet.vertices;
        const bool bStrip = type == kOpLineStrip;
        if (bStrip) {
            ++cStripRuns;
            EXPECT_GE(vertices.size(), 3u) << "a strip of one segment";
        }
        for (size_t i = 0; i + 1 < vertices.size(); i += bStrip ? 1 : 2)
            segments.push_back({vertices[i], vertices[i + 1]});
    }
    return segments;
}

// Vertices that the engine transforms pass the set-up front ends by, to the inline members: lists and
// flat strips as pairs, smooth strips as strips that repeat the vertex where a chunk cut them.
TEST_F(FrontEndTest, LinesThatTheEngineTransformsGoToTheInlineMembers) {
    constexpr DWORD kFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    for (const DWORD type : {D3DPT_LINELIST, D3DPT_LINESTRIP}) {
        for (const bool bIndexed : {false, true}) {
            for (const DWORD dwShade : {D3DSHADE_FLAT, D3DSHADE_GOURAUD}) {
                SCOPED_TRACE(testing::Message()
                             << "type " << type << (bIndexed ? " indexed" : "") << " shade " << dwShade);
                rig.Send(Commands{}.State(D3DRENDERSTATE_SHADEMODE, dwShade));
                const bool bStrip = type == D3DPT_LINESTRIP;
                // Some longer than a chunk holds.
                const ULONG cSegments = random.OneOf<ULONG>(
                    {1, ULONG(random.Between(2, 300)), ULONG(random.Between(8500, 9500))});
                const ULONG cPlaces = bStrip ? cSegments + 1 : 2 * cSegments;
                const ULONG cVertices = bIndexed ? 40 : cPlaces;
                Words words;
                for (ULONG i = 0; i < 4 * cVertices; ++i)
                    words.push_back(Bits(random.Between(-50, 50) / 8.0f));
                sim::Vertices vertices;
                vertices.format = kFormat;
                vertices.count = cVertices;
                vertices.bytes = std::as_bytes(std::span{words});
                std::vector<WORD> indices;
                for (ULONG i = 0; i < cPlaces; ++i)
                    indices.push_back(bIndexed ? random.Between(0, cVertices - 1) : i);

                rig.chip.RunUntilIdle();
                LeaveRoom(8 * random.Between(90, 300));
                SubmissionLog log{*Context().pCmdStream};
                rig.Send(bIndexed ? Commands{}.DrawIndexed(type, indices) : Commands{}.Draw(type, cSegments),
                         vertices);
                rig.chip.RunUntilIdle();

                const auto vertex = [&](ULONG iPlace) {
                    const auto first = words.begin() + 4 * indices[iPlace];
                    return Words(first, first + 4);
                };
                std::vector<std::array<Words, 2>> expected;
                for (ULONG i = 0; i < cSegments; ++i) {
                    const ULONG iFirst = bStrip ? i : 2 * i;
                    expected.push_back({vertex(iFirst), vertex(iFirst + 1)});
                }
                ULONG cStripRuns = 0;
                ExpectSameSequence(DecodeSegments(log.Tagged(kPrimitiveTag), cStripRuns), expected);
                EXPECT_TRUE(log.Tagged(kSetupTag).empty());
                const bool bSharesVertices = bStrip && dwShade != D3DSHADE_FLAT && cSegments > 1;
                EXPECT_EQ(cStripRuns > 0, bSharesVertices);
            }
        }
    }
}

}  // namespace
