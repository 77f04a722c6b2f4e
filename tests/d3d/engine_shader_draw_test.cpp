// The draws of shaders that the vertex engine runs, with a program written here that passes the position and
// the diffuse colour on: each draw must give the picture of the same vertices drawn by the commands of
// DirectX 7 with identity transforms, whether the engine takes the vertices or their addresses and however
// the runs are cut, and leave the fixed functions as it found them.
#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "chip/vertex_isa.h"
#include "chip/vertex_packets.h"
#include "d3d/buffers.h"
#include "d3d/context.h"
#include "d3d/shader_draw.h"
#include "tests/support/pictures.h"
#include "tests/support/stream_rig.h"
#include "tests/support/vertex_rig.h"
#include "vertex_engine/microcode.h"
#include "vertex_engine/shader_record.h"
#include "vertex_engine/sub_key.h"

namespace {

using sim::Commands;

// A vertex of the fixed functions with room behind it, so that a few hundred of them fill a chunk.
template <DWORD kDwords>
struct PaddedVertex {
    BandVertex band;
    float padding[kDwords - sizeof(BandVertex) / sizeof(DWORD)];
};
using WideVertex = PaddedVertex<128>;

constexpr DWORD kNarrowDwords = sizeof(BandVertex) / sizeof(DWORD);
constexpr DWORD kWideDwords = sizeof(WideVertex) / sizeof(DWORD);

// What the engine's fetch makes of a BandVertex: the position and a packed colour.
constexpr DWORD kBandInput = ve_format::kDiffuse(ve_format::kPackedColor) | ve_format::kSetsInOrder;

// The compiled form of a shader: a record whose one label is the entry, and its code. Its key holds the
// serial number that tells it from every other shader.
std::vector<DWORD> ShaderImage(const std::vector<std::uint32_t>& code, ULONG serial) {
    constexpr USHORT kEntryLabel = 22;
    MicrocodeHeader header{};
    StateKey key{};
    SetShaderSerial(key, serial);
    SetSubKey(header, {RecordKind::Shader, key});
    header.wHeaderDwords = kRecordFixedDwords + 1;
    header.wCodeDwords = static_cast<USHORT>(code.size());
    header.wLabelCount = 1;
    std::vector<DWORD> image(kRecordFixedDwords);
    std::memcpy(image.data(), &header, sizeof header);
    image.push_back(std::bit_cast<DWORD>(MicrocodeLabel{kEntryLabel, 0}));
    image.insert(image.end(), code.begin(), code.end());
    LocateRegions(*reinterpret_cast<MicrocodeRecord*>(image.data()));
    return image;
}

// A shader record as the engine's compiler leaves it. It takes the position and, unless told otherwise,
// the diffuse colour from a stream vertex of `vertexDwords`.
struct EngineShader {
    EngineShader(DWORD handle, DWORD vertexDwords, bool copiesColour = true)
        : image{ShaderImage(copiesColour ? CopyingShader(ve::input::kDiffuse, ve::output::kDiffuse)
                                         : CopyingShader(ve::input::kPosition, ve::output::kPosition, false),
                            handle)} {
        record->dwHandle = handle;
        record->dwFlags = shader_flag::kOnEngine;
        record->dwStreamCount = 1;
        record->Streams[0].dwVertexDwords = vertexDwords;
        record->dwVertexDwords = vertexDwords;
        record->dwInputFormat = kBandInput;
        record->pCode = reinterpret_cast<BYTE*>(image.data());
        record->dwCodeSize = image.size() * sizeof(DWORD);
    }

    std::vector<DWORD> image;
    std::unique_ptr<VertexShaderRecord> record = std::make_unique<VertexShaderRecord>();
};

// A vertex that shows in magenta wherever it is drawn by mistake.
constexpr BandVertex kStray = {0.1f, 0.1f, 0.5f, 0xFFFF00FF};

template <typename Vertex>
std::vector<Vertex> Padded(const std::vector<BandVertex>& vertices) {
    std::vector<Vertex> padded;
    for (const BandVertex& vertex : vertices) {
        padded.push_back({vertex, {}});
        std::ranges::fill(padded.back().padding, -9.0f);
    }
    return padded;
}

class EngineShaderDraws : public testing::Test {
protected:
    EngineShaderDraws() {
        rig.Context().bSwTnL = false;
        for (EngineShader* shader : {&narrow, &wide, &plain}) Link(*shader->record);
    }

    // The records were not allocated by the driver, which must not free them.
    ~EngineShaderDraws() override { rig.Context().shaders.pShaderList = nullptr; }

    void Link(VertexShaderRecord& record) {
        Dx8ShaderState& state = rig.Context().shaders;
        record.pNext = state.pShaderList;
        state.pShaderList = &record;
    }

    sim::Picture DirectX7(const Commands& draw, const std::vector<BandVertex>& vertices) {
        return rig.DirectX7(draw, {kBandFormat, vertices});
    }

    sim::Picture Shaded(const EngineShader& shader, const Commands& draw,
                        const sim::Vertices& vertices = {}) {
        return rig.DirectX8(Commands{}.Shader(shader.record->dwHandle).AppendAll(draw.Bytes()), vertices);
    }

    StreamRig rig{Pipeline::VertexEngine};
    EngineShader narrow{3, kNarrowDwords};
    EngineShader wide{5, kWideDwords};
    EngineShader plain{7, kNarrowDwords, false};
};

// Long enough for several runs of wide vertices, in every kind of primitive.
constexpr DWORD kColumns = 201;
constexpr DWORD kTriangles = 2 * kColumns - 2;
constexpr DWORD kRim = 400;

struct Figure {
    const char* name;
    DWORD type;
    DWORD primitives;
    std::vector<BandVertex> vertices;
};

std::vector<Figure> Figures() {
    const std::vector<BandVertex> band = Band(kColumns);
    std::vector<BandVertex> list;
    for (const DWORD index : ListOfStrip<DWORD>(kTriangles)) list.push_back(band[index]);
    return {
        {"points", D3DPT_POINTLIST, 2 * kColumns, band},
        {"line list", D3DPT_LINELIST, kColumns, band},
        {"line strip", D3DPT_LINESTRIP, 2 * kColumns - 1, band},
        {"triangle list", D3DPT_TRIANGLELIST, kTriangles, list},
        {"triangle strip", D3DPT_TRIANGLESTRIP, kTriangles, band},
        {"triangle fan", D3DPT_TRIANGLEFAN, kRim, Disc(kRim)},
    };
}

// Where the draws find the figure's vertices: from vertex 100 on, or, for the indexed draws, reversed behind
// two strays, named through a list that starts behind three unused entries.
constexpr DWORD kFirstVertex = 100;
constexpr DWORD kBaseVertex = 1;
constexpr DWORD kMinIndex = 1;
constexpr DWORD kStartIndex = 3;

std::vector<BandVertex> StreamOf(const Figure& figure, bool indexed) {
    std::vector<BandVertex> stream(indexed ? kBaseVertex + kMinIndex : kFirstVertex, kStray);
    if (indexed) {
        stream.insert(stream.end(), figure.vertices.rbegin(), figure.vertices.rend());
    } else {
        stream.insert(stream.end(), figure.vertices.begin(), figure.vertices.end());
    }
    return stream;
}

template <typename Index>
std::vector<Index> IndicesOf(const Figure& figure) {
    const auto count = static_cast<DWORD>(figure.vertices.size());
    std::vector<Index> indices(kStartIndex, 0);
    for (DWORD k = 0; k < count; ++k) indices.push_back(static_cast<Index>(kMinIndex + count - 1 - k));
    return indices;
}

TEST_F(EngineShaderDraws, GiveThePictureOfTheFixedFunctionsInEveryFormAcrossChunkBreaks) {
    for (const Figure& figure : Figures()) {
        const sim::Picture expected =
            DirectX7(Commands{}.Draw(figure.type, figure.primitives), figure.vertices);
        ASSERT_NE(expected, DirectX7({}, figure.vertices)) << figure.name << " is culled or off the target";
        const auto count = static_cast<DWORD>(figure.vertices.size());
        for (const bool indexed : {false, true}) {
            const std::vector<WideVertex> stream = Padded<WideVertex>(StreamOf(figure, indexed));
            // Both widths of index, one for each kind in turn.
            const bool wideIndices = figure.type % 2;
            sim::D3DBuffer indices16{rig.Direct3D(), sim::kIndexBuffer, IndicesOf<WORD>(figure)};
            sim::D3DBuffer indices32{rig.Direct3D(), sim::kIndexBuffer, IndicesOf<DWORD>(figure)};
            const Commands draw = indexed
                                      ? Commands{}
                                            .Indices(wideIndices ? indices32 : indices16, wideIndices ? 4 : 2)
                                            .DrawStreamIndexed({figure.type, kBaseVertex, kMinIndex, count,
                                                                kStartIndex, figure.primitives})
                                      : Commands{}.DrawStream(figure.type, figure.primitives, kFirstVertex);

            sim::D3DBuffer buffer{rig.Direct3D(), {.format = kBandFormat}, stream};
            ASSERT_TRUE(buffer.IsInDriverMemory());
            const D3DBufferRecord& record = *OwnBufferOf(buffer);
            for (const bool byAddress : {false, true}) {
                SCOPED_TRACE(testing::Message() << figure.name << (indexed ? ", indexed" : "")
                                                << (byAddress ? ", by address" : ", inline"));
                const StreamStamp before = record.stamp;
                const sim::Picture shaded =
                    byAddress
                        ? Shaded(wide, Commands{}.Stream(buffer, sizeof(WideVertex)).AppendAll(draw.Bytes()))
                        : Shaded(wide, Commands{}.UserStream(sizeof(WideVertex)).AppendAll(draw.Bytes()),
                                 {kBandFormat, stream});
                EXPECT_TRUE(SamePicture(expected, shaded, 1));
                const bool stamped = record.stamp.ulBusAddress != before.ulBusAddress ||
                                     record.stamp.ulSequence != before.ulSequence;
                EXPECT_EQ(stamped, byAddress) << "address runs were sent";
                EXPECT_TRUE(rig.Context().shaders.bShaderOutput);
            }
        }
    }
}

}  // namespace

// A run of the vertex engine, as its header describes it.
struct EngineRun {
    DWORD type;
    DWORD flags;
    DWORD vertexDwords;
    DWORD count;  // of dwords, or of addresses
    DWORD first;
};

std::vector<EngineRun> RunsOf(const std::vector<sim::VertexPacket>& packets) {
    std::vector<EngineRun> runs;
    for (const sim::VertexPacket& packet : packets) {
        const DWORD type = packet.header & ve_header::kTypeMask;
        const bool isRun = type >= static_cast<DWORD>(VePrimitive::TriangleList) &&
                           type <= static_cast<DWORD>(VePrimitive::PointList) &&
                           type != static_cast<DWORD>(VePrimitive::TriangleFan) + 1;
        if (!isRun) continue;
        runs.push_back({type, packet.header & (ve_header::kAddresses | ve_header::kMarked),
                        packet.header >> ve_header::kVertexDwordsShift & ve_header::kMaxVertexDwords,
                        packet.header >> ve_header::kCountShift, packet.first});
    }
    return runs;
}

constexpr DWORD TypeOf(VePrimitive primitive) {
    return static_cast<DWORD>(primitive);
}

constexpr DWORD TypeOf(DWORD primType) {
    constexpr VePrimitive kTypes[] = {VePrimitive::PointList,     VePrimitive::LineList,
                                      VePrimitive::LineStrip,     VePrimitive::TriangleList,
                                      VePrimitive::TriangleStrip, VePrimitive::TriangleFan};
    return TypeOf(kTypes[primType - D3DPT_POINTLIST]);
}

// A strip or fan of one triangle goes as a list; as addresses, so does a line strip of one line.
DWORD TypeOfRun(DWORD primType, DWORD vertices, bool byAddress) {
    const bool sharing = primType == D3DPT_TRIANGLESTRIP || primType == D3DPT_TRIANGLEFAN;
    if (sharing && vertices == 3) return TypeOf(D3DPT_TRIANGLELIST);
    if (byAddress && primType == D3DPT_LINESTRIP && vertices == 2) return TypeOf(D3DPT_LINELIST);
    return TypeOf(primType);
}

// What the next run sends again: the last vertex of a line strip, the last two of a triangle strip, and a
// fan's centre and last rim vertex.
DWORD OverlapOf(DWORD primType) {
    switch (primType) {
        case D3DPT_LINESTRIP: return 1;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN: return 2;
    }
    return 0;
}

// A strip's runs hold an even number of vertices but for the last, which may be odd, down to one triangle;
// every run of a fan takes the centre; the room counts the centre.
TEST(ShaderRunPlan, CutsAtTheGranularityAndSendsTheRestWhole) {
    struct Case {
        DWORD primType;
        ULONG elements;
        ULONG room;
        std::vector<std::array<ULONG, 3>> runs;  // centre, first, following
    };
    const Case cases[] = {
        {D3DPT_TRIANGLESTRIP, 7, 6, {{0, 0, 6}, {0, 4, 3}}},
        {D3DPT_TRIANGLESTRIP, 9, 4, {{0, 0, 4}, {0, 2, 4}, {0, 4, 4}, {0, 6, 3}}},
        {D3DPT_TRIANGLEFAN, 8, 4, {{1, 1, 3}, {1, 3, 3}, {1, 5, 3}}},
        {D3DPT_LINESTRIP, 5, 4, {{0, 0, 4}, {0, 3, 2}}},
        {D3DPT_TRIANGLELIST, 12, 8, {{0, 0, 6}, {0, 6, 6}}},
        {D3DPT_LINELIST, 6, 5, {{0, 0, 4}, {0, 4, 2}}},
        {D3DPT_POINTLIST, 3, 4, {{0, 0, 3}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.primType << ", " << test.elements << " in " << test.room);
        const std::optional<RunShape> shape = RunShapeOf(test.primType, 2);
        ASSERT_TRUE(shape);
        std::vector<std::array<ULONG, 3>> runs;
        PlanShaderRuns(
            *shape, test.elements, [&](ULONG) { return test.room; },
            [&](const ShaderRun& run) {
                runs.push_back({run.bCentre, run.iFirst, run.cFollowing});
            });
        EXPECT_EQ(runs, test.runs);
    }
}

// The index list lies in memory that the application may write while the record is drawn: an entry that has
// left the record's range since it was checked names the range's lowest vertex, not one past the buffer.
TEST(ShaderIndices, NameNoVertexOutsideTheRangeWhateverTheListSays) {
    const std::vector<WORD> narrowIndices = {2, 4, 1, 5, 0xFFFF, 3};
    const std::vector<DWORD> wideIndices = {2, 4, 1, 5, 0xFFFFFFFF, 3};
    const std::vector<ULONG> expected = {2, 4, 2, 2, 2, 3};
    for (const IndexWidth width : {IndexWidth::Bits16, IndexWidth::Bits32}) {
        SCOPED_TRACE(static_cast<ULONG>(width));
        const StreamRange range{.pjVertex0 = nullptr,
                                .dwChipVertex0 = 0,
                                .pBuffer = nullptr,
                                .iFirstUsed = 2,
                                .cUsed = 3,
                                .pvIndices = width == IndexWidth::Bits16
                                                 ? static_cast<const void*>(narrowIndices.data())
                                                 : wideIndices.data(),
                                .indexWidth = width};
        std::vector<ULONG> vertices;
        for (ULONG i = 0; i < expected.size(); ++i) vertices.push_back(IndexAt(range, i));
        EXPECT_EQ(vertices, expected);
    }
}

class EngineShaderRuns : public EngineShaderDraws {
protected:
    // The vertex engine's runs of the draw, once the chip is through.
    std::vector<EngineRun> RunsOfDraw(const EngineShader& shader, const Commands& draw,
                                      const sim::Vertices& vertices = {}) {
        const sim::ChipTrace& trace = rig.chip.StartTrace();
        Shaded(shader, draw, vertices);
        transformed = trace.transformed;
        return RunsOf(trace.vertexPackets);
    }

    std::vector<std::vector<sim::TransformedVertex>> transformed;
};

// Every run fits its header and the chunk; runs follow one another by the overlap of their kind, a fan's
// each start with the centre, and every run of addresses is closed by a triangle of zeros.
TEST_F(EngineShaderRuns, CutEveryKindIntoRunsThatContinueOneAnother) {
    for (const Figure& figure : Figures()) {
        const std::vector<WideVertex> stream = Padded<WideVertex>(StreamOf(figure, false));
        sim::D3DBuffer buffer{rig.Direct3D(), {.format = kBandFormat}, stream};
        const D3DBufferRecord& record = *OwnBufferOf(buffer);
        const Commands draw = Commands{}.DrawStream(figure.type, figure.primitives, kFirstVertex);
        const DWORD vertices = static_cast<DWORD>(figure.vertices.size());
        for (const bool byAddress : {false, true}) {
            SCOPED_TRACE(testing::Message() << figure.name << (byAddress ? ", by address" : ", inline"));
            const std::vector<EngineRun> runs =
                byAddress
                    ? RunsOfDraw(wide, Commands{}.Stream(buffer, sizeof(WideVertex)).AppendAll(draw.Bytes()))
                    : RunsOfDraw(wide, Commands{}.UserStream(sizeof(WideVertex)).AppendAll(draw.Bytes()),
                                 {kBandFormat, stream});
            const DWORD centre = byAddress ? record.dwChipAddr + kFirstVertex * sizeof(WideVertex)
                                           : std::bit_cast<DWORD>(figure.vertices[0].x);
            DWORD sent = 0;
            DWORD drawn = 0;
            for (std::size_t i = 0; i < runs.size(); ++i) {
                const EngineRun& run = runs[i];
                EXPECT_EQ(run.vertexDwords, kWideDwords);
                if (byAddress && i % 2 == 1) {
                    EXPECT_EQ(run.type, TypeOf(VePrimitive::TriangleList));
                    EXPECT_EQ(run.flags, 0u) << "the vertices are a multiple of 8 dwords";
                    EXPECT_EQ(run.count, 3 * kWideDwords);
                    EXPECT_EQ(run.first, 0u);
                    continue;
                }
                const DWORD count = byAddress ? run.count : run.count / kWideDwords;
                EXPECT_EQ(run.type, TypeOfRun(figure.type, count, byAddress));
                EXPECT_EQ(run.flags, byAddress ? ve_header::kAddresses : 0);
                EXPECT_LE(count * (byAddress ? 1 : kWideDwords), 0xC000u);
                if (figure.type == D3DPT_TRIANGLEFAN) {
                    EXPECT_EQ(run.first, centre) << "run " << i;
                }
                if (figure.type == D3DPT_TRIANGLESTRIP && i + 1 < runs.size()) {
                    EXPECT_EQ(count % 2, 0u) << "run " << i;
                }
                sent += count;
                ++drawn;
            }
            const DWORD overlaps = (drawn - 1) * OverlapOf(figure.type);
            EXPECT_EQ(sent - overlaps, vertices);
            EXPECT_EQ(drawn > 1, !byAddress) << "inline runs of wide vertices cross chunk breaks";
            EXPECT_EQ(runs.size(), byAddress ? 2 * drawn : drawn);
        }
    }
}

// Eleven thousand triangles of 8 dwords fill several chunks, or, as addresses, more than one. Each triangle
// has colours of its own, which the engine must find at every corner.
TEST_F(EngineShaderRuns, SendALongListInRunsOfWholeTrianglesThatFitTheirHeaders) {
    using EightDwords = PaddedVertex<8>;
    EngineShader eight{9, sizeof(EightDwords) / sizeof(DWORD)};
    Link(*eight.record);
    constexpr DWORD kListTriangles = 11000;
    const std::vector<BandVertex> band = Band(2);
    std::vector<BandVertex> list;
    for (DWORD t = 0; t < kListTriangles; ++t) {
        for (BandVertex corner : {band[0], band[2], band[1]}) {
            corner.diffuse = 0xFF000000 | t << 4 | (list.size() % 3);
            list.push_back(corner);
        }
    }
    const std::vector<EightDwords> vertices = Padded<EightDwords>(list);
    sim::D3DBuffer own{rig.Direct3D(), {.format = kBandFormat}, vertices};
    sim::D3DBuffer plainMemory{rig.Direct3D(),
                               {.format = kBandFormat, .caps2 = DDSCAPS2_VERTEXBUFFER | DDSCAPS2_HINTDYNAMIC},
                               vertices};
    ASSERT_TRUE(own.IsInDriverMemory());
    ASSERT_FALSE(plainMemory.IsInDriverMemory());
    for (const bool byAddress : {false, true}) {
        SCOPED_TRACE(byAddress ? "by address" : "inline");
        const std::vector<EngineRun> runs =
            RunsOfDraw(eight, Commands{}
                                  .Stream(byAddress ? own : plainMemory, sizeof(EightDwords))
                                  .DrawStream(D3DPT_TRIANGLELIST, kListTriangles));
        ASSERT_EQ(transformed.size(), kListTriangles);
        for (DWORD t = 0; t < kListTriangles; ++t) {
            for (DWORD corner = 0; corner < 3; ++corner) {
                const D3DCOLOR color = list[3 * t + corner].diffuse;
                const auto channel = [&](int shift) { return static_cast<BYTE>(color >> shift) / 255.0f; };
                ASSERT_EQ(transformed[t][corner].diffuse,
                          (sim::Vector4{channel(16), channel(8), channel(0), channel(24)}))
                    << "triangle " << t << ", corner " << corner;
            }
        }
        DWORD sent = 0;
        for (const EngineRun& run : runs) {
            if (byAddress && !(run.flags & ve_header::kAddresses)) continue;
            const DWORD count = byAddress ? run.count : run.count / 8;
            EXPECT_EQ(run.type, TypeOf(VePrimitive::TriangleList));
            EXPECT_LE(count, byAddress ? 0xC000u : 6144u);
            EXPECT_EQ(count % 3, 0u);
            sent += count;
        }
        EXPECT_EQ(sent, 3 * kListTriangles);
        EXPECT_GT(runs.size(), byAddress ? 2u : 7u);
    }
}

// The 32 vectors that every draw loads at 0x80, in the words that the chip fetches.
const std::vector<DWORD> kFixedConstantWords = [] {
    constexpr DWORD kOne = 0x3F800000;
    std::vector<DWORD> words = {0, 0, 0, 0,    0,    0,    0,    kOne, 0, 0, 0, kOne,
                                0, 0, 0, kOne, kOne, kOne, kOne, kOne, 0, 0, 0, kOne};
    words.insert(words.end(), {0x3F317218, 0x3E75FDF0, 0x3D63584C, 0x3C1D955B, 0x3AAEC3FF, 0x39218489,
                               0x377FE5FE, 0x35B16011, 0x33DA929F, 0x31F267A9, 0x2FF46564, 0x2DE1DEB3,
                               0x2BC0B0CA, 0x2998A4B2, 0x2761B742, 0x251C744D});
    words.insert(words.end(), {0x3FB8AA3B, 0xBF38AA3B, 0x3EF6384F, 0xBEB8AA3B, 0x3E93BB63, 0xBE76384F,
                               0x3E530BB1, 0xBE38AA3B, 0x3E24258A, 0xBE13BB63, 0x3E064D42, 0xBDF6384F,
                               0x3DE347AB, 0xBDD30BB1, 0x3DC4F9D9, 0xBDB8AA3B});
    for (const DWORD limit : {0x42FFFE00u, 0xC2FFFDFFu, 0x43000000u}) words.insert(words.end(), 4, limit);
    words.resize(32 * 4);
    return words;
}();

// The constant packets of the shader's registers, by address, and what each loads.
std::map<DWORD, std::vector<DWORD>> ShaderConstantPackets(const std::vector<DWORD>& fetched) {
    constexpr DWORD kHeader = 0x00840081;
    constexpr DWORD kVectors = 31;
    std::map<DWORD, std::vector<DWORD>> packets;
    for (std::size_t i = 0; i + 5 + 128 <= fetched.size(); ++i) {
        const DWORD address = fetched[i + 1];
        if (fetched[i] != kHeader || fetched[i + 2] != kVectors || address > 0x80 || address % 32) continue;
        EXPECT_FALSE(packets.contains(address)) << "one packet for each group in a pass";
        packets[address].assign(&fetched[i + 5], &fetched[i + 5 + 128]);
    }
    return packets;
}

// The constants that the application set go in whole groups of 32 registers, and only those groups; the
// fixed ones follow, whatever was set. They stay set for the draws after.
TEST_F(EngineShaderRuns, LoadTheGroupsThatWereSetAndThenTheFixedConstants) {
    const std::vector<BandVertex> band = Band(5);
    const Commands strip = Commands{}.UserStream(sizeof(BandVertex)).DrawStream(D3DPT_TRIANGLESTRIP, 8);
    const sim::Float4 set = {1.5f, -2, 0.25f, 8};
    const auto wordsOf = [](const sim::Float4& vector) {
        return std::bit_cast<std::array<DWORD, 4>>(vector);
    };
    struct Case {
        const char* name;
        Commands before;
        std::vector<DWORD> groups;
    };
    const Case cases[] = {
        {"nothing set", {}, {}},
        {"register 40", Commands{}.ShaderConstants(40, {set}), {32}},
        {"registers 95 and 40", Commands{}.ShaderConstants(95, {set}), {32, 64}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const sim::ChipTrace& trace = rig.chip.StartTrace();
        Shaded(narrow, Commands{test.before}.AppendAll(strip.Bytes()), {kBandFormat, band});
        std::map<DWORD, std::vector<DWORD>> packets = ShaderConstantPackets(trace.fetched);
        ASSERT_TRUE(packets.contains(0x80));
        EXPECT_EQ(packets[0x80], kFixedConstantWords);
        packets.erase(0x80);
        std::vector<DWORD> groups;
        for (const auto& [address, words] : packets) {
            groups.push_back(address);
            const DWORD register_ = address == 32 ? 40 : 95;
            const std::array<DWORD, 4> expected = wordsOf(set);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), &words[(register_ - address) * 4]));
        }
        EXPECT_EQ(groups, test.groups);

        DWORD constantDwords = 0;
        for (const sim::VertexPacket& packet : trace.vertexPackets) {
            const bool isShaderConstant =
                (packet.header & ve_header::kTypeMask) == static_cast<DWORD>(VePacket::Constants) &&
                packet.first <= 0x80;
            if (isShaderConstant)
                constantDwords += kVeHeaderDwords + (packet.header >> ve_header::kCountShift);
        }
        EXPECT_EQ(constantDwords, 133 * (1 + test.groups.size())) << "the cost of one pass";
    }
}

// The engine takes the vertex that the shader declares from wherever the stride puts each one. A stride
// that is no multiple of a dword would give the chip addresses that it cannot read, so those vertices are
// copied.
TEST_F(EngineShaderDraws, ReadAStreamWhoseVerticesAreWiderThanDeclared) {
    const std::vector<BandVertex> band = Band(5);
    const sim::Picture expected = DirectX7(Commands{}.Draw(D3DPT_TRIANGLESTRIP, 8), band);
    constexpr DWORD kOddStride = sizeof(BandVertex) + 2;
    std::vector<BYTE> odd(band.size() * kOddStride + 2, 0xCD);
    for (std::size_t i = 0; i < band.size(); ++i)
        std::memcpy(&odd[i * kOddStride], &band[i], sizeof(BandVertex));
    const std::vector<WideVertex> wideStream = Padded<WideVertex>(band);
    sim::D3DBuffer indices{rig.Direct3D(), sim::kIndexBuffer, ListOfStrip<WORD>(8)};
    const Commands strip = Commands{}.DrawStream(D3DPT_TRIANGLESTRIP, 8);
    const Commands list =
        Commands{}.Indices(indices, 2).DrawStreamIndexed({D3DPT_TRIANGLELIST, 0, 0, 10, 0, 8});
    const auto check = [&](const auto& stream, DWORD stride) {
        sim::D3DBuffer buffer{rig.Direct3D(), {.format = kBandFormat}, stream};
        ASSERT_TRUE(buffer.IsInDriverMemory());
        for (const Commands* draw : {&strip, &list}) {
            const Commands byAddress = Commands{}.Stream(buffer, stride).AppendAll(draw->Bytes());
            const Commands inline_ = Commands{}.UserStream(stride).AppendAll(draw->Bytes());
            EXPECT_TRUE(SamePicture(expected, Shaded(narrow, byAddress), 1));
            sim::Vertices vertices{kBandFormat, stream};
            vertices.count = static_cast<DWORD>(band.size());
            EXPECT_TRUE(SamePicture(expected, Shaded(narrow, inline_, vertices), 1));
        }
    };
    check(wideStream, sizeof(WideVertex));
    check(odd, kOddStride);
}

// A record that cannot be drawn whole draws nothing. Without a program of its own the engine would run
// the last shader's.
TEST_F(EngineShaderDraws, SkipARecordThatTheEngineCannotDraw) {
    const std::vector<BandVertex> band = Band(5);
    const sim::Picture background = DirectX7({}, band);
    const Commands user = Commands{}.UserStream(sizeof(BandVertex));
    const Commands strip = Commands{user}.DrawStream(D3DPT_TRIANGLESTRIP, 8);
    sim::D3DBuffer indices{rig.Direct3D(), sim::kIndexBuffer, ListOfStrip<WORD>(8)};
    const Commands indexed = Commands{user}.Indices(indices, 2);
    ASSERT_NE(Shaded(narrow, strip, {kBandFormat, band}), background);

    // With room for vertices of 256 dwords, which no header can describe.
    using HugeVertex = PaddedVertex<256>;
    const std::vector<HugeVertex> huge = Padded<HugeVertex>(band);
    sim::D3DBuffer hugeBuffer{rig.Direct3D(), {.format = kBandFormat}, huge};
    const Commands hugeStrip =
        Commands{}.Stream(hugeBuffer, sizeof(HugeVertex)).DrawStream(D3DPT_TRIANGLESTRIP, 8);

    VertexShaderRecord& shader = *narrow.record;
    auto& program = *reinterpret_cast<MicrocodeRecord*>(shader.pCode);
    struct Case {
        const char* name;
        Commands commands;
        std::function<void(bool spoil)> change = [](bool) {};
        bool drawsNoShader = true;  // and so leaves the fixed functions' layout in place
    };
    const Case cases[] = {
        {"no primitive", Commands{user}.DrawStream(D3DPT_TRIANGLESTRIP, 0)},
        {"past the stream", Commands{user}.DrawStream(D3DPT_TRIANGLESTRIP, 8, 1)},
        {"unknown type", Commands{user}.DrawStream(7, 8)},
        {"no stream", Commands{}.Stream({}, sizeof(BandVertex)).DrawStream(D3DPT_TRIANGLESTRIP, 8)},
        {"index outside the range", Commands{indexed}.DrawStreamIndexed({D3DPT_TRIANGLELIST, 0, 0, 9, 0, 8})},
        {"indices past the buffer",
         Commands{indexed}.DrawStreamIndexed({D3DPT_TRIANGLELIST, 0, 0, 10, 1, 8})},
        {"no vertex", Commands{indexed}.DrawStreamIndexed({D3DPT_TRIANGLELIST, 0, 0, 0, 0, 8})},
        {"two streams", strip, [&](bool spoil) { shader.dwStreamCount = spoil ? 2 : 1; }},
        {"a vertex of no size", strip,
         [&](bool spoil) { shader.dwVertexDwords = spoil ? 0 : kNarrowDwords; }},
        {"a vertex too large for a header", hugeStrip,
         [&](bool spoil) { shader.dwVertexDwords = spoil ? 256 : kNarrowDwords; }},
        {"no program", strip,
         [&](bool spoil) { shader.pCode = spoil ? nullptr : reinterpret_cast<BYTE*>(narrow.image.data()); }},
        {"a program that is no shader's", strip,
         [&](bool spoil) { program.wKind = spoil ? RecordKind::LibraryPiece : RecordKind::Shader; }, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_NE(Shaded(plain, strip, {kBandFormat, band}), background);
        test.change(true);
        rig.Context().shaders.bShaderOutput = false;
        EXPECT_TRUE(SamePicture(background, Shaded(narrow, test.commands, {kBandFormat, band})));
        EXPECT_EQ(rig.Context().shaders.bShaderOutput, !test.drawsNoShader);
        test.change(false);
    }
}

// Each shader runs its own program. The engine's constants of a shader lie where the fixed functions keep
// their world matrices: a blended draw after it must find its own again.
TEST_F(EngineShaderDraws, RunEachShadersOwnProgramAndLeaveTheFixedFunctionsTheirMatrices) {
    const std::vector<BandVertex> band = Band(5);
    std::vector<BandVertex> white = band;
    for (BandVertex& vertex : white) vertex.diffuse = 0xFFFFFFFF;
    const sim::Picture coloured = DirectX7(Commands{}.Draw(D3DPT_TRIANGLESTRIP, 8), band);
    const sim::Picture uncoloured = DirectX7(Commands{}.Draw(D3DPT_TRIANGLESTRIP, 8), white);
    const Commands strip = Commands{}.UserStream(sizeof(BandVertex)).DrawStream(D3DPT_TRIANGLESTRIP, 8);
    for (const EngineShader* shader : {&narrow, &plain, &narrow}) {
        EXPECT_TRUE(SamePicture(shader == &plain ? uncoloured : coloured,
                                Shaded(*shader, strip, {kBandFormat, band}), 1));
    }

    struct BlendVertex {
        float x, y, z, beta;
        D3DCOLOR diffuse;
    };
    constexpr DWORD kBlendFormat = D3DFVF_XYZB1 | D3DFVF_DIFFUSE;
    constexpr DWORD kOneWeight = 1;
    std::vector<BlendVertex> blended;
    blended.reserve(band.size());
    for (const BandVertex& vertex : band)
        blended.push_back({vertex.x, vertex.y, vertex.z, 0.5f, vertex.diffuse});
    D3DMATRIX shift{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.5f, 0, 0, 1}}};
    const Commands blendStates =
        Commands{}.State(D3DRENDERSTATE_VERTEXBLEND, kOneWeight).Transform(D3DTS_WORLDMATRIX(1), shift);
    const Commands blend =
        Commands{}.Shader(kBlendFormat).UserStream(sizeof(BlendVertex)).DrawStream(D3DPT_TRIANGLESTRIP, 8);
    const sim::Vertices blendedVertices{kBlendFormat, blended};
    const sim::Picture before = rig.DirectX8(Commands{blendStates}.AppendAll(blend.Bytes()), blendedVertices);
    ASSERT_FALSE(SamePicture(coloured, before, 1)) << "the blend does not show";

    std::vector<sim::Float4> junk(kShaderConstants, sim::Float4{-7, 3, 5, 0.5f});
    const Commands shaded =
        Commands{}.ShaderConstants(0, junk).Shader(narrow.record->dwHandle).AppendAll(strip.Bytes());
    rig.DirectX8(shaded, {kBandFormat, band});
    EXPECT_TRUE(SamePicture(before, rig.DirectX8(blend, blendedVertices)));
}

// The vertex that the engine transformed, by the number that its colour holds.
DWORD NumberOf(const sim::TransformedVertex& vertex) {
    DWORD number = 0;
    for (int channel = 0; channel < 3; ++channel) {
        number = number << 8 | static_cast<DWORD>(std::lround(vertex.diffuse[channel] * 255));
    }
    return number;
}

// The vertices of each primitive, as the engine takes them from a sequence of elements. A triangle starts
// with its lowest vertex, since a run of one triangle goes as a list.
std::vector<std::vector<DWORD>> Primitives(DWORD primType, DWORD elements) {
    std::vector<std::vector<DWORD>> primitives;
    const auto add = [&](std::vector<DWORD> corners) {
        if (corners.size() == 3)
            std::rotate(corners.begin(), std::ranges::min_element(corners), corners.end());
        primitives.push_back(corners);
    };
    switch (primType) {
        case D3DPT_POINTLIST:
            for (DWORD i = 0; i < elements; ++i) add({i});
            break;
        case D3DPT_LINELIST:
            for (DWORD i = 0; i + 1 < elements; i += 2) add({i, i + 1});
            break;
        case D3DPT_LINESTRIP:
            for (DWORD i = 0; i + 1 < elements; ++i) add({i, i + 1});
            break;
        case D3DPT_TRIANGLELIST:
            for (DWORD i = 0; i + 2 < elements; i += 3) add({i, i + 1, i + 2});
            break;
        case D3DPT_TRIANGLESTRIP:
            for (DWORD i = 0; i + 2 < elements; ++i) add({i, i + 1 + i % 2, i + 2 - i % 2});
            break;
        case D3DPT_TRIANGLEFAN:
            for (DWORD i = 0; i + 2 < elements; ++i) add({i + 1, i + 2, 0});
            break;
    }
    return primitives;
}

// More elements than a chunk holds addresses: each kind continues across runs in either form, with or
// without indices, and every primitive gets its own vertices in their order.
TEST_F(EngineShaderRuns, GiveEveryPrimitiveItsOwnVerticesAcrossRunsOfEitherForm) {
    constexpr DWORD kElements = 34000;
    // Off the target, so that only the engine has work.
    std::vector<BandVertex> numbered;
    for (DWORD i = 0; i < kElements; ++i) numbered.push_back({3, 3, 0.5f, 0xFF000000 | i});
    std::vector<BandVertex> reversed(numbered.rbegin(), numbered.rend());
    std::vector<WORD> indices;
    for (DWORD k = 0; k < kElements; ++k) indices.push_back(static_cast<WORD>(kElements - 1 - k));
    const sim::BufferRequest inMemory = {.format = kBandFormat,
                                         .caps2 = DDSCAPS2_VERTEXBUFFER | DDSCAPS2_HINTDYNAMIC};
    sim::D3DBuffer indexBuffer{rig.Direct3D(), sim::kIndexBuffer, indices};

    for (const DWORD primType : {D3DPT_POINTLIST, D3DPT_LINELIST, D3DPT_LINESTRIP, D3DPT_TRIANGLELIST,
                                 D3DPT_TRIANGLESTRIP, D3DPT_TRIANGLEFAN}) {
        const std::vector<std::vector<DWORD>> expected = Primitives(primType, kElements);
        const auto count = static_cast<DWORD>(expected.size());
        for (const bool indexed : {false, true}) {
            for (const bool byAddress : {false, true}) {
                SCOPED_TRACE(testing::Message() << "type " << primType << (indexed ? ", indexed" : "")
                                                << (byAddress ? ", by address" : ", inline"));
                const std::vector<BandVertex>& stream = indexed ? reversed : numbered;
                sim::D3DBuffer buffer{
                    rig.Direct3D(), byAddress ? sim::BufferRequest{.format = kBandFormat} : inMemory, stream};
                ASSERT_EQ(buffer.IsInDriverMemory(), byAddress);
                const Commands bound = Commands{}.Stream(buffer, sizeof(BandVertex));
                const Commands draw = indexed ? Commands{bound}
                                                    .Indices(indexBuffer, 2)
                                                    .DrawStreamIndexed({primType, 0, 0, kElements, 0, count})
                                              : Commands{bound}.DrawStream(primType, count);
                const std::vector<EngineRun> runs = RunsOfDraw(narrow, draw);
                EXPECT_GT(runs.size(), byAddress ? 2u : 1u) << "the record takes several runs";
                // Vertices of a size that is no multiple of 8 dwords mark every header of an address run,
                // the closing triangle's too; inline headers stay unmarked.
                for (const EngineRun& run : runs) {
                    const bool isAddressRun = run.flags & ve_header::kAddresses;
                    EXPECT_EQ(run.flags & ve_header::kMarked, byAddress ? ve_header::kMarked : 0u);
                    EXPECT_EQ(isAddressRun, byAddress && run.first != 0)
                        << "only the closing triangle holds zeros";
                }

                ASSERT_EQ(transformed.size(), expected.size());
                for (std::size_t p = 0; p < expected.size(); ++p) {
                    std::vector<DWORD> numbers;
                    for (const sim::TransformedVertex& vertex : transformed[p])
                        numbers.push_back(NumberOf(vertex));
                    if (numbers.size() == 3)
                        std::rotate(numbers.begin(), std::ranges::min_element(numbers), numbers.end());
                    ASSERT_EQ(numbers, expected[p]) << "primitive " << p;
                }
            }
        }
    }
}
