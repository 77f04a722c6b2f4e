// What a vertex-engine list holds: packets that load the engine's state, and runs of primitives.
// Also the map of its constant memory, on which the driver and the microcode library agree.
#pragma once

#include "platform/integers.h"

// The low four bits of a header.
enum class VePacket : ULONG {
    WrapPeriods = 0x0,      // v and u of texture set 1, then of set 0: 1.0 where the coordinate wraps
    Constants = 0x1,        // address, vectors - 1, 0, 0, then the vectors
    IntegerRegister = 0x2,  // register, value, 0, 0
    ClipRange = 0x3,        // VeClipRange, value, 0, 0
    OneSlot = 0x4,          // slot, word A, word B, 0
    AllSlots = 0x5,         // words A and B of each slot
    MinimumCorner = 0x6,    // w, z, y, x
    Flush = 0x7,            // no data
    ControlWords = 0xF,     // the first word's number, then the words
};

enum class VePrimitive : ULONG {
    TriangleList = 0x8,
    TriangleStrip = 0x9,
    TriangleFan = 0xA,
    LineList = 0xC,
    LineStrip = 0xD,
    PointList = 0xE,
};

namespace ve_header {
constexpr ULONG kTypeMask = 0xF;
constexpr ULONG kAddresses = 0x40;  // a run of bus addresses instead of the vertices themselves
constexpr ULONG kMarked = 0x80;     // set in all headers but those of a few runs
constexpr ULONG kVertexDwordsShift = 8;
constexpr ULONG kMaxVertexDwords = 0xFF;
constexpr ULONG kCountShift = 16;
}  // namespace ve_header

constexpr ULONG kVeHeaderDwords = 1;

// cDwords counts what follows the header.
constexpr ULONG VePacketHeader(VePacket packet, ULONG cDwords) {
    return cDwords << ve_header::kCountShift | ve_header::kMarked | static_cast<ULONG>(packet);
}

constexpr ULONG VePrimitiveHeader(VePrimitive primitive, ULONG flHeader, ULONG cVertexDwords, ULONG cDwords) {
    return cDwords << ve_header::kCountShift | cVertexDwords << ve_header::kVertexDwordsShift | flHeader |
           static_cast<ULONG>(primitive);
}

// The data of most packets, and what precedes the vectors in VePacket::Constants.
constexpr ULONG kVeShortPacketDwords = 4;

enum class VeClipRange : ULONG { MinX = 1, MinY, MinZ, MinW, MaxX, MaxY, MaxZ, MaxW };

namespace ve_control {
constexpr ULONG kResidentEntry = 0;
constexpr ULONG kFirstInstance = 1;  // cleared when the first client of the system attaches
constexpr ULONG kEntryVector = 32;   // the eight service entries, then those of the stage programs
constexpr ULONG kEntryVectorWords = 19;
constexpr ULONG kTriangleEntry = 40;
constexpr ULONG kLineEntry = 48;
constexpr ULONG kPointEntry = 50;
constexpr ULONG kCull = 0x34;
constexpr ULONG kMisc = 0x35;
constexpr ULONG kVertexFormat = 0x36;
constexpr ULONG kCount = 0x37;
}  // namespace ve_control

// What ve_control::kMisc always holds.
constexpr ULONG kVeMiscWord = 0x8F;

// The integer register that is 1 while triangles are culled.
constexpr ULONG kVeCullRegister = 20;

// ve_control::kCull.
namespace ve_cull {
constexpr ULONG kEnable = 0x1;
constexpr ULONG kCounterClockwise = 0x2;
}  // namespace ve_cull

// ve_control::kVertexFormat, the coordinate word. A vertex holds its parts in the order of these fields.
namespace ve_format {

struct Field {
    ULONG ulShift;
    ULONG cBits;

    constexpr ULONG Mask() const { return ((1u << cBits) - 1) << ulShift; }
    constexpr ULONG Of(ULONG ulWord) const { return (ulWord & Mask()) >> ulShift; }
    constexpr ULONG operator()(ULONG ulValue) const { return ulValue << ulShift & Mask(); }
    constexpr void Set(ULONG& ulWord, ULONG ulValue) const { ulWord = (ulWord & ~Mask()) | (*this)(ulValue); }
};

constexpr ULONG kPositionHasW = 1 << 0;
constexpr Field kWeightCount{1, 3};
constexpr ULONG kNormal = 1 << 4;
constexpr Field kDiffuse{5, 2};
constexpr Field kSpecular{7, 2};
constexpr ULONG kSetsSwapped = 1 << 9;  // the first coordinate fields describe texture 1
constexpr Field kFirstOffset{10, 5};    // in dwords behind the colours
constexpr Field kFirstMask{15, 4};      // the components that consecutive dwords go to
constexpr ULONG kSetsInOrder = 1 << 19;
constexpr Field kSecondOffset{20, 5};  // from the first offset, modulo 32
constexpr Field kSecondMask{25, 4};

// In kDiffuse and kSpecular.
constexpr ULONG kNoColor = 0;
constexpr ULONG kPackedColor = 1;
constexpr ULONG kFloatColor = 3;

}  // namespace ve_format

// Addresses in vectors. Matrices are transposed; a "screen" matrix has its w row first.
namespace ve_constant {
constexpr ULONG kShaderConstants = 0x000;
constexpr ULONG kShaderFixedConstants = 0x080;
constexpr ULONG kBlendMatrices = 0x000;        // 4 each
constexpr ULONG kBlendNormalMatrices = 0x080;  // 3 each
constexpr ULONG kPointSize = 0x121;            // 0, size, maximum, minimum
constexpr ULONG kPointScale = 0x122;           // 0, a, b, c
constexpr ULONG kScreenScale = 0x123;          // of pre-transformed positions
constexpr ULONG kTextureScale = 0x12B;         // 1 for each texture
constexpr ULONG kInverseViewport = 0x12D;
constexpr ULONG kModelToScreen = 0x131;  // the world block begins here
constexpr ULONG kModelToEye = 0x135;
constexpr ULONG kNormalMatrix = 0x139;
constexpr ULONG kToClip = 0x13C;  // from eye space; from model space for one unlit matrix without user planes
constexpr ULONG kEyeToScreen = 0x140;
constexpr ULONG kViewportScale = 0x144;
constexpr ULONG kViewportOffset = 0x145;
constexpr ULONG kShaderBiasScale = 0x146;  // these two lie over the material during a shader's draw
constexpr ULONG kShaderBiasOffset = 0x147;
constexpr ULONG kAmbientLight = 0x146;  // the material block begins here
constexpr ULONG kMaterialAmbient = 0x147;
constexpr ULONG kMaterialDiffuse = 0x148;
constexpr ULONG kMaterialEmissive = 0x149;
constexpr ULONG kMaterialSpecular = 0x14A;
constexpr ULONG kMaterialPower = 0x14B;
constexpr ULONG kLightsAndFog = 0x14C;
constexpr ULONG kTextureMatrices = 0x18D;  // 4 for each texture
constexpr ULONG kClipPlanes = 0x195;       // the user's, then the frustum's
}  // namespace ve_constant
