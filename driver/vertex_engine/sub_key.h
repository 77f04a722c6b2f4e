// The part of a state key that one stage program depends on, so that states can share programs. It is
// also the name under which the program is cached.
#pragma once

#include "vertex_engine/microcode_format.h"
#include "vertex_engine/state_key.h"

// The higher the level, the fewer of its entry points a transform stage gets, and the shorter it is.
constexpr ULONG kLastLevel = 5;

// In a clipping stage's sub-key, which only tells shaders from everything else.
constexpr TransformKind kClipAfterShader = TransformKind::World;

struct SubKey {
    RecordKind kind;
    StateKey fields;  // 0 where the stage does not care

    bool operator==(const SubKey&) const = default;
};

SubKey SP_MakeSubKey(RecordKind kind, const StateKey& key, ULONG ulLevel);

SubKey SubKeyOf(const MicrocodeHeader& record);
void SetSubKey(MicrocodeHeader& record, const SubKey& subKey);

// A shader has no use for lights, so its serial number takes the place of the last four.
ULONG ShaderSerialOf(const StateKey& key);
void SetShaderSerial(StateKey& key, ULONG ulSerial);
