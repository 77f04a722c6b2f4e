// Builds a DrawPrimitives2 command buffer. Every call appends one command.
//
//     sim::Commands{}.State(D3DRENDERSTATE_LIGHTING, FALSE).Texture(0, *bricks).Draw(D3DPT_TRIANGLELIST, 2)
#pragma once

#include <array>
#include <span>
#include <vector>

#include "platform/d3d.h"

namespace sim {

using Float4 = std::array<float, 4>;

inline constexpr D3DMATRIX kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// The handle of a surface or a buffer, or 0 for none.
struct SurfaceHandle {
    // Not explicit, so a call can pass a plain handle, a surface or {} where a handle is wanted;
    // RenderTarget's default depth of {} becomes 0 this way.
    SurfaceHandle(DWORD handle = 0) : value{handle} {}
    // The handle is read at the moment of conversion. A command recorded before a flip keeps the
    // old number, even if the surface has another by the time the command is sent.
    SurfaceHandle(const DD_SURFACE_LOCAL& surface) : value{surface.lpSurfMore->dwSurfaceHandle} {}

    DWORD value;
};

// The default flags leave the stencil buffer alone: the stencil value counts only once
// D3DCLEAR_STENCIL is added. A depth of 1 is the far end of the range.
struct ClearValues {
    DWORD flags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
    D3DCOLOR color = 0;
    float depth = 1;
    DWORD stencil = 0;
};

// The vertices that so many primitives of a D3DPT_ type take, and the reverse.
DWORD VertexCount(DWORD type, DWORD primitives);
// The inline draws use it to fill in their header: four vertices are two lines of a list, or two
// triangles of a fan.
DWORD PrimitiveCount(DWORD type, DWORD vertices);

// Calls chain through the returned reference. A chain begun on a temporary has to be used in the
// same statement or copied into a named object, since the temporary ends with the statement.
class Commands {
public:
    // Both spans point into the vector, so an append can leave them dangling. Take them after the
    // last command.
    std::span<BYTE> Bytes() { return bytes_; }
    std::span<const BYTE> Bytes() const { return bytes_; }

    // Also the offset of the next command.
    DWORD Size() const { return bytes_.size(); }

    // Any command, sound or not: a header, then whatever is appended.
    Commands& Header(DWORD operation, DWORD count);
    Commands& AppendBytes(const void* data, std::size_t size);

    // Copies the object's raw bytes, so a record must be a plain structure laid out just as the
    // driver reads it. A vector passed here would put its pointers into the buffer; AppendAll is
    // for those.
    template <typename Record>
    Commands& Append(const Record& record) {
        return AppendBytes(&record, sizeof record);
    }

    // Needs contiguous elements. The size follows from the element type: three WORDs add 6 bytes,
    // and an empty range adds nothing.
    template <typename Range>
    Commands& AppendAll(const Range& records) {
        return AppendBytes(std::data(records), std::size(records) * sizeof *std::data(records));
    }

    // The header counts the records, so they must be of the kind that the operation repeats: two
    // state records give a count of 2. They are appended from left to right. At least one is
    // needed, as the empty fold has no value to return.
    template <typename... Records>
    Commands& Command(DWORD operation, const Records&... records) {
        Header(operation, sizeof...(records));
        return (Append(records), ...);
    }

    // States

    Commands& State(DWORD state, DWORD value);
    // A float shares the 32-bit value field as its bit pattern: 1.0f travels as 0x3F800000,
    // whereas State with 1 sends the integer 1.
    Commands& FloatState(DWORD state, float value);
    Commands& States(const std::vector<D3DHAL_DP2RENDERSTATE>& states);
    Commands& StageState(int stage, DWORD state, DWORD value);
    Commands& FloatStageState(int stage, DWORD state, float value);
    Commands& StageStates(const std::vector<D3DHAL_DP2TEXTURESTAGESTATE>& states);
    // The defaults combine the stage's texture with the result of the stage before. At stage 0,
    // D3DTA_CURRENT means the diffuse colour.
    Commands& ColorOp(int stage, DWORD operation, DWORD first = D3DTA_TEXTURE, DWORD second = D3DTA_CURRENT);
    Commands& AlphaOp(int stage, DWORD operation, DWORD first = D3DTA_TEXTURE, DWORD second = D3DTA_CURRENT);
    Commands& Texture(int stage, SurfaceHandle texture);
    Commands& BeginScene();
    Commands& EndScene();

    Commands& Viewport(const RECTL& area);
    Commands& ZRange(float minZ, float maxZ);
    Commands& WInfo(float nearW, float farW);
    Commands& Transform(DWORD type, const D3DMATRIX& matrix);
    Commands& ClipPlane(DWORD index, const Float4& plane);
    Commands& Material(const D3DMATERIAL7& material);
    Commands& CreateLight(DWORD index);
    Commands& LightData(DWORD index, const D3DLIGHT7& light);
    Commands& EnableLight(DWORD index, bool enable = true);
    Commands& Light(DWORD index, const D3DLIGHT7& light);  // those three
    Commands& StateSet(DWORD operation, DWORD block, DWORD type = D3DSBT_ALL);

    // Surfaces

    Commands& RenderTarget(SurfaceHandle target, SurfaceHandle depth = {});
    Commands& Clear(const ClearValues& values, const std::vector<RECTL>& areas);
    // The destination comes first. The area is measured in the source and the point in the
    // destination: {0, 0, 64, 64} at {16, 16} ends at 80, 80.
    Commands& TexBlt(SurfaceHandle to, SurfaceHandle from, const RECTL& area, POINTL at = {});
    Commands& BufferBlt(SurfaceHandle to, DWORD offset, SurfaceHandle from, D3DRANGE range);
    Commands& SetPalette(DWORD palette, SurfaceHandle texture, DWORD flags = 0);
    Commands& UpdatePalette(DWORD palette, WORD first, const std::vector<DWORD>& entries);

    // The draws of DirectX 7, from the vertices of the call. Types are D3DPT_ values.

    Commands& Draw(DWORD type, DWORD primitives, WORD firstVertex = 0);
    // Indices count from firstVertex: index 2 with a firstVertex of 10 names vertex 12.
    Commands& DrawIndexed(DWORD type, const std::vector<WORD>& indices, WORD firstVertex = 0);
    Commands& DrawOldIndexedLines(const std::vector<WORD>& indices);
    Commands& DrawEdgedTriangles(const std::vector<D3DHAL_DP2INDEXEDTRIANGLELIST>& triangles);

    // These two hold their vertices themselves.
    template <typename Vertices>
    Commands& DrawInlineLines(const Vertices& vertices) {
        Header(D3DDP2OP_LINELIST_IMM, PrimitiveCount(D3DPT_LINELIST, std::size(vertices)));
        // The padding goes between header and vertices, as earlier commands may end off a DWORD
        // boundary. After a command of 10 bytes the header takes bytes 10 to 13 and the vertices
        // start at 16.
        return AlignToDword().AppendAll(vertices);
    }

    template <typename Vertices>
    Commands& DrawInlineFan(const Vertices& vertices, DWORD edgeFlags = ~0u) {
        Header(D3DDP2OP_TRIANGLEFAN_IMM, PrimitiveCount(D3DPT_TRIANGLEFAN, std::size(vertices)));
        // The flags follow the header directly, before any padding. A header at 10 puts them at 14
        // to 17 and the vertices at 20.
        return Append(edgeFlags).AlignToDword().AppendAll(vertices);
    }

    // DirectX 8. A shader's handle is odd; an even one is a vertex format.

    Commands& CreateShader(DWORD handle, const std::vector<DWORD>& declaration,
                           const std::vector<DWORD>& function = {});
    Commands& DeleteShader(DWORD handle);
    Commands& Shader(DWORD handle);
    // A register holds four floats, so two constants from 4 on fill registers 4 and 5.
    Commands& ShaderConstants(DWORD first, const std::vector<Float4>& constants);
    Commands& Stream(SurfaceHandle buffer, DWORD stride, DWORD stream = 0);
    Commands& UserStream(DWORD stride);  // the vertices of the call
    // The stride is the size of one index: 2 for WORDs, 4 for DWORDs.
    Commands& Indices(SurfaceHandle buffer, DWORD stride);
    // The command names no buffer. Its vertices come from the streams and the shader that earlier
    // commands have set.
    Commands& DrawStream(DWORD type, DWORD primitives, DWORD firstVertex = 0);
    Commands& DrawStreamIndexed(const D3DHAL_DP2DRAWINDEXEDPRIMITIVE& draw);
    // The start is an offset in bytes here, not a vertex number as in DrawStream: vertex 3 at a
    // stride of 32 is 96.
    Commands& DrawStream2(const D3DHAL_DP2DRAWPRIMITIVE2& draw);
    Commands& DrawStreamIndexed2(const D3DHAL_DP2DRAWINDEXEDPRIMITIVE2& draw);
    Commands& DrawClippedFan(const D3DHAL_CLIPPEDTRIANGLEFAN& fan);

private:
    // For use inside a command only. Between two commands, the driver would read the padding as a
    // header.
    Commands& AlignToDword();
    Commands& Operation(int stage, DWORD state, DWORD operation, DWORD first, DWORD second);

    std::vector<BYTE> bytes_;
};

}  // namespace sim
