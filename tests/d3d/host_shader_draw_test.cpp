// The draws of shaders that run on the host, with a shader written here that does what the fixed functions
// do with identity transforms: each draw must give the picture of the same vertices drawn by the commands of
// DirectX 7, however its runs are cut, and leave the fixed functions as it found them.
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "chip/vertex_packets.h"
#include "d3d/context.h"
#include "tests/support/pictures.h"
#include "tests/support/stream_rig.h"
#include "vertex_engine/shader_record.h"

namespace {

using sim::Commands;

using ModelVertex = BandVertex;
constexpr DWORD kModelFormat = kBandFormat;
constexpr DWORD kModelDwords = sizeof(ModelVertex) / sizeof(DWORD);

// Position, both colours and no texture, as the engine takes them from the host.
constexpr ULONG kOutputDwords = output_slot::kTexture0 * kVectorDwords;
constexpr DWORD kOutputFormat = ve_format::kPositionHasW | ve_format::kDiffuse(ve_format::kFloatColor) |
                                ve_format::kSpecular(ve_format::kFloatColor) | ve_format::kSetsInOrder;

float Channel(D3DCOLOR color, int shift) {
    return (color >> shift & 0xFF) / 255.0f;
}

// Steps by the declared vertex, as generated code does.
void PassThrough(const VertexShaderRecord& shader, const void* pvInput, void* pvOutput, ULONG cVertices) {
    const auto* const pjInput = static_cast<const BYTE*>(pvInput);
    auto* const pfOutput = static_cast<float*>(pvOutput);
    for (ULONG i = 0; i < cVertices; ++i) {
        ModelVertex vertex;
        std::memcpy(&vertex, pjInput + i * shader.Streams[0].dwVertexDwords * sizeof(DWORD), sizeof vertex);
        const D3DCOLOR c = vertex.diffuse;
        const float result[kOutputDwords] = {vertex.x,       vertex.y,      vertex.z,      1,
                                             Channel(c, 16), Channel(c, 8), Channel(c, 0), Channel(c, 24)};
        std::memcpy(pfOutput + i * shader.dwVertexDwords, result, sizeof result);
    }
}

std::unique_ptr<VertexShaderRecord> PassThroughShader(DWORD inputDwords = kModelDwords) {
    auto shader = std::make_unique<VertexShaderRecord>();
    shader->dwHandle = 1;
    shader->dwStreamCount = 1;
    shader->Streams[0].dwVertexDwords = inputDwords;
    shader->dwVertexDwords = kOutputDwords;
    shader->dwInputFormat = kOutputFormat;
    shader->pfnExecute = PassThrough;
    const auto room = reinterpret_cast<ULONG_PTR>(shader->ajRegisterRoom);
    shader->pRegisterArea = reinterpret_cast<ShaderRegisterArea*>((room + 15) & ~ULONG_PTR{15});
    return shader;
}

template <typename Index>
std::vector<Index> Sequence(DWORD count) {
    std::vector<Index> sequence(count);
    for (DWORD i = 0; i < count; ++i) sequence[i] = static_cast<Index>(i);
    return sequence;
}

class HostShaderDraws : public testing::Test {
protected:
    HostShaderDraws() { rig.Context().bSwTnL = false; }

    sim::Picture DirectX7(const Commands& draw, const std::vector<ModelVertex>& vertices) {
        return rig.DirectX7(draw, {kModelFormat, vertices});
    }

    // The shader is made current behind the runtime's back; the commands only bind the stream.
    sim::Picture Shaded(const Commands& draw, const sim::Vertices& vertices) {
        Dx8ShaderState& state = rig.Context().shaders;
        state.pCurrentShader = shader.get();
        state.dwCurrentHandle = shader->dwHandle;
        return rig.DirectX8(draw, vertices);
    }

    const std::unique_ptr<VertexShaderRecord> shader = PassThroughShader();
    StreamRig rig{Pipeline::VertexEngine};
};

// Long enough to need several runs of either kind.
constexpr DWORD kLongColumns = 201;
constexpr DWORD kLongTriangles = 2 * kLongColumns - 2;
constexpr DWORD kRim = 400;

TEST_F(HostShaderDraws, GiveThePictureOfTheFixedFunctionsHoweverTheRunsAreCut) {
    const std::vector<ModelVertex> shortBand = Band(5);
    const std::vector<ModelVertex> longBand = Band(kLongColumns);
    const std::vector<ModelVertex> disc = Disc(kRim);
    const Commands user = Commands{}.UserStream(sizeof(ModelVertex));
    const sim::Picture background = DirectX7({}, shortBand);

    const sim::Picture shortStrip = DirectX7(Commands{}.Draw(D3DPT_TRIANGLESTRIP, 8), shortBand);
    EXPECT_TRUE(SamePicture(
        shortStrip, Shaded(Commands{user}.DrawStream(D3DPT_TRIANGLESTRIP, 8), {kModelFormat, shortBand}), 1));

    const sim::Picture longStrip = DirectX7(Commands{}.Draw(D3DPT_TRIANGLESTRIP, kLongTriangles), longBand);
    EXPECT_TRUE(SamePicture(
        longStrip,
        Shaded(Commands{user}.DrawStream(D3DPT_TRIANGLESTRIP, kLongTriangles), {kModelFormat, longBand}), 1));

    const sim::Picture fan = DirectX7(Commands{}.Draw(D3DPT_TRIANGLEFAN, kRim), disc);
    EXPECT_TRUE(SamePicture(
        fan, Shaded(Commands{user}.DrawStream(D3DPT_TRIANGLEFAN, kRim), {kModelFormat, disc}), 1));

    ASSERT_NE(shortStrip, background) << "the band is culled or off the target";
    ASSERT_NE(longStrip, background) << "the band is culled or off the target";
    ASSERT_NE(fan, background) << "the disc is culled or off the target";

    // Indexed, both widths: a list, a strip whose runs must keep the winding, and a fan.
    sim::D3DBuffer list16{rig.Direct3D(), sim::kIndexBuffer, ListOfStrip<WORD>(kLongTriangles)};
    sim::D3DBuffer list32{rig.Direct3D(), sim::kIndexBuffer, ListOfStrip<DWORD>(kLongTriangles)};
    sim::D3DBuffer strip16{rig.Direct3D(), sim::kIndexBuffer, Sequence<WORD>(2 * kLongColumns)};
    sim::D3DBuffer strip32{rig.Direct3D(), sim::kIndexBuffer, Sequence<DWORD>(2 * kLongColumns)};
    sim::D3DBuffer fan16{rig.Direct3D(), sim::kIndexBuffer, Sequence<WORD>(kRim + 2)};
    const DWORD bandVertices = 2 * kLongColumns;
    struct Indexed {
        sim::D3DBuffer& indices;
        DWORD stride;
        D3DHAL_DP2DRAWINDEXEDPRIMITIVE draw;
        const std::vector<ModelVertex>& vertices;
        const sim::Picture& expected;
    };
    const Indexed indexed[] = {
        {list16, 2, {D3DPT_TRIANGLELIST, 0, 0, bandVertices, 0, kLongTriangles}, longBand, longStrip},
        {list32, 4, {D3DPT_TRIANGLELIST, 0, 0, bandVertices, 0, kLongTriangles}, longBand, longStrip},
        {strip16, 2, {D3DPT_TRIANGLESTRIP, 0, 0, bandVertices, 0, kLongTriangles}, longBand, longStrip},
        {strip32, 4, {D3DPT_TRIANGLESTRIP, 0, 0, bandVertices, 0, kLongTriangles}, longBand, longStrip},
        {fan16, 2, {D3DPT_TRIANGLEFAN, 0, 0, kRim + 2, 0, kRim}, disc, fan},
    };
    for (const Indexed& test : indexed) {
        SCOPED_TRACE(testing::Message() << test.draw.primType << ", " << test.stride);
        EXPECT_TRUE(
            SamePicture(test.expected,
                        Shaded(Commands{user}.Indices(test.indices, test.stride).DrawStreamIndexed(test.draw),
                               {kModelFormat, test.vertices}),
                        1));
    }
}

// The shader's code steps by the vertex that it declares, so a stream of wider vertices takes it one by one.
TEST_F(HostShaderDraws, ReadAStreamWhoseVerticesAreWiderThanDeclared) {
    struct WideVertex {
        ModelVertex model;
        float padding[3];
    };
    const std::vector<ModelVertex> band = Band(5);
    std::vector<WideVertex> wide;
    wide.reserve(band.size());
    for (const ModelVertex& vertex : band) wide.push_back({vertex, {-9, -9, -9}});
    const sim::Picture expected = DirectX7(Commands{}.Draw(D3DPT_TRIANGLESTRIP, 8), band);

    sim::D3DBuffer vertices{rig.Direct3D(), {.format = 0}, wide};
    EXPECT_TRUE(SamePicture(
        expected,
        Shaded(Commands{}.Stream(vertices, sizeof(WideVertex)).DrawStream(D3DPT_TRIANGLESTRIP, 8), {}), 1));
}

TEST_F(HostShaderDraws, SkipARecordThatTheShaderCannotDraw) {
    const std::vector<ModelVertex> band = Band(5);
    const sim::Picture background = DirectX7({}, band);
    const Commands user = Commands{}.UserStream(sizeof(ModelVertex));
    sim::D3DBuffer indices{rig.Direct3D(), sim::kIndexBuffer, ListOfStrip<WORD>(8)};
    const Commands indexed = Commands{user}.Indices(indices, 2);

    struct Case {
        const char* name;
        Commands commands;
        DWORD streams = 1;
    };
    const Case cases[] = {
        {"no primitive", Commands{user}.DrawStream(D3DPT_TRIANGLESTRIP, 0)},
        {"past the stream", Commands{user}.DrawStream(D3DPT_TRIANGLESTRIP, 8, 1)},
        {"unknown type", Commands{user}.DrawStream(7, 8)},
        {"no stream", Commands{}.Stream({}, sizeof(ModelVertex)).DrawStream(D3DPT_TRIANGLESTRIP, 8)},
        {"two streams", Commands{user}.DrawStream(D3DPT_TRIANGLESTRIP, 8), 2},
        {"index outside the range", Commands{indexed}.DrawStreamIndexed({D3DPT_TRIANGLELIST, 0, 0, 9, 0, 8})},
        {"indices past the buffer",
         Commands{indexed}.DrawStreamIndexed({D3DPT_TRIANGLELIST, 0, 0, 10, 1, 8})},
        {"no vertex", Commands{indexed}.DrawStreamIndexed({D3DPT_TRIANGLELIST, 0, 0, 0, 0, 8})},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        shader->dwStreamCount = test.streams;
        rig.Context().shaders.bShaderOutput = false;
        EXPECT_TRUE(SamePicture(background, Shaded(test.commands, {kModelFormat, band})));
        EXPECT_FALSE(rig.Context().shaders.bShaderOutput);
    }
}

}  // namespace

// A record that fits one run goes straight into the stream; one of several runs, or with indices, takes one
// buffer for the shader's results.
TEST_F(HostShaderDraws, AllocateOnlyForARecordOfSeveralRunsOrWithIndices) {
    const std::vector<ModelVertex> shortBand = Band(5);
    const std::vector<ModelVertex> longBand = Band(kLongColumns);
    sim::D3DBuffer indices{rig.Direct3D(), sim::kIndexBuffer, ListOfStrip<WORD>(8)};
    const Commands user = Commands{}.UserStream(sizeof(ModelVertex));
    struct Case {
        const char* name;
        Commands draw;
        const std::vector<ModelVertex>& vertices;
        ULONG allocations;
    };
    const Case cases[] = {
        {"one run", Commands{user}.DrawStream(D3DPT_TRIANGLESTRIP, 8), shortBand, 0},
        {"several runs", Commands{user}.DrawStream(D3DPT_TRIANGLESTRIP, kLongTriangles), longBand, 1},
        {"indexed",
         Commands{user}.Indices(indices, 2).DrawStreamIndexed({D3DPT_TRIANGLELIST, 0, 0, 10, 0, 8}),
         shortBand, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Shaded(test.draw, {kModelFormat, test.vertices});
        rig.counters = {};
        Shaded(test.draw, {kModelFormat, test.vertices});
        EXPECT_EQ(rig.counters.allocations, test.allocations);
    }
}

// What the shader found in front of its output when it wrote a record's vertices straight into the stream.
struct DirectOutput {
    ULONG_PTR ulAddress;
    std::array<ULONG, 4> adwBefore;
};

std::vector<DirectOutput>& DirectOutputs() {
    static std::vector<DirectOutput> outputs;
    return outputs;
}

void PassThroughIntoTheStream(const VertexShaderRecord& shader, const void* pvInput, void* pvOutput,
                              ULONG cVertices) {
    const auto* const pulOutput = static_cast<const ULONG*>(pvOutput);
    DirectOutputs().push_back({reinterpret_cast<ULONG_PTR>(pvOutput),
                               {pulOutput[-4], pulOutput[-3], pulOutput[-2], pulOutput[-1]}});
    PassThrough(shader, pvInput, pvOutput, cVertices);
}

// A record that fits one run is written by the shader itself behind its header, the results on a 16-byte
// boundary; the command in front of the header, which changes nothing, moves it there from the start of a
// batch.
TEST_F(HostShaderDraws, WriteAShortRecordStraightIntoTheStreamOnAVectorBoundary) {
    const std::vector<ModelVertex> band = Band(5);
    const sim::Picture expected = DirectX7(Commands{}.Draw(D3DPT_TRIANGLESTRIP, 8), band);
    shader->pfnExecute = PassThroughIntoTheStream;
    DirectOutputs().clear();
    EXPECT_TRUE(
        SamePicture(expected,
                    Shaded(Commands{}.UserStream(sizeof(ModelVertex)).DrawStream(D3DPT_TRIANGLESTRIP, 8),
                           {kModelFormat, band}),
                    1));

    ASSERT_EQ(DirectOutputs().size(), 1u);
    const DirectOutput& output = DirectOutputs()[0];
    EXPECT_EQ(output.ulAddress % 16, 0u);
    const std::array<ULONG, 4> expectedBefore = {
        0x0002008F, 0x35, 0xF,
        VePrimitiveHeader(VePrimitive::TriangleStrip, 0, kOutputDwords, 10 * kOutputDwords)};
    EXPECT_EQ(output.adwBefore, expectedBefore);
}

// A shader's draw sets the pending changes of the lights aside, and its constants lie over the ambient
// light and the material: a lit draw after it must be the one that the states call for.
TEST_F(HostShaderDraws, LeaveTheFixedFunctionsTheirPendingLightsAndTheirMaterial) {
    struct LitVertex {
        float x, y, z;
        D3DVECTOR normal;
    };
    constexpr DWORD kLitFormat = D3DFVF_XYZ | D3DFVF_NORMAL;
    std::vector<LitVertex> lit;
    for (const ModelVertex& vertex : Band(5)) lit.push_back({vertex.x, vertex.y, vertex.z, {0, 0, -1}});
    const auto light = [](float red) {
        D3DLIGHT7 directional{};
        directional.dltType = D3DLIGHT_DIRECTIONAL;
        directional.dcvDiffuse = {red, 0.5f, 0.25f, 1};
        directional.dvDirection = {0, 0, 1};
        return directional;
    };
    D3DMATERIAL7 material{};
    material.diffuse = {1, 1, 1, 1};
    material.ambient = {0.25f, 0.5f, 0.75f, 1};
    const Commands litDraw =
        Commands{}.Shader(kLitFormat).UserStream(sizeof(LitVertex)).DrawStream(D3DPT_TRIANGLESTRIP, 8);
    const sim::Vertices litVertices{kLitFormat, lit};
    const auto drawLit = [&](const Commands& before) {
        return rig.DirectX8(Commands{before}.AppendAll(litDraw.Bytes()), litVertices);
    };

    const Commands lighting = Commands{}
                                  .State(D3DRENDERSTATE_LIGHTING, TRUE)
                                  .State(D3DRENDERSTATE_AMBIENT, 0xFF808080)
                                  .Material(material)
                                  .Light(0, light(1))
                                  .Light(1, light(0.25f));
    // The references come from a context that sees no shader.
    const Commands oneOff = Commands{}.EnableLight(1, false);
    const Commands strip = Commands{}.Draw(D3DPT_TRIANGLESTRIP, 8);
    const sim::Picture both = rig.DirectX7(Commands{lighting}.AppendAll(strip.Bytes()), litVertices);
    const sim::Picture one = rig.DirectX7(Commands{oneOff}.AppendAll(strip.Bytes()), litVertices);
    ASSERT_NE(both, one) << "the lights do not show";
    ASSERT_TRUE(SamePicture(both, drawLit(lighting)));

    sim::D3DBuffer shaded{rig.Direct3D(), {.format = kModelFormat}, Band(5)};
    const Commands afterShader = Commands{oneOff}
                                     .Stream(shaded, sizeof(ModelVertex))
                                     .DrawStream(D3DPT_TRIANGLESTRIP, 8)
                                     .Clear({.color = 0xFF102030}, {rig.Bounds()})
                                     .AppendAll(litDraw.Bytes());
    EXPECT_TRUE(SamePicture(one, Shaded(afterShader, litVertices)));
}
