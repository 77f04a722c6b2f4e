// The driver's own vertex buffers: which it takes, where their bytes lie, when they may be touched, and
// what they leave behind.
#include <cstring>
#include <optional>
#include <vector>

#include "d3d/buffers.h"
#include "d3d/context.h"
#include "tests/support/d3d_rig.h"

namespace {

using sim::Commands;

// Must describe LitVertex field for field: three floats of position, then the diffuse colour, 16
// bytes in all. The tests below pass the two together, so a change to one needs the same change to
// the other.
constexpr DWORD kLitFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// A lit vertex, placed by the identity transforms.
struct LitVertex {
    float x, y, z;
    D3DCOLOR diffuse;
};

// One request and the answer expected for it. The answer also decides whether the case goes on to
// look at a record.
struct BufferCase {
    const char* name;
    sim::BufferRequest request;
    sim::Answer answer;
};

TEST(D3DBuffer, TakesOnlyStaticWriteOnlyVertexBuffersOfUntransformedVertices) {
    constexpr DWORD kVideoWriteOnly = DDSCAPS_VIDEOMEMORY | DDSCAPS_WRITEONLY;
    // Twelve bytes of position, four of colour and eight for one pair of texture coordinates make
    // 24 bytes, which is the stride of 6 dwords expected below.
    constexpr DWORD kTextured = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    const sim::Answer refused = sim::Refused(E_NOTIMPL);
    const BufferCase cases[] = {
        {"static", {kTextured}, sim::kDone},
        {"dynamic", {kTextured, kVideoWriteOnly, DDSCAPS2_VERTEXBUFFER | DDSCAPS2_HINTDYNAMIC}, refused},
        {"transformed", {D3DFVF_TLVERTEX}, refused},
        {"read back", {kTextured, DDSCAPS_VIDEOMEMORY}, refused},
        {"points", {kTextured, kVideoWriteOnly, DDSCAPS2_VERTEXBUFFER | DDSCAPS2_POINTS}, refused},
        {"commands", {kTextured, kVideoWriteOnly, DDSCAPS2_VERTEXBUFFER | DDSCAPS2_COMMANDBUFFER}, refused},
        {"indices", sim::kIndexBuffer, refused},
    };
    D3DRig rig{{.level = kDirectX8Level}};
    for (const BufferCase& c : cases) {
        SCOPED_TRACE(c.name);
        // 96 bytes hold four whole vertices of 24 bytes.
        const sim::D3DBuffer buffer{rig.Direct3D(), c.request, 96};
        EXPECT_EQ(buffer.DriverAnswer(), c.answer);
        const D3DBufferRecord* const pRecord = OwnBufferOf(buffer);
        // A record must exist exactly when the driver took the buffer. A refused buffer that still
        // had one would be taken for the driver's own.
        EXPECT_EQ(pRecord != nullptr, c.answer == sim::kDone);
        // A refused request has no record to read, so the remaining checks would go through a null
        // pointer.
        if (!pRecord) continue;
        EXPECT_EQ(pRecord->dwStrideDwords, 6u);
        EXPECT_EQ(pRecord->dwFVF, kTextured);
        EXPECT_EQ(pRecord->dwSize, 96u);
        // The request named only video memory. The driver itself adds that the memory is
        // non-local, which is AGP memory.
        EXPECT_TRUE(buffer.ddsCaps.dwCaps & DDSCAPS_NONLOCALVIDMEM);
        EXPECT_EQ(pRecord->dwChipAddr % 32, 0u);
    }
}

// What the runtime writes through its lock is what the processor and the chip find.
TEST(D3DBuffer, ReachesTheSameBytesByLockByProcessorAndByBus) {
    D3DRig rig{{.level = kDirectX8Level}};
    sim::D3DBuffer buffer{rig.Direct3D(), {D3DFVF_XYZ}, 36};
    const D3DBufferRecord& record = *OwnBufferOf(buffer);
    const std::vector<BYTE> zeros(36, 0);
    // Checked before the first write: a new buffer reads as zeros and not as whatever its memory
    // held earlier.
    EXPECT_EQ(std::memcmp(record.pData, zeros.data(), zeros.size()), 0);

    std::vector<BYTE> contents(36);
    // The values run 1, 8, 15 up to 246 for index 35, so none is zero, none repeats and none
    // overflows a byte. A byte left unwritten or copied to the wrong place therefore shows.
    for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<BYTE>(i * 7 + 1);
    buffer.Write(std::as_bytes(std::span{contents}));
    EXPECT_EQ(std::vector<BYTE>(record.pData, record.pData + 36), contents);
    // The same 36 bytes are looked up by the address the chip is given, which must lead to the
    // memory behind pData.
    const std::span<std::uint8_t> onBus = rig.bus.At(record.dwChipAddr, 36);
    EXPECT_EQ(std::vector<BYTE>(onBus.begin(), onBus.end()), contents);

    // The handle must lead to the same buffer record and carry the size in bytes.
    const D3DSurfaceRecord* const pSurface = rig.Context().FindSurface(buffer.Handle());
    ASSERT_NE(pSurface, nullptr);
    EXPECT_EQ(pSurface->pBufferPrivate, &record);
    EXPECT_EQ(pSurface->cjBuffer, 36u);
}

// A square from -1 to 1 that fills the view under the identity transforms, green at every corner.
// Any pixel it covers, such as (16, 16), must then read 0xFF00FF00.
const std::vector<LitVertex> kStrip = {
    {-1, 1, 0, 0xFF00FF00}, {1, 1, 0, 0xFF00FF00}, {-1, -1, 0, 0xFF00FF00}, {1, -1, 0, 0xFF00FF00}};

// With lighting off the diffuse colours reach the pixels unchanged. Two strip triangles use all
// four vertices.
const Commands kDrawStrip = Commands{}.State(D3DRENDERSTATE_LIGHTING, FALSE).Draw(D3DPT_TRIANGLESTRIP, 2);

TEST(D3DBuffer, IsBusyWhileTheChipMayStillReadIt) {
    D3DRig rig{{.pipeline = Pipeline::VertexEngine}};
    // Sends the draw to the chip's vertex engine. The host pipeline would read the vertices itself
    // and leave the buffer free.
    rig.Context().bSwTnL = false;
    const std::vector<LitVertex>& strip = kStrip;
    sim::D3DBuffer buffer{rig.Direct3D(), {kLitFormat}, strip};
    sim::D3DBuffer bystander{rig.Direct3D(), {kLitFormat}, strip};
    ASSERT_TRUE(buffer.IsInDriverMemory());
    // Work left over from the setup is finished first, so that a busy buffer below can only come
    // from the draw.
    rig.chip.RunUntilIdle();

    rig.chip.SetSchedule(sim::Schedule::Held);
    rig.Send(kDrawStrip, {buffer, 4});
    // An empty span means that access was refused. It is asked for twice because a refusal must
    // not clear the busy state and let the second attempt through.
    EXPECT_TRUE(buffer.Access(sim::Wait::No).empty());
    EXPECT_TRUE(buffer.Access(sim::Wait::No).empty());
    // The second buffer has the same contents but was not drawn from. Busy belongs to one buffer,
    // not to the chip as a whole.
    EXPECT_FALSE(bystander.Access(sim::Wait::No).empty());

    rig.chip.SetSchedule(sim::Schedule::Lazy);
    rig.chip.RunUntilIdle();
    // Once the chip has run, the whole buffer can be had again: four vertices of 16 bytes, 64 in
    // all.
    EXPECT_EQ(buffer.Access(sim::Wait::No).size(), strip.size() * sizeof(LitVertex));
    EXPECT_EQ(rig.Pixels().Get(16, 16), 0xFF00FF00u);
}

// Its memory goes back only once the chip is through with it.
TEST(D3DBuffer, WaitsForTheChipBeforeItGoes) {
    D3DRig rig{{.pipeline = Pipeline::VertexEngine}};
    rig.Context().bSwTnL = false;
    // Held in an optional so that the buffer can be destroyed at a chosen point, while its draw is
    // still pending.
    std::optional<sim::D3DBuffer> buffer{std::in_place, rig.Direct3D(), sim::BufferRequest{kLitFormat},
                                         kStrip};
    // Counted while the buffer is alive, so its release must leave one block fewer.
    const std::size_t agpBlocks = rig.DirectDraw().Agp()->Blocks().size();
    rig.Send(kDrawStrip, {*buffer, 4});
    // A copy, because the record goes away with the buffer and the stamp is still needed
    // afterwards.
    const StreamStamp stamp = OwnBufferOf(*buffer)->stamp;
    CommandStream& stream = *rig.Shared().pDirectDrawStream;
    // If the chip had already finished, destroying the buffer would have nothing to wait for and
    // the checks below would prove nothing.
    ASSERT_TRUE(IsStampBusy(stream, stamp));

    // Nothing here tells the chip to run, so the stamp can be free on the next line only if the
    // destruction itself waited.
    buffer.reset();
    EXPECT_FALSE(IsStampBusy(stream, stamp));
    EXPECT_EQ(rig.DirectDraw().Agp()->Blocks().size(), agpBlocks - 1);
    // The picture is right only if the chip fetched the vertices before their memory was given
    // back.
    EXPECT_EQ(rig.Pixels().Get(16, 16), 0xFF00FF00u);
}

struct DrawCase {
    const char* name;
    Commands draw;
};

struct Look {
    const char* name;
    DWORD shading;
    DWORD fill;
};

// Each corner has a colour of its own, so that a vertex fetched from the wrong place shows.
const std::vector<LitVertex> kFigure = {{-0.75f, 0.75f, 0.5f, 0xFFFF0000},  {0.75f, 0.75f, 0.5f, 0xFF00FF00},
                                        {-0.75f, -0.75f, 0.5f, 0xFF0000FF}, {0.75f, -0.75f, 0.5f, 0xFFFFFF00},
                                        {0.0f, 0.5f, 0.5f, 0xFF00FFFF},     {-0.5f, 0.0f, 0.5f, 0xFFFF00FF},
                                        {0.5f, 0.0f, 0.5f, 0xFFFFFFFF},     {0.0f, -0.5f, 0.5f, 0xFF808080}};

// Every DirectX 7 draw sends the chip the addresses of the vertices in the driver's own buffer, keeps the
// buffer busy until the chip has fetched them, and draws what the same vertices give from the call's memory.
// The host pipeline reads the same buffer and leaves it free. The call's vertex offset counts on both.
TEST(D3DBuffer, IsDrawnFromByAddressAsTheCallsOwnVerticesAre) {
    // The draws begin at different vertices, yet all stay within the eight of kFigure: seven
    // points from vertex 1 end at 7, and two fan triangles from vertex 4 use 4 to 7.
    const DrawCase cases[] = {
        {"points", Commands{}.Draw(D3DPT_POINTLIST, 7, 1)},
        {"line list", Commands{}.Draw(D3DPT_LINELIST, 4)},
        {"line strip", Commands{}.Draw(D3DPT_LINESTRIP, 6, 1)},
        {"one-segment strip", Commands{}.Draw(D3DPT_LINESTRIP, 1, 4)},
        {"indexed line list", Commands{}.DrawOldIndexedLines({0, 3, 1, 2, 4, 7})},
        {"indexed line list 2", Commands{}.DrawIndexed(D3DPT_LINELIST, {0, 3, 2, 5}, 1)},
        {"indexed line strip", Commands{}.DrawIndexed(D3DPT_LINESTRIP, {0, 4, 1, 6, 3, 7, 2, 5})},
        {"triangle list", Commands{}.Draw(D3DPT_TRIANGLELIST, 2, 2)},
        {"triangle strip", Commands{}.Draw(D3DPT_TRIANGLESTRIP, 2)},
        {"triangle fan", Commands{}.Draw(D3DPT_TRIANGLEFAN, 2, 4)},
        {"indexed triangle list", Commands{}.DrawEdgedTriangles({{0, 1, 6, D3DTRIFLAG_EDGEENABLETRIANGLE},
                                                                 {2, 7, 5, D3DTRIFLAG_EDGEENABLETRIANGLE}})},
        {"indexed triangle list 2", Commands{}.DrawIndexed(D3DPT_TRIANGLELIST, {0, 1, 6, 2, 7, 5})},
        {"indexed triangle strip", Commands{}.DrawIndexed(D3DPT_TRIANGLESTRIP, {0, 3, 4, 5, 1, 6}, 1)},
        {"indexed triangle fan", Commands{}.DrawIndexed(D3DPT_TRIANGLEFAN, {6, 1, 4, 0, 5})},
    };
    D3DRig rig{{.pipeline = Pipeline::VertexEngine}};
    // One extra orange vertex lies in front of the figure, which therefore starts at byte 16. A
    // draw that ignored the offset would pick up this vertex and shift all the others by one, and
    // the picture would differ.
    std::vector<LitVertex> behindOffset = {{0.0f, 0.0f, 0.5f, 0xFFFF8000}};
    behindOffset.insert(behindOffset.end(), kFigure.begin(), kFigure.end());
    sim::D3DBuffer buffer{rig.Direct3D(), {kLitFormat}, behindOffset};
    ASSERT_TRUE(buffer.IsInDriverMemory());
    const D3DBufferRecord& record = *OwnBufferOf(buffer);
    // Eight, without the extra vertex, since the count runs from the offset.
    const DWORD count = static_cast<DWORD>(kFigure.size());
    rig.Send(Commands{}.Clear({}, {rig.Bounds()}));
    // The picture with nothing drawn. A reference equal to it would let two blank pictures pass as
    // a match.
    const sim::Bitmap cleared = rig.Pixels();

    // Flat shading splits strips into lists, and so does wireframe for triangle strips and fans.
    const Look looks[] = {{"flat", D3DSHADE_FLAT, D3DFILL_SOLID},
                          {"smooth", D3DSHADE_GOURAUD, D3DFILL_SOLID},
                          {"smooth wireframe", D3DSHADE_GOURAUD, D3DFILL_WIREFRAME}};
    for (const bool onChip : {true, false}) {
        rig.Context().bSwTnL = !onChip;
        for (const Look& look : looks) {
            for (const DrawCase& c : cases) {
                SCOPED_TRACE(testing::Message{} << c.name << ", " << look.name
                                                << (onChip ? "" : ", on the host"));
                // The states and the clear go with every draw, so no case depends on the one
                // before. Culling is off because the triangles wind in different directions.
                const Commands commands = Commands{}
                                              .States({{D3DRENDERSTATE_LIGHTING, FALSE},
                                                       {D3DRENDERSTATE_CULLMODE, D3DCULL_NONE},
                                                       {D3DRENDERSTATE_SHADEMODE, look.shading},
                                                       {D3DRENDERSTATE_FILLMODE, look.fill}})
                                              .Clear({}, {rig.Bounds()})
                                              .AppendAll(c.draw.Bytes());
                // The reference picture, drawn from vertices in the call's own memory.
                rig.Send(commands, {kLitFormat, kFigure});
                rig.chip.RunUntilIdle();
                const sim::Bitmap expected = rig.Pixels();
                EXPECT_FALSE(expected == cleared) << "the draw shows";

                // Held only after the reference draw is done, so that what is pending from here on
                // belongs to the draw from the buffer.
                rig.chip.SetSchedule(sim::Schedule::Held);
                // Copied by value, because record refers to the live one, which the draw may stamp
                // anew.
                const StreamStamp before = record.stamp;
                // Started after the reference draw, so its vertices are not counted. The trace is
                // a reference and is read only once the chip has run.
                const sim::ChipTrace& trace = rig.chip.StartTrace();
                rig.Send(commands, {buffer, count, sizeof(LitVertex)});
                // A new stamp may differ in either field alone, so both are compared.
                const bool stamped = record.stamp.ulBusAddress != before.ulBusAddress ||
                                     record.stamp.ulSequence != before.ulSequence;
                EXPECT_EQ(stamped, onChip) << "address runs were sent";
                EXPECT_EQ(buffer.Access(sim::Wait::No).empty(), onChip);

                rig.chip.SetSchedule(sim::Schedule::Lazy);
                rig.chip.RunUntilIdle();
                EXPECT_EQ(trace.transformed.empty(), !onChip) << "the vertex engine fetched the vertices";
                EXPECT_TRUE(rig.Pixels() == expected);
                // In both passes the buffer must end up free, ready for the next case.
                EXPECT_FALSE(buffer.Access(sim::Wait::No).empty());
            }
        }
    }
}

// What a buffer holds of the machine: pool blocks, blocks of the AGP heap, and slots of the buffer pool.
// The record of its handle stays in the surface table, as every surface's does, until the local goes.
struct BufferHoldings {
    int poolBlocks;
    std::size_t agpBlocks;
    DWORD bufferSlots;

    bool operator==(const BufferHoldings&) const = default;
};

BufferHoldings HoldingsOf(D3DRig& rig) {
    // Surface records are pool blocks too. Taking them off lets a record that outlives its buffer
    // add one to both numbers and leave the difference as it was.
    const int surfaceRecords = static_cast<int>(rig.Context().pSurfaceTable->dwUsed);
    return {rig.engine.LivePoolBlocks() - surfaceRecords, rig.DirectDraw().Agp()->Blocks().size(),
            rig.Pdev().d3d.pBufferPool->dwUsed};
}

TEST(D3DBuffer, LeavesThePoolsAsTheyWereWhenAStepOfItsCreationFails) {
    D3DRig rig{{.level = kDirectX8Level}};
    const BufferHoldings before = HoldingsOf(rig);
    ForEachFailingStep([&](int step) {
        rig.failures.FailStep(step);
        std::optional<sim::D3DBuffer> buffer{std::in_place, rig.Direct3D(), sim::BufferRequest{D3DFVF_XYZ},
                                             60};
        // Read before the failure is switched off on the next line. That in turn comes before the
        // destruction, which must run without a failure of its own.
        const bool fired = rig.failures.Fired();
        rig.failures.FailStep(0);

        // Only one direction is required: a refused buffer must be due to the failure, while a
        // failure that fired may still leave a usable buffer.
        if (!buffer->IsInDriverMemory()) {
            EXPECT_TRUE(fired);
            EXPECT_EQ(buffer->DriverAnswer(), sim::Refused(E_NOTIMPL));
            EXPECT_EQ(OwnBufferOf(*buffer), nullptr);
        }
        buffer.reset();
        // Holds whether creation succeeded or not, so a block lost on either path shows at the
        // step that lost it.
        EXPECT_EQ(HoldingsOf(rig), before);
        // Tells the loop whether creation got as far as this step.
        return fired;
    });
}

// A size that wraps would give a buffer of a few bytes that the draws take for a large one.
TEST(D3DBuffer, RefusesASizeThatWraps) {
    D3DRig rig{{.level = kDirectX8Level}};
    const BufferHoldings before = HoldingsOf(rig);
    // In 32 bits the first product, 2^32, becomes 0 and the second becomes 2. The other two have
    // one side zero and the other near the top: 0xFFFFFFE0 is the last multiple of 32 that fits,
    // so rounding either value up to the next one wraps to 0.
    const std::pair<DWORD, DWORD> sizes[] = {
        {0x10000, 0x10000}, {0x80000001, 2}, {0xFFFFFFF0, 0}, {0, 0xFFFFFFE1}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(testing::Message{} << width << " x " << height);
        DDSURFACEDESC2 description{};
        description.dwSize = sizeof description;
        description.dwWidth = width;
        description.dwHeight = height;
        description.dwFVF = D3DFVF_XYZ;
        description.ddsCaps = {DDSCAPS_VIDEOMEMORY | DDSCAPS_WRITEONLY, DDSCAPS2_VERTEXBUFFER, 0, 0};

        DD_SURFACE_GLOBAL global{};
        DD_SURFACE_MORE more{};
        DD_SURFACE_LOCAL surface{};
        surface.lpGbl = &global;
        surface.lpSurfMore = &more;
        DD_SURFACE_LOCAL* pSurface = &surface;
        DD_CREATESURFACEDATA creation{};
        // The field is typed for the older description. The cast passes the newer one, and dwSize
        // tells which it is.
        creation.lpDDSurfaceDesc = reinterpret_cast<DDSURFACEDESC*>(&description);
        creation.lplpSList = &pSurface;
        creation.dwSCnt = 1;
        EXPECT_EQ(rig.DirectDraw().Call(rig.Direct3D().Tables().buffers.CreateD3DBuffer, creation),
                  sim::Refused(E_NOTIMPL));
        // The private word must stay zero, or the refused surface would seem to have a record.
        EXPECT_EQ(global.dwReserved1, 0u);
        EXPECT_EQ(HoldingsOf(rig), before);
    }
}

// A request that is not about one of its own buffers the driver hands back to DirectDraw with no error, and
// touches nothing: a description of the older and shorter kind, the runtime's own buffer in system memory,
// and a texture, whose private word holds a record of another kind.
TEST(D3DBuffer, LeavesWhatIsNotItsOwnToDirectDraw) {
    D3DRig rig{{.level = kDirectX8Level}};
    sim::DirectDraw& directDraw = rig.DirectDraw();
    const DD_D3DBUFCALLBACKS& callbacks = rig.Direct3D().Tables().buffers;
    // Dynamic and not write-only, so the driver refuses it and its memory stays with the runtime.
    sim::D3DBuffer runtimeOwn{
        rig.Direct3D(), {D3DFVF_XYZ, DDSCAPS_VIDEOMEMORY, DDSCAPS2_VERTEXBUFFER | DDSCAPS2_HINTDYNAMIC}, 96};
    ASSERT_FALSE(runtimeOwn.IsInDriverMemory());
    sim::SurfaceChain texture = rig.Direct3D().CreateTexture({4, 4});
    ASSERT_TRUE(texture);
    // The texture tests more than an empty word could: a check for a nonzero word alone would take
    // its record for a buffer's.
    ASSERT_NE(texture->lpGbl->dwReserved1, 0u);
    const BufferHoldings before = HoldingsOf(rig);

    DDSURFACEDESC older{};
    older.dwSize = sizeof older;
    older.ddsCaps.dwCaps = DDSCAPS_VIDEOMEMORY | DDSCAPS_WRITEONLY;
    DD_CANCREATESURFACEDATA question{};
    question.lpDDSurfaceDesc = &older;
    // Two things are checked for each call: the driver says it did not handle it, and the result
    // beside it is no error.
    EXPECT_EQ(directDraw.Call(callbacks.CanCreateD3DBuffer, question), sim::kNotHandled);
    EXPECT_EQ(question.ddRVal, DD_OK);
    DD_SURFACE_LOCAL* pRuntimeOwn = &runtimeOwn;
    DD_CREATESURFACEDATA creation{};
    creation.lpDDSurfaceDesc = &older;
    creation.lplpSList = &pRuntimeOwn;
    creation.dwSCnt = 1;
    EXPECT_EQ(directDraw.Call(callbacks.CreateD3DBuffer, creation), sim::kNotHandled);
    EXPECT_EQ(creation.ddRVal, DD_OK);
    // The refused creation must not have attached a record to the surface it was given.
    EXPECT_EQ(runtimeOwn.lpGbl->dwReserved1, 0u);

    const std::pair<const char*, DD_SURFACE_LOCAL*> surfaces[] = {{"the runtime's buffer", &runtimeOwn},
                                                                  {"a texture", &*texture}};
    for (const auto& [name, pSurface] : surfaces) {
        SCOPED_TRACE(name);
        // A copy of the values from before the calls, to compare with afterwards. A reference
        // would change along with the surface.
        const DD_SURFACE_GLOBAL global = *pSurface->lpGbl;
        DD_LOCKDATA lock{};
        lock.lpDDSurface = pSurface;
        EXPECT_EQ(directDraw.Call(callbacks.LockD3DBuffer, lock), sim::kNotHandled);
        EXPECT_EQ(lock.ddRVal, DD_OK);
        EXPECT_EQ(lock.lpSurfData, nullptr);

        DD_DESTROYSURFACEDATA destruction{};
        destruction.lpDDSurface = pSurface;
        EXPECT_EQ(directDraw.Call(callbacks.DestroyD3DBuffer, destruction), sim::kNotHandled);
        EXPECT_EQ(destruction.ddRVal, DD_OK);
        // Neither the private word nor the memory pointer may be cleared, since the surface is
        // still in use by its real owner.
        EXPECT_EQ(pSurface->lpGbl->dwReserved1, global.dwReserved1);
        EXPECT_EQ(pSurface->lpGbl->fpVidMem, global.fpVidMem);
        EXPECT_EQ(HoldingsOf(rig), before);
    }
}

}  // namespace
