// The chip's registers, by byte offset in the register window, and access to them. What each one
// does is told in docs/chip.md.
#pragma once

#include "platform/machine.h"

enum class Reg : ULONG {
    StreamPort = 0x0000,

    // Drawing registers, lower bank. Each has a twin that also starts the operation: see Start().
    DrawControl = 0x1C00,
    PixelFormat = 0x1C04,
    DepthOrigin = 0x1C0C,
    MonoPatternTop = 0x1C10,
    MonoPatternBottom = 0x1C14,
    PlaneMask = 0x1C1C,
    Background = 0x1C20,  // also the colour key's mask
    Foreground = 0x1C24,  // also the colour key, and the combiner's factor
    ImageData0 = 0x1C30,
    ImageData1 = 0x1C34,
    ImageData2 = 0x1C38,
    ImageData3 = 0x1C3C,
    LineStart = 0x1C40,
    LineEnd = 0x1C44,
    PatternOffset = 0x1C50,
    Pad = 0x1C54,  // takes image data while a load wants some
    Direction = 0x1C58,
    Length = 0x1C5C,
    SourceEnd = 0x1C60,
    LineStraightStep = SourceEnd,
    LineError = 0x1C64,
    LineDiagonalStep = 0x1C68,
    SourceStart = 0x1C6C,
    SourcePitch = 0x1C74,
    ClipX = 0x1C80,
    XBounds = 0x1C84,
    YAndHeight = 0x1C88,
    TargetPitch = 0x1C8C,
    Y = 0x1C90,
    TargetPixelOrigin = 0x1C94,
    ClipTop = 0x1C98,
    ClipBottom = 0x1C9C,
    ClipLeft = 0x1CA0,
    ClipRight = 0x1CA4,
    XLeft = 0x1CA8,
    XRight = 0x1CAC,
    LineX = 0x1CB0,
    RedStart = 0x1CD0,
    RedPerPixel = 0x1CD8,
    RedPerLine = 0x1CDC,
    GreenStart = 0x1CE0,
    GreenPerPixel = 0x1CE8,
    GreenPerLine = 0x1CEC,
    BlueStart = 0x1CF0,
    FogColor = 0x1CF4,
    BluePerPixel = 0x1CF8,
    BluePerLine = 0x1CFC,

    // The setup engine's share of the lower bank.
    CoordinateControl = 0x1DC4,
    SetupConfiguration = 0x1DC8,
    PrimitiveSize = 0x1DCC,
    SetupOptions = 0x1DD4,
    SetupProgram = 0x1DD8,
    SecondCoordinateControl = 0x1DE0,

    // Command transfer, status and interrupts.
    FifoStatus = 0x1E10,
    Status = 0x1E14,
    InterruptClear = 0x1E18,
    InterruptEnable = 0x1E1C,
    ScanLine = 0x1E20,
    SecondProgramAddress = 0x1E24,
    SecondSetupStatus = 0x1E2C,
    ModeSetPreset0 = 0x1E30,
    ModeSetPreset1 = 0x1E34,
    ModeSetPreset2 = 0x1E38,
    WriteBackAddress = 0x1E50,
    CommandFetch = 0x1E58,
    CommandEnd = 0x1E5C,
    SetupLoadAddress = 0x1E68,
    VertexEngineMode = 0x1E70,
    SetupStatus = 0x1E74,
    ProgramAddress = 0x1E78,
    VertexStartupPreset0 = 0x1EC0,
    VertexStartupPreset1 = 0x1EC4,
    ProgramMemorySetup = 0x1EC8,
    ProgramWindow = 0x2000,
    SecondProgramWindow = 0x2100,

    // Drawing registers, upper bank.
    TextureUPerPixel = 0x2C00,
    TextureUPerLine = 0x2C04,
    TextureVPerPixel = 0x2C08,
    TextureVPerLine = 0x2C0C,
    TextureDivisorPerPixel = 0x2C10,
    TextureDivisorPerLine = 0x2C14,
    TextureUStart = 0x2C18,
    TextureVStart = 0x2C1C,
    TextureDivisorStart = 0x2C20,
    TextureOrigin = 0x2C24,
    TextureWidth = 0x2C28,
    TextureHeight = 0x2C2C,
    TextureControl = 0x2C30,
    TextureKeyLow = 0x2C34,
    TextureKeyHigh = 0x2C38,
    TextureStage = 0x2C3C,
    ListStart = 0x2C40,
    ListEnd = 0x2C44,
    Trap = 0x2C48,
    Fence = 0x2C4C,
    TextureFilter = 0x2C58,
    AlphaStart = 0x2C70,
    AlphaPerPixel = 0x2C74,
    AlphaPerLine = 0x2C78,
    Blend = 0x2C7C,
    MipOrigin1 = 0x2CA4,
    MipOrigin2 = 0x2CA8,
    MipOrigin3 = 0x2CAC,
    MipOrigin4 = 0x2CB0,
    SourceOrigin = 0x2CB4,
    TargetOrigin = 0x2CB8,
    StencilReference = 0x2CC8,
    StencilOperation = 0x2CCC,
    VertexListStart = 0x2CD0,
    VertexListEnd = 0x2CD4,
    BumpMatrix = 0x2CF0,
    BumpLuminance = 0x2CF4,
    Combiner0 = 0x2CF8,
    Combiner1 = 0x2CFC,

    // The setup engine's share of the upper bank: the constants of its programs.
    SetupOne = 0x2D78,
    SetupTextureStage = 0x2DC0,
    Unit0ScreenU = 0x2DC4,
    Unit1Width = 0x2DD0,
    Unit1ScreenU = 0x2DD4,
    Unit0Width = 0x2DD8,
    SetupProjection = 0x2DE0,
    Unit0ScreenV = 0x2DE4,
    Unit1Height = 0x2DF0,
    Unit1ScreenV = 0x2DF4,
    Unit0Height = 0x2DF8,

    SecondStart = 0x3C28,
    SecondStartOtherField = 0x3C2C,
    SecondPlane2Start = 0x3C30,
    SecondPlane2OtherField = 0x3C34,
    SecondPlane3Start = 0x3C38,
    SecondPlane3OtherField = 0x3C3C,
    SecondFieldExtraLines = 0x3C44,
    SecondScanLine = 0x3C48,
    SecondSubPictureStart = 0x3C54,
    SecondSubPictureOtherField = 0x3C58,

    OverlayPlaneA = 0x3D00,  // luma, or packed pixels
    OverlayPlaneB = 0x3D10,
    OverlayControl = 0x3D20,
    OverlayPitch = 0x3D24,    // in pixels
    OverlayWindowX = 0x3D28,  // left << 16 | right, both shown
    OverlayWindowY = 0x3D2C,  // top << 16 | bottom, both shown
    OverlayStepX = 0x3D30,    // source pixels for each one shown, 16.16
    OverlayStepY = 0x3D34,
    OverlayStartX = 0x3D38,
    OverlayEndX = 0x3D3C,
    OverlayLuma = 0x3D40,
    OverlayWeightField1 = 0x3D48,
    OverlayWeightField0 = 0x3D4C,
    OverlaySourceWidth = 0x3D50,
    OverlayLastLineField1 = 0x3D54,
    OverlayLastLineField0 = 0x3D58,
    OverlayPlaneC = 0x3D60,
    OverlayGlobal = 0x3DC0,
    OverlayStatus = 0x3DC4,

    // The video port's: pitch words, buffer addresses and timing of its two fields, and of the VBI data.
    VideoPortPitch0 = 0x3E00,
    VideoPortPitch1 = 0x3E04,
    VideoPortVbiBuffer0 = 0x3E08,
    VideoPortVbiBuffer1 = 0x3E0C,
    VideoPortBufferA = 0x3E10,
    VideoPortBufferB = 0x3E14,
    VideoPortTiming = 0x3E18,
    VideoPortControl = 0x3E1C,  // 0 then 1 resets the port
    VideoPortBufferC = 0x3E20,
    VideoPortBufferD = 0x3E24,
    VideoPortVbiPitch0 = 0x3E28,
    VideoPortVbiPitch1 = 0x3E2C,
    VideoPortStatus = 0x3E30,
    VideoPortKept = 0x3E38,  // survives a reset only when written back
    VideoPortLines = 0x3E3C,
};

// The registers that are one byte wide.
enum class ByteReg : ULONG {
    StreamContent = 0x1E54,
    CrtcIndex = 0x1FD4,
    CrtcData = 0x1FD5,
    DisplayStatus = 0x1FDA,
    CrtcExtIndex = 0x1FDE,
    CrtcExtData = 0x1FDF,
    AfterIdle = 0x1FFF,  // written with 0 once the engine is idle, before the processor touches video memory
    DacIndex = 0x3C00,
    DacData = 0x3C0A,
    CursorImageData = 0x3C0B,
    CursorXLow = 0x3C0C,
    CursorXHigh = 0x3C0D,
    CursorYLow = 0x3C0E,
    CursorYHigh = 0x3C0F,
};

constexpr ULONG kProgramWindowDwords = 32;
constexpr ULONG kProgramMemoryOn = 1;  // for Reg::ProgramMemorySetup

// Bits of Reg::FifoStatus.
namespace fifo {
constexpr ULONG kFreeEntries = 0xFF;
constexpr ULONG kAcceptsImageData = 0x200;
constexpr ULONG kDepth = 16;  // every chip has at least this many entries
}  // namespace fifo

// Bits of Reg::Status.
namespace status {
constexpr ULONG kTrapPending = 0x1;
constexpr ULONG kVerticalRetrace = 0x8;
constexpr ULONG kFirstBlankPending = 0x100;
constexpr ULONG kSecondBlankPending = 0x200;
constexpr ULONG kEngineBusy = 0x10000;
constexpr ULONG kFetchAtEnd = 0x20000;
constexpr ULONG kPipelineBusy = 0x40000000;
}  // namespace status

// Bits of Reg::InterruptClear and Reg::InterruptEnable.
namespace interrupt {
constexpr ULONG kTrap = 0x1;
constexpr ULONG kVerticalSync = 0x200;
}  // namespace interrupt

// The low bits of the address of a command list: its content in the start, its memory in the end.
namespace list {
constexpr ULONG kAttributeMask = 0x3;
constexpr ULONG kPackets = 0x0;
constexpr ULONG kImageData = 0x1;
constexpr ULONG kSetupVertices = 0x3;
constexpr ULONG kVertexEngineCommands = 0x1;  // in Reg::VertexListStart
constexpr ULONG kEndOnNewerChip = 0x1;        // in Reg::CommandEnd
constexpr ULONG kEndInAgpMemory = 0x2;
}  // namespace list

// Values of ByteReg::StreamContent.
namespace stream_content {
constexpr BYTE kPackets = 0;
constexpr BYTE kSetupVertices = 12;
}  // namespace stream_content

// Bits of Reg::ScanLine and Reg::SecondScanLine.
namespace scan_line {
constexpr ULONG kLineMask = 0x7FFF;
constexpr ULONG kOddField = 0x01000000;
}  // namespace scan_line

// Reg::SecondFieldExtraLines: the lines that each field of an interlaced picture scans beyond its half.
namespace second_field {
constexpr ULONG kExtraLinesMask = 0x7;
constexpr ULONG kOddExtraShift = 4;
}  // namespace second_field

// Bits of ByteReg::DisplayStatus.
namespace display_status {
constexpr BYTE kVerticalRetrace = 0x8;
}  // namespace display_status

// The mapped register window. It has no members: it is reached only through the routines below.
struct RegisterWindow;

template <typename Register>
inline void* RegisterAddress(RegisterWindow* pRegisters, Register reg) {
    return reinterpret_cast<BYTE*>(pRegisters) + static_cast<ULONG>(reg);
}

inline ULONG ReadReg(RegisterWindow* pRegisters, Reg reg) {
    return ReadRegisterUlong(RegisterAddress(pRegisters, reg));
}

inline BYTE ReadReg(RegisterWindow* pRegisters, ByteReg reg) {
    return ReadRegisterByte(RegisterAddress(pRegisters, reg));
}

inline void WriteReg(RegisterWindow* pRegisters, Reg reg, ULONG ul) {
    WriteRegisterUlong(RegisterAddress(pRegisters, reg), ul);
}

inline void WriteReg(RegisterWindow* pRegisters, ByteReg reg, BYTE j) {
    WriteRegisterByte(RegisterAddress(pRegisters, reg), j);
}

inline void WaitForFifo(RegisterWindow* pRegisters, ULONG cEntries) {
    SpinUntil([=] { return (ReadReg(pRegisters, Reg::FifoStatus) & fifo::kFreeEntries) >= cEntries; });
}

inline bool IsEngineBusy(RegisterWindow* pRegisters) {
    return ReadReg(pRegisters, Reg::Status) & status::kEngineBusy;
}

inline void WaitForEngineIdle(RegisterWindow* pRegisters) {
    SpinUntil([=] { return !IsEngineBusy(pRegisters); });
}

// Whatever the source had pending from before is dropped.
inline void EnableInterruptSource(RegisterWindow* pRegisters, ULONG flSource) {
    WriteReg(pRegisters, Reg::InterruptClear, flSource);
    WriteReg(pRegisters, Reg::InterruptEnable, ReadReg(pRegisters, Reg::InterruptEnable) | flSource);
}

inline void DisableInterruptSource(RegisterWindow* pRegisters, ULONG flSource) {
    WriteReg(pRegisters, Reg::InterruptEnable, ReadReg(pRegisters, Reg::InterruptEnable) & ~flSource);
    WriteReg(pRegisters, Reg::InterruptClear, flSource);
}
