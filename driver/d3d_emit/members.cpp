#include "d3d_emit/members.h"

#include "chip/vertex_packets.h"
#include "core/stream_writer.h"
#include "d3d/buffers.h"
#include "d3d/context.h"

namespace {

// With less room than this an inline run starts a new chunk. It holds two triangles of the largest vertices.
constexpr ULONG kInlineRunRoomBytes = 2896;

// The same for a run of addresses: four times a closing triangle and a run of one, with their headers.
constexpr ULONG AddressRunRoomBytes(ULONG cVertexDwords) {
    constexpr ULONG kShortRunDwords = 6;
    return 4 * (kTriangleCorners * cVertexDwords + kShortRunDwords) * sizeof(ULONG);
}

constexpr VePrimitive ListTypeOf(PrimitiveKind kind) {
    constexpr VePrimitive kByClass[] = {VePrimitive::PointList, VePrimitive::LineList,
                                        VePrimitive::TriangleList};
    return kByClass[static_cast<ULONG>(ShapeOf(kind).primitiveClass)];
}

constexpr VePrimitive SharingTypeOf(PrimitiveKind kind) {
    if (IsFan(kind)) return VePrimitive::TriangleFan;
    return IsTriangleStrip(kind) ? VePrimitive::TriangleStrip : VePrimitive::LineStrip;
}

class RunWriter {
public:
    RunWriter(D3DContext& ctx, const PrimitiveBatch& batch, const Member& member)
        : out_{*ctx.pCmdStream, stream_tag::kVertexEngine},
          batch_{batch},
          member_{member},
          cVertexDwords_{ctx.ve.dwVertexDwords},
          bInline_{member.form.bInline},
          bShared_{SharesVertices(member.kind, member.form)} {}

    // The stream carries primitives from here on, even when the batch turns out to be empty.
    void Begin() { out_.EnsureRoom(0); }

    void SendPass() {
        for (Run run{}; run.iFirst < batch_.dwCount; run.iFirst += run.cPrimitives) {
            out_.EnsureRoom(bInline_ ? kInlineRunRoomBytes : AddressRunRoomBytes(cVertexDwords_));
            run.cPrimitives = RunLength(batch_.dwCount - run.iFirst);
            Write(run);
            bInline_ ? out_.Submit() : CloseAddressRun();
        }
    }

private:
    ULONG VerticesThatFit() const {
        const ULONG cFree = out_.FreeDwords() - kVeHeaderDwords;
        return bInline_ ? cFree / cVertexDwords_
                        : cFree - kVeHeaderDwords - kTriangleCorners * cVertexDwords_;
    }

    // The chip starts each strip on an even triangle, so a cut at an odd one would turn the rest over.
    // Indexed strips are cut that way even when they are split.
    bool IsCutEvenly() const {
        return IsTriangleStrip(member_.kind) && (bShared_ || ShapeOf(member_.kind).bIndexed);
    }

    ULONG RunLength(ULONG cLeft) const {
        const PrimitiveKind kind = member_.kind;
        if (bInline_ && kind == PrimitiveKind::Points) return 1;

        const ULONG cFit =
            bShared_ ? VerticesThatFit() - ShapeOf(kind).cShared : VerticesThatFit() / CornerCount(kind);
        if (cLeft < cFit) return cLeft;
        return IsCutEvenly() ? AlignDown(cFit, 2) : cFit;
    }

    ULONG HeaderFlags() const {
        if (bInline_) return ve_header::kMarked;
        const bool bSmoothTriangleList =
            member_.form.bNative && IsList(member_.kind) && CornerCount(member_.kind) == kTriangleCorners;
        return ve_header::kAddresses | (bSmoothTriangleList ? 0 : ve_header::kMarked);
    }

    void Write(Run run) {
        const PrimitiveKind kind = member_.kind;
        const bool bAsList = !bShared_ || run.cPrimitives == 1;
        const ULONG cVertices =
            bAsList ? run.cPrimitives * CornerCount(kind) : run.cPrimitives + ShapeOf(kind).cShared;
        const ULONG cDwords = bInline_ ? cVertices * cVertexDwords_ : cVertices;

        ULONG* const pulData = Open(bAsList ? ListTypeOf(kind) : SharingTypeOf(kind), HeaderFlags(), cDwords);
        member_.pfnFillRun(pulData, batch_, cVertexDwords_, run);
    }

    // The chip wants a primitive of zeros behind every run of addresses.
    void CloseAddressRun() {
        const ULONG cDwords = CornerCount(member_.kind) * cVertexDwords_;
        std::fill_n(Open(ListTypeOf(member_.kind), ve_header::kMarked, cDwords), cDwords, 0);
        out_.SubmitStamped(batch_.pVertexBuffer->stamp);
    }

    // Writes a header, and returns the room behind it.
    ULONG* Open(VePrimitive primitive, ULONG flHeader, ULONG cDwords) {
        ULONG* const pulHeader = out_.Position();
        *pulHeader = VePrimitiveHeader(primitive, flHeader, cVertexDwords_, cDwords);
        out_.AdvanceTo(pulHeader + kVeHeaderDwords + cDwords);
        return pulHeader + kVeHeaderDwords;
    }

    StreamWriter out_;
    const PrimitiveBatch& batch_;
    const Member& member_;
    const ULONG cVertexDwords_;
    const bool bInline_;
    const bool bShared_;
};

}  // namespace

void EmitRuns(D3DContext& ctx, const PrimitiveBatch& batch, const Member& member) {
    RunWriter runs{ctx, batch, member};
    ValidateHwState(ctx, DrawPass::First);
    runs.Begin();
    runs.SendPass();
    if (!member.form.bTwoPass) return;

    ValidateHwState(ctx, DrawPass::Second);
    runs.SendPass();
    ValidateHwState(ctx, DrawPass::Done);
}
