// The parts of a microcode record that hold no pointers, which the generator on the build host
// shares with the driver.
#pragma once

#include "chip/vertex_isa.h"

namespace record_flag {
constexpr USHORT kComposite = 0x0001;
constexpr USHORT kCacheCopy = 0x0002;
constexpr USHORT kInterleaved = 0x0100;  // the optimizer has merged its light pieces
constexpr USHORT kLight = 0x0200;        // a piece that the optimizer may interleave with the next
}  // namespace record_flag

enum class RecordKind : USHORT {
    LibraryPiece = 1,
    TransformStage = 2,
    ColourStage = 3,
    ClipStage = 4,
    MergedStages = 5,
    WholePipeline = 6,
    Resident = 7,
    Shader = 8,
};

// In wHeadWords and wLinkWord: none. In a label: the resident stage program's entry of the same number.
constexpr USHORT kNoWord = 0xFFFF;

struct MicrocodeHeader {
    USHORT wFlags;
    RecordKind wKind;
    ULONG dwId;
    ULONG adwKey[3];
    ULONG dwLevel;
    ULONG adwReserved[3];
    USHORT wHeaderDwords;  // up to the first code word
    USHORT wCodeDwords;
    USHORT wRelocCount;
    USHORT wLiveCount;
    USHORT wHeadWords;  // the index of the last word that the optimizer must leave in place
    USHORT wLinkWord;   // the index of a branch whose low half is the id of the piece that it goes to
    USHORT wPieceCount;
    USHORT wLabelCount;
};

struct MicrocodeLabel {
    USHORT wLabel;
    USHORT wWord;
};

// The register is in use up to and including that word.
struct RegisterRelease {
    USHORT wWord;
    USHORT wRegister;
};

// Label numbers. A primitive's entries differ in how many of its vertices are new: the others were
// transformed for an earlier primitive, and lit as well unless the name says otherwise.
namespace label {
constexpr USHORT kResidentEntry = 0;
constexpr USHORT kFirstService = 1;
constexpr USHORT kLastService = 8;
constexpr USHORT kTriangle = 9;
constexpr USHORT kTriangleTwoNewUnlit = 10;
constexpr USHORT kTriangleOneNewUnlit = 11;
constexpr USHORT kTriangleNoneNewUnlit = 12;
constexpr USHORT kTriangleThreeNew = 13;
constexpr USHORT kTriangleTwoNew = 14;
constexpr USHORT kTriangleOneNew = 15;
constexpr USHORT kTriangleNoneNew = 16;
constexpr USHORT kLine = 17;
constexpr USHORT kLineOneNewUnlit = 18;
constexpr USHORT kPoint = 19;
constexpr USHORT kColourStage = 20;
constexpr USHORT kClipStage = 21;
constexpr USHORT kShader = 22;
}  // namespace label

constexpr ULONG kRecordFixedDwords = 18;
constexpr ULONG kRecordTableSlots = 1347;
constexpr ULONG kVertexLayoutTables = 9;
