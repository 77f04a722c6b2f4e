// Three texture stages by drawing twice: while the combiner asks for it, a stretch of commands is walked once
// with the first two stages and again with the third blended in. Between the walks the whole context is put
// back as it was. Each routine returns the command with which the walk is to go on.
#pragma once

#include "platform/types.h"

struct D3DContext;

class Replay {
public:
    explicit Replay(D3DContext& ctx) : ctx_{ctx} {}

    // Begins a stretch at that command, if the combiner asks for one.
    void Begin(const BYTE* pjCommand);

    // Stage states may have begun or ended the stretch. Emits the context's state.
    const BYTE* AfterStageStates(const BYTE* pjNext);

    // The stretch can go no further than that command. The result is an earlier one when the second walk is
    // still to come, and otherwise the replay is over.
    const BYTE* EndBefore(const BYTE* pjCommand);

    // A command has failed: no second walk begins, and one that is under way is cut short.
    void Abandon();

private:
    const BYTE* BeginSecondWalk();

    D3DContext& ctx_;
    const BYTE* pjRestart_ = nullptr;
};
