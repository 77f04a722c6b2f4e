// The draws of shaders that the vertex engine runs, with a program written here that passes the position and
// the diffuse colour on: each draw must give the picture of the same vertices drawn by the commands of
// DirectX 7 with identity transforms, whether the engine takes the vertices or their addresses and however
// the runs are cut, and leave the fixed functions as it found them.
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "chip/vertex_isa.h"
#include "chip/vertex_packets.h"
#include "d3d/buffers.h"
#include "d3d/context.h"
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

// The compiled form of a shader: a record whose one label is the entry, and its code.
std::vector<DWORD> ShaderImage(const std::vector<std::uint32_t>& code, ULONG id) {
    constexpr USHORT kEntryLabel = 22;
    MicrocodeHeader header{};
    header.dwId = id;
    SetSubKey(header, {RecordKind::Shader, StateKey{}});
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

class EngineShaderRuns : public EngineShaderDraws {
protected:
    // The vertex engine's runs of the draw, once the chip is through.
    std::vector<EngineRun> RunsOfDraw(const EngineShader& shader, const Commands& draw,
                                      const sim::Vertices& vertices = {}) {
        const sim::ChipTrace& trace = rig.chip.StartTrace();
        Shaded(shader, draw, vertices);
        transformed = trace.transformed.size();
        return RunsOf(trace.vertexPackets);
    }

    std::size_t transformed = 0;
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
                EXPECT_EQ(run.type, TypeOf(figure.type));
                EXPECT_EQ(run.flags, byAddress ? ve_header::kAddresses : 0);
                const DWORD count = byAddress ? run.count : run.count / kWideDwords;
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

// Eleven thousand triangles of 8 dwords fill several chunks, or, as addresses, more than one.
TEST_F(EngineShaderRuns, SendALongListInRunsOfWholeTrianglesThatFitTheirHeaders) {
    using EightDwords = PaddedVertex<8>;
    EngineShader eight{9, sizeof(EightDwords) / sizeof(DWORD)};
    Link(*eight.record);
    constexpr DWORD kListTriangles = 11000;
    const std::vector<BandVertex> band = Band(2);
    std::vector<BandVertex> list;
    for (DWORD t = 0; t < kListTriangles; ++t) list.insert(list.end(), {band[0], band[2], band[1]});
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
        EXPECT_EQ(transformed, kListTriangles);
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
