// One batch of packets in DirectDraw's command stream. It goes to the chip when its scope ends.
#pragma once

#include <initializer_list>

#include "chip/draw_control.h"
#include "core/fence.h"
#include "core/stream_writer.h"
#include "directdraw/surface_record.h"

constexpr ULONG kFenceRoom = 80;  // for a batch that is nothing but a fence

constexpr ULONG kFillControl = draw::kSolidRectangle | draw::kNoClip | draw::Rop(kRopCopy);
constexpr ULONG kCopyControl =
    draw::kBlit | draw::kColorSource | draw::kIgnorePatternOffset | draw::kNoClip | draw::Rop(kRopCopy);

inline bool HasDirectDrawStream(const PDEV& pdev) {
    return pdev.pAdapterShared->pDirectDrawStream != nullptr;
}

class [[nodiscard]] StreamBatch : public StreamWriter {
public:
    // The stream must exist. So many bytes are sure to be submitted in one piece.
    StreamBatch(PDEV& pdev, ULONG cjRoom)
        : StreamWriter{*pdev.pAdapterShared->pDirectDrawStream}, pdev_{pdev} {
        EnsureRoom(cjRoom);
    }
    ~StreamBatch() { Submit(); }
    StreamBatch(const StreamBatch&) = delete;
    StreamBatch& operator=(const StreamBatch&) = delete;

    // The last fence that was issued.
    ULONG CurrentFence() const { return pdev_.pAdapterShared->ulFenceCounter; }

    // Issues a fence and stamps the surfaces with it; a null one is passed over. The caller writes the
    // value into a packet that follows their last use.
    [[nodiscard]] ULONG NextFence(std::initializer_list<DdSurfaceRecord*> surfaces = {});

    // The same, in a packet of its own.
    void Fence(std::initializer_list<DdSurfaceRecord*> surfaces) {
        WriteFencePacket(*this, NextFence(surfaces));
    }

    // These two go before a request to the miniport, to push the drawing through the chip's pipeline.
    void EmptyFill();
    void NoOps(ULONG cPackets);

private:
    PDEV& pdev_;
};
