/*
 * Builds a Direct3D command buffer byte by byte: a command is a short header with an operation and
 * a count, followed by its data. The methods return the object, so calls chain, and commands stand
 * in the buffer in the order of the calls. What the count means depends on the operation: states,
 * primitives, areas or records. None of the methods here calls AlignToDword, so a caller whose
 * WORD data ends off a DWORD boundary has to ask for it.
 */
#include "sim/runtime/commands.h"

#include <bit>

#include "sim/fault.h"

namespace sim {
namespace {

// A draw of n primitives takes n * verticesEach + verticesShared vertices. Points have 0 as
// indexedOperation, so DrawIndexed must turn them away before it reads the field.
struct PrimitiveType {
    DWORD verticesEach;
    DWORD verticesShared;
    DWORD operation;
    DWORD indexedOperation;
};

const PrimitiveType& TypeOf(DWORD type) {
    static constexpr PrimitiveType kTypes[] = {
        {1, 0, D3DDP2OP_POINTS, 0},
        {2, 0, D3DDP2OP_LINELIST, D3DDP2OP_INDEXEDLINELIST2},
        {1, 1, D3DDP2OP_LINESTRIP, D3DDP2OP_INDEXEDLINESTRIP},
        {3, 0, D3DDP2OP_TRIANGLELIST, D3DDP2OP_INDEXEDTRIANGLELIST2},
        {1, 2, D3DDP2OP_TRIANGLESTRIP, D3DDP2OP_INDEXEDTRIANGLESTRIP},
        {1, 2, D3DDP2OP_TRIANGLEFAN, D3DDP2OP_INDEXEDTRIANGLEFAN},
    };
    // The rows follow the D3DPT values, which run without gaps from the point list to the triangle
    // fan, so the checked type serves as an index.
    if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) Fault("%u is no primitive type", type);
    return kTypes[type - D3DPT_POINTLIST];
}

D3DHAL_DP2TEXTURESTAGESTATE StageRecord(int stage, DWORD state, DWORD value) {
    return {static_cast<WORD>(stage), static_cast<WORD>(state), value};
}

DWORD BytesOf(const std::vector<DWORD>& tokens) {
    return std::span{tokens}.size_bytes();
}

}  // namespace

// Five triangles take 5 * 1 + 2 = 7 vertices as a strip and 5 * 3 = 15 as a list.
DWORD VertexCount(DWORD type, DWORD primitives) {
    return primitives * TypeOf(type).verticesEach + TypeOf(type).verticesShared;
}

// The inverse of VertexCount, rounded down: 7 vertices of a strip make 5 triangles, and 8 of a
// list make 2. The count must not be below verticesShared, as the difference is unsigned.
DWORD PrimitiveCount(DWORD type, DWORD vertices) {
    return (vertices - TypeOf(type).verticesShared) / TypeOf(type).verticesEach;
}

Commands& Commands::Header(DWORD operation, DWORD count) {
    // The header holds 16 bits of count. 65536 would be stored as 0, and the data after it would
    // then be read as commands.
    if (count != static_cast<WORD>(count)) Fault("a command cannot count to %u", count);
    return Append(D3DHAL_DP2COMMAND{static_cast<BYTE>(operation), 0, {static_cast<WORD>(count)}});
}

// The bytes are copied, so the source may go afterwards, but it must not lie inside bytes_ itself,
// which can move as it grows.
Commands& Commands::AppendBytes(const void* data, std::size_t size) {
    const auto* const first = static_cast<const BYTE*>(data);
    bytes_.insert(bytes_.end(), first, first + size);
    return *this;
}

// Pads with zeros to the next multiple of four: 6 bytes become 8, and 8 stay 8.
Commands& Commands::AlignToDword() {
    while (bytes_.size() % sizeof(DWORD) != 0) bytes_.push_back(0);
    return *this;
}

Commands& Commands::State(DWORD state, DWORD value) {
    return States({{state, value}});
}

Commands& Commands::FloatState(DWORD state, float value) {
    // The float's bits travel unchanged: 1.0f is sent as 0x3F800000, where a conversion would send
    // 1.
    return State(state, std::bit_cast<DWORD>(value));
}

Commands& Commands::States(const std::vector<D3DHAL_DP2RENDERSTATE>& states) {
    // One header covers the whole list, and an empty list still leaves a header with count 0.
    return Header(D3DDP2OP_RENDERSTATE, states.size()).AppendAll(states);
}

Commands& Commands::StageState(int stage, DWORD state, DWORD value) {
    return StageStates({StageRecord(stage, state, value)});
}

Commands& Commands::FloatStageState(int stage, DWORD state, float value) {
    return StageState(stage, state, std::bit_cast<DWORD>(value));
}

Commands& Commands::StageStates(const std::vector<D3DHAL_DP2TEXTURESTAGESTATE>& states) {
    return Header(D3DDP2OP_TEXTURESTAGESTATE, states.size()).AppendAll(states);
}

// An operation's two arguments are the states that follow it.
Commands& Commands::Operation(int stage, DWORD state, DWORD operation, DWORD first, DWORD second) {
    // D3DTSS_COLOROP is 1 and its arguments are 2 and 3; D3DTSS_ALPHAOP is 4 with 5 and 6. Another
    // state passed here would overwrite its two neighbours.
    return StageStates({StageRecord(stage, state, operation), StageRecord(stage, state + 1, first),
                        StageRecord(stage, state + 2, second)});
}

Commands& Commands::ColorOp(int stage, DWORD operation, DWORD first, DWORD second) {
    return Operation(stage, D3DTSS_COLOROP, operation, first, second);
}

Commands& Commands::AlphaOp(int stage, DWORD operation, DWORD first, DWORD second) {
    return Operation(stage, D3DTSS_ALPHAOP, operation, first, second);
}

Commands& Commands::Texture(int stage, SurfaceHandle texture) {
    return StageState(stage, D3DTSS_TEXTUREMAP, texture.value);
}

Commands& Commands::BeginScene() {
    return State(D3DRENDERSTATE_SCENECAPTURE, TRUE);
}

Commands& Commands::EndScene() {
    return State(D3DRENDERSTATE_SCENECAPTURE, FALSE);
}

Commands& Commands::Viewport(const RECTL& area) {
    Header(D3DDP2OP_VIEWPORTINFO, 1);
    // The command wants a corner and a size, not two corners: edges 10, 20, 110, 70 become 10, 20,
    // 100, 50.
    return Append(std::array{area.left, area.top, area.right - area.left, area.bottom - area.top});
}

Commands& Commands::ZRange(float minZ, float maxZ) {
    return Command(D3DDP2OP_ZRANGE, D3DHAL_DP2ZRANGE{minZ, maxZ});
}

Commands& Commands::WInfo(float nearW, float farW) {
    return Command(D3DDP2OP_WINFO, D3DHAL_DP2WINFO{nearW, farW});
}

Commands& Commands::Transform(DWORD type, const D3DMATRIX& matrix) {
    return Command(D3DDP2OP_SETTRANSFORM, D3DHAL_DP2SETTRANSFORM{type, matrix});
}

Commands& Commands::ClipPlane(DWORD index, const Float4& plane) {
    // The plane's four coefficients follow the index directly, together forming one record.
    return Command(D3DDP2OP_SETCLIPPLANE, index).Append(plane);
}

Commands& Commands::Material(const D3DMATERIAL7& material) {
    return Command(D3DDP2OP_SETMATERIAL, material);
}

Commands& Commands::CreateLight(DWORD index) {
    return Command(D3DDP2OP_CREATELIGHT, D3DHAL_DP2CREATELIGHT{index});
}

Commands& Commands::LightData(DWORD index, const D3DLIGHT7& light) {
    // The light's description follows the record only with D3DHAL_SETLIGHT_DATA; EnableLight sends
    // the record alone.
    return Command(D3DDP2OP_SETLIGHT, D3DHAL_DP2SETLIGHT{index, D3DHAL_SETLIGHT_DATA}).Append(light);
}

Commands& Commands::EnableLight(DWORD index, bool enable) {
    const DWORD change = enable ? D3DHAL_SETLIGHT_ENABLE : D3DHAL_SETLIGHT_DISABLE;
    return Command(D3DDP2OP_SETLIGHT, D3DHAL_DP2SETLIGHT{index, change});
}

Commands& Commands::Light(DWORD index, const D3DLIGHT7& light) {
    // The order matters: a light must exist before it is described or enabled.
    return CreateLight(index).LightData(index, light).EnableLight(index);
}

Commands& Commands::StateSet(DWORD operation, DWORD block, DWORD type) {
    return Command(D3DDP2OP_STATESET, D3DHAL_DP2STATESET{operation, block, type});
}

Commands& Commands::RenderTarget(SurfaceHandle target, SurfaceHandle depth) {
    return Command(D3DDP2OP_SETRENDERTARGET, D3DHAL_DP2SETRENDERTARGET{target.value, depth.value});
}

Commands& Commands::Clear(const ClearValues& values, const std::vector<RECTL>& areas) {
    const D3DHAL_DP2CLEAR clear{values.flags, values.color, values.depth, values.stencil};
    // The count is that of the areas, though the clear values come once, ahead of them.
    return Header(D3DDP2OP_CLEAR, areas.size()).Append(clear).AppendAll(areas);
}

Commands& Commands::TexBlt(SurfaceHandle to, SurfaceHandle from, const RECTL& area, POINTL at) {
    // The area is cut from the source, and the point is where its top left corner lands in the
    // destination.
    return Command(D3DDP2OP_TEXBLT, D3DHAL_DP2TEXBLT{to.value, from.value, at, area, 0});
}

Commands& Commands::BufferBlt(SurfaceHandle to, DWORD offset, SurfaceHandle from, D3DRANGE range) {
    // The offset applies to the destination, the range to the source.
    return Command(D3DDP2OP_BUFFERBLT, D3DHAL_DP2BUFFERBLT{to.value, from.value, offset, range, 0});
}

Commands& Commands::SetPalette(DWORD palette, SurfaceHandle texture, DWORD flags) {
    return Command(D3DDP2OP_SETPALETTE, D3DHAL_DP2SETPALETTE{palette, flags, texture.value});
}

Commands& Commands::UpdatePalette(DWORD palette, WORD first, const std::vector<DWORD>& entries) {
    // The entry count is cut to 16 bits here, so the list must stay below 65536 entries.
    const D3DHAL_DP2UPDATEPALETTE update{palette, first, static_cast<WORD>(entries.size())};
    return Command(D3DDP2OP_UPDATEPALETTE, update).AppendAll(entries);
}

Commands& Commands::Draw(DWORD type, DWORD primitives, WORD firstVertex) {
    // Types other than points put the primitive count in the header and send just the first
    // vertex, a single WORD. For points the header counts records, so the number of points moves
    // into the record.
    if (type != D3DPT_POINTLIST) return Header(TypeOf(type).operation, primitives).Append(firstVertex);
    return Command(D3DDP2OP_POINTS, D3DHAL_DP2POINTS{static_cast<WORD>(primitives), firstVertex});
}

Commands& Commands::DrawIndexed(DWORD type, const std::vector<WORD>& indices, WORD firstVertex) {
    if (type == D3DPT_POINTLIST) Fault("points cannot be indexed");
    // The header counts primitives, not indices: 9 indices of a triangle list give 3, from which
    // the reader works out how many indices follow.
    Header(TypeOf(type).indexedOperation, PrimitiveCount(type, indices.size()));
    return Append(firstVertex).AppendAll(indices);
}

Commands& Commands::DrawOldIndexedLines(const std::vector<WORD>& indices) {
    // Unlike DrawIndexed, this form sends no first vertex ahead of the indices.
    return Header(D3DDP2OP_INDEXEDLINELIST, PrimitiveCount(D3DPT_LINELIST, indices.size()))
        .AppendAll(indices);
}

Commands& Commands::DrawEdgedTriangles(const std::vector<D3DHAL_DP2INDEXEDTRIANGLELIST>& triangles) {
    // Each record carries its own edge flags beside its three indices, so the count is simply that
    // of the records.
    return Header(D3DDP2OP_INDEXEDTRIANGLELIST, triangles.size()).AppendAll(triangles);
}

Commands& Commands::CreateShader(DWORD handle, const std::vector<DWORD>& declaration,
                                 const std::vector<DWORD>& function) {
    // Both sizes are in bytes, so 3 declaration tokens give 12. The reader finds the function by
    // skipping the declaration, which must therefore be appended first.
    const D3DHAL_DP2CREATEVERTEXSHADER shader{handle, BytesOf(declaration), BytesOf(function)};
    return Command(D3DDP2OP_CREATEVERTEXSHADER, shader).AppendAll(declaration).AppendAll(function);
}

Commands& Commands::DeleteShader(DWORD handle) {
    return Command(D3DDP2OP_DELETEVERTEXSHADER, D3DHAL_DP2VERTEXSHADER{handle});
}

Commands& Commands::Shader(DWORD handle) {
    return Command(D3DDP2OP_SETVERTEXSHADER, D3DHAL_DP2VERTEXSHADER{handle});
}

Commands& Commands::ShaderConstants(DWORD first, const std::vector<Float4>& constants) {
    // The count is in registers of four floats: 2 constants are 32 bytes of data.
    const D3DHAL_DP2SETVERTEXSHADERCONST range{first, constants.size()};
    return Command(D3DDP2OP_SETVERTEXSHADERCONST, range).AppendAll(constants);
}

Commands& Commands::Stream(SurfaceHandle buffer, DWORD stride, DWORD stream) {
    return Command(D3DDP2OP_SETSTREAMSOURCE, D3DHAL_DP2SETSTREAMSOURCE{stream, buffer.value, stride});
}

Commands& Commands::UserStream(DWORD stride) {
    // The vertices come from the caller's memory, so there is no buffer handle; the stream is
    // fixed at 0.
    return Command(D3DDP2OP_SETSTREAMSOURCEUM, D3DHAL_DP2SETSTREAMSOURCEUM{0, stride});
}

Commands& Commands::Indices(SurfaceHandle buffer, DWORD stride) {
    return Command(D3DDP2OP_SETINDICES, D3DHAL_DP2SETINDICES{buffer.value, stride});
}

Commands& Commands::DrawStream(DWORD type, DWORD primitives, DWORD firstVertex) {
    // The type travels in the record, so TypeOf does not check it, and the primitive count has 32
    // bits instead of the header's 16.
    return Command(D3DDP2OP_DRAWPRIMITIVE, D3DHAL_DP2DRAWPRIMITIVE{type, firstVertex, primitives});
}

Commands& Commands::DrawStreamIndexed(const D3DHAL_DP2DRAWINDEXEDPRIMITIVE& draw) {
    return Command(D3DDP2OP_DRAWINDEXEDPRIMITIVE, draw);
}

Commands& Commands::DrawStream2(const D3DHAL_DP2DRAWPRIMITIVE2& draw) {
    return Command(D3DDP2OP_DRAWPRIMITIVE2, draw);
}

Commands& Commands::DrawStreamIndexed2(const D3DHAL_DP2DRAWINDEXEDPRIMITIVE2& draw) {
    return Command(D3DDP2OP_DRAWINDEXEDPRIMITIVE2, draw);
}

Commands& Commands::DrawClippedFan(const D3DHAL_CLIPPEDTRIANGLEFAN& fan) {
    return Command(D3DDP2OP_CLIPPEDTRIANGLEFAN, fan);
}

}  // namespace sim
