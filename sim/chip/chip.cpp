/*
 * Decodes accesses to the register window and passes them to the command unit, the drawing engine,
 * the display unit and the scheduler, all owned by one Core. The driver comes in through Read and
 * Write, which count its accesses and let the scheduler move the chip on; Peek and Poke use the
 * same decoding without the counting. Drawing writes are just queued here, and the command unit
 * hands them to the engine later. Registers without an effect are kept in a map so that they read
 * back, and a dword register that no unit knows ends in a fault.
 */
#include "sim/chip/chip.h"

#include <sys/mman.h>

#include <algorithm>
#include <map>

#include "chip/overlay.h"
#include "chip/video_port.h"
#include "sim/chip/scheduler.h"
#include "sim/fault.h"

namespace sim {
namespace {

constexpr int kDword = sizeof(std::uint32_t);

// The subtraction is unsigned, so a register below first wraps round to a huge distance and one
// comparison checks both ends. With first at 0x100 and a count of 4, 0x10C lies 12 bytes in and
// belongs, 0x110 lies 16 bytes in and does not, and 0xFC wraps.
bool IsAmong(Reg reg, Reg first, std::uint32_t count) {
    return static_cast<ULONG>(reg) - static_cast<ULONG>(first) < count * kDword;
}

bool IsDrawingRegister(Reg reg) {
    using namespace packet_index;
    return IsAmong(reg, Reg{kLowerBank}, kBankRegisters) || IsAmong(reg, Reg{kUpperBank}, kBankRegisters);
}

// Registers that the driver sets up, but whose effect nothing in the model depends on.
bool IsInert(Reg reg) {
    switch (reg) {
        case Reg::ModeSetPreset0:
        case Reg::ModeSetPreset1:
        case Reg::ModeSetPreset2:
        case Reg::WriteBackAddress:
        case Reg::VertexEngineMode:
        case Reg::ProgramAddress:
        case Reg::SecondProgramAddress:
        case Reg::VertexStartupPreset0:
        case Reg::VertexStartupPreset1:
        case Reg::ProgramMemorySetup:
        case Reg::SetupStatus:
        case Reg::SecondSetupStatus:
        case Reg::SecondPlane2Start:
        case Reg::SecondPlane2OtherField:
        case Reg::SecondPlane3Start:
        case Reg::SecondPlane3OtherField:
        case Reg::SecondSubPictureStart:
        case Reg::SecondSubPictureOtherField:
        case Reg::SecondFieldExtraLines: return true;
        default:
            return IsAmong(reg, Reg::VideoPortPitch0, kVideoPortRegisters) ||
                   IsAmong(reg, Reg::ProgramWindow, kProgramWindowDwords) ||
                   IsAmong(reg, Reg::SecondProgramWindow, kProgramWindowDwords);
    }
}

}  // namespace

// The chip's units, and the decoding of the register window.
struct Chip::Core {
    Core(Environment& shared, const ChipConfig& given) : environment{shared}, config{given} {}

    void LetTimePassFor(Reg polled);
    std::uint32_t Status() const;
    std::uint32_t ScanLine(int crtc);
    std::uint32_t VideoPortStatus();
    std::uint32_t ReadDword(Reg reg);
    std::uint8_t ReadByte(ByteReg reg);
    void WriteDword(Reg reg, std::uint32_t value);
    void WriteByte(ByteReg reg, std::uint8_t value);

    // The members are built in this order and are given earlier ones: the engine needs the memory,
    // the command unit needs the engine, and the scheduler needs both and the display. None may
    // move above what it is given.
    Environment& environment;
    const ChipConfig config;
    const Pages window{kRegisterWindowBytes, PROT_NONE};
    ChipMemory memory{environment.bus, config.videoMemoryBytes};
    // Empty until StartTrace, so whoever records must test it first.
    std::optional<ChipTrace> trace;
    DrawingEngine engine{memory, config.type, trace};
    CommandUnit commands{environment, engine, trace};
    DisplayUnit display{environment.clock, memory.Video()};
    Scheduler scheduler{environment, commands, engine, display};
    std::uint8_t streamContent = stream_content::kPackets;
    // The last values written to registers without an effect. One that was never written reads as
    // zero, because looking it up inserts a zero.
    std::map<Reg, std::uint32_t> inert;
};

// A look at a FIFO that has room is no wait, or programmed I/O could never get ahead of a lazy chip.
void Chip::Core::LetTimePassFor(Reg polled) {
    switch (polled) {
        case Reg::Status:
        case Reg::CommandFetch:
        case Reg::Fence:
        case Reg::VideoPortStatus: return scheduler.Poll();
        case Reg::ScanLine: return scheduler.PollLine(display.Controller(0));
        case Reg::SecondScanLine: return scheduler.PollLine(display.Controller(1));
        case Reg::FifoStatus: return commands.FreeFifoEntries() < fifo::kDepth ? scheduler.Poll() : void();
        default: return;
    }
}

std::uint32_t Chip::Core::Status() const {
    std::uint32_t bits = scheduler.PendingInterrupts();
    // An image that is only half sent keeps the engine busy even when no command is left.
    if (commands.HasWork() || engine.WantsImageData()) bits |= status::kEngineBusy;
    // A fetch that stands at a trap has halted without finishing, so it must not be reported as
    // being at the end.
    if (!commands.IsFetching() && !commands.StandsAtTrap()) bits |= status::kFetchAtEnd;
    if (display.Read(ByteReg::DisplayStatus) == display_status::kVerticalRetrace)
        bits |= status::kVerticalRetrace;
    return bits;
}

std::uint32_t Chip::Core::ScanLine(int crtc) {
    const Crtc& controller = display.Controller(crtc);
    return controller.Line() | (controller.InOddField() ? scan_line::kOddField : 0);
}

// The source's fields follow each other whether anything is captured or not.
std::uint32_t Chip::Core::VideoPortStatus() {
    // Multiplying before dividing keeps the fractions of a second. At 60 fields per second, 0.025
    // s gives 1.5, which is cut to field 1 and is odd. At 0 fields per second the result stays at
    // field 0, which is even.
    const std::uint64_t field =
        environment.clock.Now() * config.videoFieldsPerSecond / Clock::kTicksPerSecond;
    return (inert[Reg::VideoPortStatus] & ~video_port_status::kOddField) |
           (field % 2 ? video_port_status::kOddField : 0);
}

std::uint32_t Chip::Core::ReadDword(Reg reg) {
    switch (reg) {
        case Reg::FifoStatus: return commands.FreeFifoEntries() | fifo::kAcceptsImageData;
        case Reg::Status: return Status();
        case Reg::InterruptEnable: return scheduler.EnabledInterrupts();
        case Reg::CommandFetch: return commands.FetchAddress();
        case Reg::CommandEnd: return commands.EndAddress();
        case Reg::Trap: return commands.LastTrap();
        // A fence that was written directly may still sit in the FIFO, so that is emptied first;
        // the command buffer is not run. Peek comes through here too, so even a peek at the fence
        // can move the chip on.
        case Reg::Fence: commands.DrainFifo(); return commands.LastFence();
        case Reg::ScanLine: return ScanLine(0);
        case Reg::SecondScanLine: return ScanLine(1);
        case Reg::SecondStart: return display.Controller(1).ProgrammedStart();
        case Reg::SecondStartOtherField: return display.Controller(1).OtherFieldStart();
        case Reg::VideoPortStatus: return VideoPortStatus();
        default:
            if (OverlayScaler::IsOwnRegister(reg)) return display.Overlay().Read(reg);
            if (!IsInert(reg)) Fault("unknown register %#x is read", static_cast<ULONG>(reg));
            return inert[reg];
    }
}

std::uint8_t Chip::Core::ReadByte(ByteReg reg) {
    // Chip::Read returns byte accesses before it gets to LetTimePassFor, so a loop that waits on
    // this register is given its time here.
    if (reg == ByteReg::DisplayStatus) scheduler.Poll();
    const std::optional<std::uint8_t> value = display.Read(reg);
    if (!value) Fault("unknown byte register %#x is read", static_cast<ULONG>(reg));
    return *value;
}

void Chip::Core::WriteDword(Reg reg, std::uint32_t value) {
    // Queued writes keep their order among themselves and take effect when the command unit
    // reaches them, whereas a write to SecondStart, for example, acts at once.
    if (IsDrawingRegister(reg)) return commands.Queue({reg, value});
    // There is no return here: the dword is loaded and then also reaches the default case below,
    // which stores it as an inert register.
    if (IsAmong(reg, Reg::ProgramWindow, kProgramWindowDwords)) engine.Setup().Load(0, value);
    if (IsAmong(reg, Reg::SecondProgramWindow, kProgramWindowDwords)) engine.Setup().Load(1, value);
    switch (reg) {
        case Reg::StreamPort:
            // The content is looked up when the dword arrives, not when it is taken from the FIFO,
            // so a later change of StreamContent leaves queued dwords as they were.
            if (streamContent == stream_content::kSetupVertices) return commands.Queue({kVertexData, value});
            if (streamContent != stream_content::kPackets) Fault("unknown stream content %u", streamContent);
            return commands.Queue({reg, value});
        // Whatever was queued earlier has to reach the engine before the load begins. The value
        // written is not used.
        case Reg::SetupLoadAddress: commands.DrainFifo(); return engine.Setup().BeginLoad();
        case Reg::InterruptClear: return scheduler.ClearInterrupts(value);
        case Reg::InterruptEnable: return scheduler.EnableInterrupts(value);
        case Reg::CommandFetch: return commands.SetFetchAddress(value);
        case Reg::CommandEnd: return commands.SetEndAddress(value);
        case Reg::SecondStart: return display.Controller(1).SetStart(value);
        case Reg::SecondStartOtherField: return display.Controller(1).SetOtherFieldStart(value);
        default:
            if (OverlayScaler::IsOwnRegister(reg)) return display.Overlay().Write(reg, value);
            if (!IsInert(reg))
                Fault("%#x is written to unknown register %#x", value, static_cast<ULONG>(reg));
            inert[reg] = value;
    }
}

// Byte registers are slow, which the driver's delay loops rely on.
void Chip::Core::WriteByte(ByteReg reg, std::uint8_t value) {
    environment.clock.Advance(1);
    // StreamContent is kept for later writes to StreamPort. AfterIdle is accepted without effect,
    // and any other register must be known to the display unit.
    if (reg == ByteReg::StreamContent) {
        streamContent = value;
    } else if (reg != ByteReg::AfterIdle && !display.Write(reg, value)) {
        Fault("%#x is written to unknown byte register %#x", value, static_cast<ULONG>(reg));
    }
}

Chip::Chip(Environment& environment, const ChipConfig& config)
    : core_{std::make_unique<Core>(environment, config)} {}

// Defined here, where Core is complete; the header only declares it, and unique_ptr cannot delete
// an incomplete type.
Chip::~Chip() = default;

const ChipConfig& Chip::Config() const {
    return core_->config;
}

std::span<std::uint8_t> Chip::VideoMemory() const {
    return core_->memory.Video();
}

RegisterWindow* Chip::Registers() const {
    return reinterpret_cast<RegisterWindow*>(core_->window.Bytes().data());
}

std::uint32_t Chip::Read(std::uint32_t offset, int size) {
    ++core_->environment.counters.registerReads;
    if (size == 1) return core_->ReadByte(ByteReg{offset});
    // Only a write is split into bytes; a read of any width but one or four faults.
    if (size != kDword) Fault("%d bytes are read from register %#x", size, offset);
    // Time passes before the value is taken, so a poll returns what the chip has reached by then.
    core_->LetTimePassFor(Reg{offset});
    return core_->ReadDword(Reg{offset});
}

void Chip::Write(std::uint32_t offset, int size, std::uint32_t value) {
    Core& core = *core_;
    ++core.environment.counters.registerWrites;
    if (Reg{offset} == Reg::CommandEnd) ++core.environment.counters.kicks;
    // The trace gets the write whole, before it is decoded or split.
    if (core.trace) core.trace->direct.push_back({Reg{offset}, value});
    if (size == kDword) {
        if (offset % kDword) Fault("a dword is written to the odd register address %#x", offset);
        core.WriteDword(Reg{offset}, value);
    } else {
        // The lowest byte goes to the lowest address: 0x1234 written as two bytes at offset n
        // sends 0x34 to n and then 0x12 to n + 1, and each byte advances the clock.
        for (int byte = 0; byte < size; ++byte) core.WriteByte(ByteReg{offset + byte}, value >> 8 * byte);
    }
    // The scheduler hears of the activity before it settles. Poke settles without reporting any.
    core.scheduler.NoteActivity();
    core.scheduler.Settle();
}

std::uint32_t Chip::Peek(Reg reg) {
    return core_->ReadDword(reg);
}

void Chip::Poke(Reg reg, std::uint32_t value) {
    core_->WriteDword(reg, value);
    core_->scheduler.Settle();
}

std::uint8_t Chip::Peek(CrtcReg reg) const {
    return core_->display.Read(reg);
}

void Chip::Poke(CrtcReg reg, std::uint8_t value) {
    core_->display.Write(reg, value);
}

void Chip::Pause() {
    core_->scheduler.Pause();
}

void Chip::SetSchedule(Schedule schedule) {
    // The flag is set first, so any work that the scheduler runs while it switches already follows
    // the new mode.
    core_->commands.Discard(schedule == Schedule::Discarding);
    core_->scheduler.SetSchedule(schedule);
}

std::chrono::steady_clock::duration Chip::TimeDiscarding() const {
    return core_->scheduler.TimeDiscarding();
}

void Chip::RunUntilIdle() {
    core_->scheduler.RunUntilIdle();
}

bool Chip::IsIdle() const {
    // At a trap the rest of the buffer still waits for new addresses, and an unfinished image
    // waits for its data, so neither counts as idle.
    return !core_->commands.HasWork() && !core_->commands.StandsAtTrap() && !core_->engine.WantsImageData();
}

void Chip::RunUntilVerticalBlank(int crtc) {
    if (!Controller(crtc).IsScanning())
        Fault("controller %d is off, so its vertical blank never comes", crtc);
    // The target is worked out once, before time moves, so the run ends at that blank and does not
    // chase the one after it.
    core_->scheduler.RunUntil(Controller(crtc).NextBlankAt());
}

void Chip::ConnectInterrupt(std::function<void()> handler) {
    core_->scheduler.ConnectInterrupt(std::move(handler));
}

void Chip::ConnectFenceWord(volatile std::uint32_t* word) {
    core_->commands.ConnectFenceWord(word);
}

Crtc& Chip::Controller(int crtc) {
    return core_->display.Controller(crtc);
}

Picture Chip::ScanOut(int crtc) const {
    return core_->display.ScanOut(crtc);
}

const ChipTrace& Chip::StartTrace() {
    // The new trace is built in the place of the old one, whose contents are lost, so a caller
    // that still needs them must copy them first.
    return core_->trace.emplace();
}

void Chip::ConfineDrawing(std::vector<MemoryRange> ranges) {
    core_->memory.Confine(std::move(ranges));
}

}  // namespace sim
