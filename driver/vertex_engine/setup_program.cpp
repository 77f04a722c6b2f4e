// Chooses the setup engine's program for a draw and starts it.
#include <algorithm>

#include "chip/setup_engine.h"
#include "core/stream_writer.h"
#include "d3d/bits.h"
#include "d3d/context.h"
#include "display_config/board.h"
#include "vertex_engine/microcode_pool.h"

namespace {

// The bits of a program's slot within its family.
namespace point_slot {
constexpr ULONG kOneTexture = 0x1;
constexpr ULONG kTwoTextures = 0x2;
constexpr ULONG kSecondPass = 0x6;
constexpr ULONG kSecondBumpPass = 0x7;
constexpr ULONG kSprite = 0x8;
}  // namespace point_slot

namespace triangle_slot {
constexpr ULONG kAlways = 0x1;
constexpr ULONG kSpecular = 0x2;
constexpr ULONG kFog = 0x4;
constexpr ULONG kWraps = 0x8;
}  // namespace triangle_slot

namespace second_pass_slot {
constexpr ULONG kWraps = 0x2;
constexpr ULONG kBumpOrder = 0x4;
}  // namespace second_pass_slot

constexpr ULONG kRoomForStart = 160;
constexpr ULONG kInstructionSize = 8;
constexpr ULONG kFifoEntriesToRestart = 4;
constexpr ULONG kFifoEntriesToLoad = 6;

ULONG PointSlot(DWORD flMode) {
    if (!(flMode & mode_word::kTwoTextures)) return point_slot::kOneTexture;
    if (!(flMode & mode_word::kSecondPass)) return point_slot::kTwoTextures;
    return flMode & mode_word::kBumpPassOrder ? point_slot::kSecondBumpPass : point_slot::kSecondPass;
}

const SetupProgram& ProgramAt(const MicrocodePool& pool, SetupFamily family, ULONG iSlot) {
    return pool.aPrograms[static_cast<ULONG>(family)][iSlot];
}

const SetupProgram& TriangleProgram(const MicrocodePool& pool, DWORD flMode) {
    const auto bit = [=](DWORD flAny, ULONG flSlot) { return flMode & flAny ? flSlot : 0; };
    const ULONG flColors =
        bit(mode_word::kSpecular, triangle_slot::kSpecular) | bit(mode_word::kFog, triangle_slot::kFog);
    constexpr DWORD kEitherWraps = mode_word::kWraps[0] | mode_word::kWraps[1];

    if (!(flMode & mode_word::kTwoTextures)) {
        return ProgramAt(
            pool, SetupFamily::OneTexture,
            triangle_slot::kAlways | flColors | bit(mode_word::kWraps[0], triangle_slot::kWraps));
    }
    if (!(flMode & mode_word::kSecondPass)) {
        const ULONG flPassColors = flMode & mode_word::kTwoPass ? 0 : flColors;
        return ProgramAt(pool, SetupFamily::TwoTextures,
                         triangle_slot::kAlways | flPassColors | bit(kEitherWraps, triangle_slot::kWraps));
    }
    return ProgramAt(pool, SetupFamily::TwoTexturesLate,
                     bit(kEitherWraps, second_pass_slot::kWraps) |
                         bit(mode_word::kBumpPassOrder, second_pass_slot::kBumpOrder));
}

const SetupProgram* ChooseProgram(const MicrocodePool& pool, const D3DContext& ctx) {
    const DWORD flMode = ctx.hw.dwModeWord;
    switch (ctx.bSwTnL ? ctx.sw.state.dwPrimKind : ctx.ve.keyA.primitive) {
        case PrimitiveMode::Points:
        case PrimitiveMode::PointTriangles:
        case PrimitiveMode::PointLines:
        case PrimitiveMode::SizedPoints:
        case PrimitiveMode::Sprites:
        case PrimitiveMode::SizedPointTriangles:
        case PrimitiveMode::SizedPointLines:
            return &ProgramAt(pool, SetupFamily::General,
                              PointSlot(flMode) | (ctx.ve.bPointSprite ? point_slot::kSprite : 0));
        case PrimitiveMode::Lines:
        case PrimitiveMode::WireTriangles:
            return &ProgramAt(pool, SetupFamily::Line, flMode & mode_word::kSpecular ? 1 : 0);
        case PrimitiveMode::Triangles: return &TriangleProgram(pool, flMode);
        default: return nullptr;
    }
}

}  // namespace

void UploadSetupProgramDma(const D3DContext& ctx, const MicrocodePool& pool, const SetupProgram& program) {
    const RegisterImages& hw = ctx.hw;
    StreamWriter out{*ctx.pCmdStream};
    out.EnsureRoom(kRoomForStart);
    out.Packet<Reg::SetupProgram, Reg::CoordinateControl, Reg::SecondCoordinateControl, Reg::PrimitiveSize>(
        setup_program::kStop, hw.dwTexCoordCtlImage, hw.dwTexCoordCtlImage, hw.dwPrimSizeWord);
    out.Packet<Reg::SetupOptions>(kSetupOptions);
    out.Packet<Reg::SetupProjection, Reg::SetupConfiguration, Reg::SetupOne, Reg::SetupProgram>(
        FloatBitsOf(hw.fTexProjectConst), kSetupConfiguration, FloatBitsOf(1.0f),
        program.place.ulBusAddress | pool.dwStartFlags | setup_program::kStart);
}

namespace {

void StopSetupEngine(RegisterWindow* pRegisters) {
    WaitForFifo(pRegisters, 1);
    WriteReg(pRegisters, Reg::SetupProgram, setup_program::kStop);
    for (const Reg status : {Reg::SetupStatus, Reg::SecondSetupStatus}) {
        SpinUntil([=] { return !(ReadReg(pRegisters, status) & setup_status::kRunning); });
    }
}

// The engine has two units, and each needs its own copy.
void WriteProgramWords(RegisterWindow* pRegisters, const SetupProgram& program) {
    WriteReg(pRegisters, Reg::SetupLoadAddress, 0);
    WriteReg(pRegisters, Reg::SecondProgramAddress, 0);

    std::span words{static_cast<const ULONG*>(program.place.pv),
                    DwordsFor(AlignUp(program.cjSize, kInstructionSize))};
    while (!words.empty()) {
        const auto group = words.first(std::min<ULONG>(words.size(), fifo::kDepth));
        for (const Reg port : {Reg::ProgramWindow, Reg::SecondProgramWindow}) {
            WaitForFifo(pRegisters, fifo::kDepth);
            for (const ULONG ulWord : group) WriteReg(pRegisters, port, ulWord);
        }
        words = words.subspan(group.size());
    }
}

}  // namespace

void UploadSetupProgramMmio(const D3DContext& ctx, const MicrocodePool& pool, const SetupProgram& program) {
    // What is queued must be drawn with the program that it was written for.
    StreamWriter{*ctx.pCmdStream}.Submit();
    if (ctx.Settings().bBusMasterChannel) StreamWaitIdle(*ctx.pCmdStream);

    RegisterWindow* const pRegisters = ctx.pPDev->pRegisters;
    StopSetupEngine(pRegisters);

    const bool bLoaded = program.place.pv == pool.pvLoadedProgram;
    WaitForFifo(pRegisters, bLoaded ? kFifoEntriesToRestart : kFifoEntriesToLoad);
    WriteReg(pRegisters, Reg::CoordinateControl, ctx.hw.dwTexCoordCtlImage);
    WriteReg(pRegisters, Reg::SecondCoordinateControl, ctx.hw.dwTexCoordCtlImage);
    WriteReg(pRegisters, Reg::PrimitiveSize, ctx.hw.dwPrimSizeWord);
    WriteReg(pRegisters, Reg::SetupProjection, FloatBitsOf(kSetupWithoutProjection));
    WriteReg(pRegisters, Reg::SetupConfiguration, kSetupConfiguration);
    if (!bLoaded) WriteProgramWords(pRegisters, program);

    WaitForFifo(pRegisters, 1);
    WriteReg(pRegisters, Reg::SetupProgram, setup_program::kStart);
}

ULONG SelectVertexProgram(D3DContext& ctx) {
    MicrocodePool& pool = ctx.pPDev->pBoard->microcodePool;
    const SetupProgram* const pProgram = ChooseProgram(pool, ctx);
    if (!pProgram || !pProgram->place) return 0;

    pool.pfnUpload(ctx, pool, *pProgram);
    pool.pvLoadedProgram = pProgram->place.pv;
    return kSetupProgramStarted;
}
