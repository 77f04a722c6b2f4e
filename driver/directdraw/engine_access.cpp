#include "directdraw/engine_access.h"

#include "chip/texture.h"
#include "core/engine_owner.h"
#include "directdraw/stream_batch.h"

namespace {

constexpr ULONG kHandOverRoom = 240;

void LoadPlainDrawing(PDEV& pdev) {
    StreamBatch out{pdev, kHandOverRoom};
    out.Packet<Reg::PlaneMask>(kAllPlanes);
    out.Packet<Reg::TextureWidth, Reg::TextureHeight, Reg::TextureStage, Reg::StencilOperation>(0, 0, 0, 0);
    out.Packet<Reg::Combiner0, Reg::Combiner1, Reg::TextureStage, Reg::Blend>(0, 0, kIdleTextureStage,
                                                                              blend::kReplace);
    pdev.pAdapterShared->ulTextureStage = kIdleTextureStage;
}

void TakeOverFrom(PDEV& pdev, EngineOwner previous) {
    AdapterShared& shared = *pdev.pAdapterShared;

    // The 3-D clients stamp the surfaces that they use. What others have queued, no stamp tells.
    if (previous != EngineOwner::OpenGL && previous != EngineOwner::Direct3D) {
        StreamWaitIdle(*shared.pDirectDrawStream);
    }
    LoadPlainDrawing(pdev);

    // These two may have left anything in the fence word.
    if (previous == EngineOwner::OpenGL || previous == EngineOwner::None) {
        WriteFencePacket(StreamBatch{pdev, kFenceRoom}, shared.ulFenceCounter);
    }
}

}  // namespace

void DdAcquireEngine(PDEV& pdev) {
    const AdapterShared& shared = *pdev.pAdapterShared;
    if (!shared.pDirectDrawStream) {
        SwitchEngineOwner(pdev, EngineOwner::DirectDrawRegisters);
        return;
    }
    if (shared.engineOwner != EngineOwner::DirectDrawStream) TakeOverFrom(pdev, shared.engineOwner);
    SetEngineOwner(pdev, EngineOwner::DirectDrawStream);
}

bool DdAcquireStream(PDEV& pdev) {
    if (!HasDirectDrawStream(pdev)) return false;
    DdAcquireEngine(pdev);
    return true;
}

HRESULT CheckEngineStatus(PDEV& pdev) {
    if (IsEngineBusy(pdev.pRegisters)) return DDERR_WASSTILLDRAWING;
    SettleEngine(pdev);
    return DD_OK;
}
