#include "d3d/state_emission.h"

// TODO: taking the engine, and the packets of the register images.

void TakeEngineFor3D(D3DContext&) {}

void EmitContextState(D3DContext&) {}

void EmitModeWordPacket(PDEV&, CommandStream&) {}

void EmitModeLeavePackets(PDEV&, CommandStream&) {}

void EmitModeEnterPackets(PDEV&, CommandStream&) {}

void AdjustTextureFilters(D3DContext&) {}

DWORD TextureControlWord(const D3DContext&, ULONG) {
    return {};
}

void SetupThirdStagePass(D3DContext&) {}
