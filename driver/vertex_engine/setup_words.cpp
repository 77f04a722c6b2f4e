/*
 * Fills the caller's buffer with packets that load the vertex engine's program entries and setup
 * state. WriteStartupWords needs no program layout: it sends the resident entry and the service
 * entries at the head of the entry vector. WriteSetupWords sends the whole vector and then the
 * state chosen by the key and the layout. Both write through a PacketCursor that starts at
 * pulWords, and the distance it has moved is their result.
 */
#include "vertex_engine/setup_words.h"

#include "chip/packet.h"
#include "chip/vertex_packets.h"
#include "d3d/bits.h"
#include "d3d/capacity.h"
#include "platform/d3d.h"

namespace {

constexpr ULONG kClipPlaneSlot = 11;

// Set in word A of the clip planes' slot, which is loaded together with its steps.
constexpr ULONG kLoadsSteps = 1 << 29;

struct StageRegister {
    USHORT usLabel;
    ve::IntReg reg;
};

constexpr StageRegister kStageRegisters[] = {
    {label::kColourStage, ve::kColourStageEntry},
    {label::kClipStage, ve::kClipStageEntry},
    {label::kShader, ve::kShaderEntry},
};

void PutPacket(PacketCursor& out, VePacket packet, std::span<const ULONG> data) {
    out.Dword(VePacketHeader(packet, data.size()));
    out.Copy(data);
}

void PutShortPacket(PacketCursor& out, VePacket packet, const std::array<ULONG, kVeShortPacketDwords>& data) {
    PutPacket(out, packet, data);
}

// The index dword counts towards the packet's length, so a single control word gives a length of
// 2. The caller must follow with exactly cWords dwords, or the header no longer matches its data.
void BeginControlWords(PacketCursor& out, ULONG iFirst, ULONG cWords) {
    out.Dword(VePacketHeader(VePacket::ControlWords, 1 + cWords));
    out.Dword(iFirst);
}

void PutServiceEntries(PacketCursor& out, const ResidentAddresses& resident) {
    for (const ULONG ulEntry : resident.aulService) out.Dword(EntryForEngine(ulEntry));
}

void PutEntryVector(PacketCursor& out, const ResidentAddresses& resident, const ProgramLayout& layout) {
    BeginControlWords(out, ve_control::kEntryVector, ve_control::kEntryVectorWords);
    PutServiceEntries(out, resident);
    // The header has already promised kEntryVectorWords, so the service entries and this unbroken
    // run of labels must add up to that number.
    for (USHORT usLabel = label::kTriangle; usLabel <= label::kPoint; ++usLabel) {
        out.Dword(EntryForEngine(layout[usLabel]));
    }
}

const VertexLayoutTable& VertexLayoutOf(TransformKind kind) {
    const auto distance = [=](TransformKind from) {
        return static_cast<ULONG>(kind) - static_cast<ULONG>(from);
    };
    // The subtraction is unsigned: a kind below `from` wraps to a huge distance, so one comparison
    // tests both ends of the range.
    if (distance(TransformKind::World) < kMaxMatricesPerVertex) {
        return built_in::kVertexLayouts[1 + distance(TransformKind::World)];
    }
    if (distance(TransformKind::Indexed1) < kMaxMatricesPerVertex) {
        return built_in::kVertexLayouts[1 + kMaxMatricesPerVertex + distance(TransformKind::Indexed1)];
    }
    return built_in::kVertexLayouts[0];
}

// The slot steps through the planes and returns to the first after the last.
void PutClipPlaneSlot(PacketCursor& out, ULONG cPlanes) {
    constexpr ULONG kFirstPlane = ve::Address(ve_constant::kClipPlanes, ve::kComponents - 1);
    constexpr ULONG kWordA =
        ve::SlotWordA(ve::File::Constant, ve::Family::Permute, kFirstPlane, kFirstPlane) | kLoadsSteps;
    // With three planes the slot moves on by one register after the first and second access and by
    // 1 - 3 = -2 after the third, back to the first plane. With one plane the return distance is
    // 0.
    const ULONG ulWordB = ve::SlotWordB({ve::Address(1), 1}, {ve::Address(1 - cPlanes), cPlanes});
    PutShortPacket(out, VePacket::OneSlot, {kClipPlaneSlot, kWordA, ulWordB, 0});
}

void PutWrapPeriods(PacketCursor& out, const StateKey& key) {
    const auto period = [&](ULONG iSet, DWORD flAxis) {
        return key.aTexture[iSet].flWrap & flAxis ? FloatBitsOf(1.0f) : 0;
    };
    PutShortPacket(out, VePacket::WrapPeriods,
                   {period(1, D3DWRAP_V), period(1, D3DWRAP_U), period(0, D3DWRAP_V), period(0, D3DWRAP_U)});
}

}  // namespace

ULONG WriteStartupWords(ULONG* pulWords, const ResidentAddresses& resident, bool bFirstInSystem) {
    PacketCursor out{pulWords};
    BeginControlWords(out, ve_control::kResidentEntry, 1);
    out.Dword(resident.ulEntry);
    BeginControlWords(out, ve_control::kEntryVector, kServices);
    PutServiceEntries(out, resident);
    if (bFirstInSystem) {
        BeginControlWords(out, ve_control::kFirstInstance, 1);
        out.Dword(0);
    }
    return out.Position() - pulWords;
}

ULONG WriteSetupWords(ULONG* pulWords, const ResidentAddresses& resident, const ProgramLayout& layout,
                      const StateKey& key) {
    PacketCursor out{pulWords};
    PutEntryVector(out, resident, layout);
    PutPacket(out, VePacket::AllSlots, VertexLayoutOf(key.transform));
    // Sent after the whole table, so that the table cannot overwrite this slot.
    if (key.cClipPlanes != 0 && key.cClipPlanes <= kUserClipPlanes) PutClipPlaneSlot(out, key.cClipPlanes);
    for (const auto& [usLabel, reg] : kStageRegisters) {
        // A stage without a program sends no packet, so its register keeps what it held.
        if (layout[usLabel] == kNoEntry) continue;
        PutShortPacket(out, VePacket::IntegerRegister, {static_cast<ULONG>(reg), layout[usLabel], 0, 0});
    }
    PutWrapPeriods(out, key);
    return out.Position() - pulWords;
}
