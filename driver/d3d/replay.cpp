#include "d3d/replay.h"

#include "d3d/context.h"
#include "d3d/state_emission.h"

namespace {

// They hold something only within one call, and the runtime makes one call at a time.
D3DContext g_beforeFirstWalk;
D3DContext g_afterFirstWalk;

bool WantsReplay(const D3DContext& ctx) {
    return ctx.hw.dwModeWord & mode_word::kThreeStageReplay;
}

// The first walk is drawn without fog and specular colour, which the second adds.
void EnterWalk(D3DContext& ctx, ReplayWalk walk) {
    ctx.replayWalk = walk;
    ctx.hw.dwHwDirty |= HWDIRTY_TEXTURE | HWDIRTY_PIXEL;
}

// The chip holds the state that is being replaced, whatever the saved dirty bits say.
void Restore(D3DContext& ctx, const D3DContext& saved, ReplayWalk walk) {
    ctx = saved;
    ctx.replayWalk = walk;
    ctx.bRecheckSwTnL = false;
    ctx.hw.dwHwDirty = HWDIRTY_ALL;
    ctx.ve.dwDeriveDirty = derive::kAll;
    ctx.ve.dwVeDirty = upload::kAll;
    ctx.ve.dwBlendUploadMask = kAllMatrices;
}

}  // namespace

void Replay::Begin(const BYTE* pjCommand) {
    if (!WantsReplay(ctx_)) return;
    EnterWalk(ctx_, ReplayWalk::First);
    pjRestart_ = pjCommand;
    g_beforeFirstWalk = ctx_;
}

const BYTE* Replay::AfterStageStates(const BYTE* pjNext) {
    if (!WantsReplay(ctx_)) {
        pjNext = EndBefore(pjNext);
    } else if (ctx_.replayWalk == ReplayWalk::None) {
        Begin(pjNext);
    } else if (ctx_.replayWalk == ReplayWalk::Second) {
        SetupThirdStagePass(ctx_);
    }
    EmitContextState(ctx_);
    return pjNext;
}

const BYTE* Replay::EndBefore(const BYTE* pjCommand) {
    if (ctx_.replayWalk == ReplayWalk::First && pjRestart_ != pjCommand) return BeginSecondWalk();
    Abandon();
    return pjCommand;
}

void Replay::Abandon() {
    if (ctx_.replayWalk == ReplayWalk::First) EnterWalk(ctx_, ReplayWalk::None);
    if (ctx_.replayWalk == ReplayWalk::Second) Restore(ctx_, g_afterFirstWalk, ReplayWalk::None);
}

const BYTE* Replay::BeginSecondWalk() {
    g_afterFirstWalk = ctx_;
    Restore(ctx_, g_beforeFirstWalk, ReplayWalk::Second);
    SetupThirdStagePass(ctx_);
    return pjRestart_;
}
