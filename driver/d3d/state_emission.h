// Turns a context's dirty register images into packets in the adapter's Direct3D stream.
#pragma once

#include "platform/types.h"

struct CommandStream;
struct D3DContext;
struct PDEV;

void TakeEngineFor3D(D3DContext& ctx);

// Submits what it writes, and leaves nothing dirty.
void EmitContextState(D3DContext& ctx);

// What the engine needs around a change of its texturing mode. They do not submit.
void EmitModeWordPacket(PDEV& pdev, CommandStream& stream);
void EmitModeLeavePackets(PDEV& pdev, CommandStream& stream);
void EmitModeEnterPackets(PDEV& pdev, CommandStream& stream);

void AdjustTextureFilters(D3DContext& ctx);

// The stage's value for Reg::TextureFilter.
DWORD TextureControlWord(const D3DContext& ctx, ULONG iStage);

// For the replay's second walk: the third stage feeds unit 0 and is blended into what the first walk drew.
void SetupThirdStagePass(D3DContext& ctx);
