/*
 * Turns three streams of dwords into register writes for the drawing engine: the FIFO of direct
 * writes, a secondary list, and the command buffer that calls such lists. Advance takes from the
 * first of these that has anything left, in that order, and either a fixed port or a packet parser
 * tells where a dword goes. The streams do not share a parser, so a direct write can cut into a
 * half-read packet without upsetting it. Fences and traps are recorded on the way for the rest of
 * the chip to see.
 */
#include "sim/chip/command_unit.h"

#include <algorithm>
#include <utility>

#include "sim/fault.h"

namespace sim {
namespace {

constexpr int kWritesPerStep = 16;

// The FIFO holds far more than it admits to, so that a lazy chip lags well behind programmed I/O too.
constexpr std::size_t kFifoEntries = 1024;
constexpr std::size_t kMostEntriesReported = 64;

constexpr std::uint32_t AddressOf(std::uint32_t word) {
    return word & ~list::kAttributeMask;
}

// No value means that the list holds packets, which name their own registers; otherwise all its
// dwords go to the returned port.
std::optional<Reg> PortOfList(std::uint32_t start) {
    switch (const std::uint32_t content = start & list::kAttributeMask) {
        case list::kPackets: return std::nullopt;
        case list::kImageData: return Reg::ImageData0;
        case list::kSetupVertices: return kVertexData;
        default: Fault("the secondary list at %#x has unknown content %u", AddressOf(start), content);
    }
}

// No register: where the dwords of the vertex engine's lists go.
constexpr Reg kVertexEngineData{2 * sizeof(std::uint32_t)};

Reg PortOfVertexList(std::uint32_t start) {
    const std::uint32_t content = start & list::kAttributeMask;
    if (content != list::kVertexEngineCommands) {
        Fault("the vertex-engine list at %#x has unknown content %u", AddressOf(start), content);
    }
    return kVertexEngineData;
}

}  // namespace

Reg PacketParser::Take(std::uint32_t dword) {
    // Looked up first, because the code below moves the parser past this dword.
    const Reg reg = NextRegister();
    if (BetweenPackets()) {
        indices_ = dword;
        placesLeft_ = kPacketPlaces;
        noOp_ = dword == kNoOpHeader;
    } else {
        // Each place has one byte of the header, and the shift brings the next one down:
        // 0x44332211 becomes 0x443322. Some registers end the packet early, and the dword after
        // them is taken as a new header.
        indices_ >>= 8;
        placesLeft_ = EndsPacket(reg) ? 0 : placesLeft_ - 1;
    }
    return reg;
}

void CommandUnit::SetFetchAddress(std::uint32_t address) {
    // Halting the fetch also releases it from a trap. Half-read packets and lists are forgotten,
    // but queued direct writes stay.
    fetch_ = Fetch::Stopped;
    fetchAddress_ = AddressOf(address);
    bufferParser_ = {};
    list_ = {};
}

void CommandUnit::SetEndAddress(std::uint32_t address) {
    if (StandsAtTrap()) Fault("the end address is written while the fetch stands at trap %#x", lastTrap_);
    endAddress_ = AddressOf(address);
    // Equal addresses leave nothing to fetch. The parser is not reset, so a packet may go on
    // across a moved end.
    fetch_ = fetchAddress_ == endAddress_ ? Fetch::Stopped : Fetch::Running;
}

void CommandUnit::Queue(RegisterWrite write) {
    ++environment_.counters.dwords;
    fifo_.push_back(write);
}

void CommandUnit::DrainFifo() {
    while (!fifo_.empty()) TakeQueued();
}

std::uint32_t CommandUnit::FreeFifoEntries() const {
    // Queue sets no limit, so the inner minimum keeps the subtraction from wrapping beyond 1024
    // entries. With 1000 queued, 24 are reported free; with 10 queued, the cap of 64 is.
    return std::min(kFifoEntries - std::min(fifo_.size(), kFifoEntries), kMostEntriesReported);
}

void CommandUnit::RunAll() {
    while (HasWork()) Advance();
}

// Padding is free: a driver that has seen its last fence may rightly take the buffer for finished.
void CommandUnit::Step() {
    // The next register is examined before its dword is taken, so a step halts in front of the
    // 17th write. A fence uses up the whole budget, and after it only padding is still taken. The
    // continue below still runs Advance.
    for (int writesLeft = kWritesPerStep; HasWork(); Advance()) {
        const Reg reg = NextRegister();
        if (reg == Reg::Pad) continue;
        if (writesLeft == 0) return;
        writesLeft = reg == Reg::Fence ? 0 : writesLeft - 1;
    }
}

bool CommandUnit::TakeTrap() {
    // Reading the flag clears it, so each trap is reported once.
    return std::exchange(trapUntaken_, false);
}

// The sources must be tried in the same order as in Advance, or Step would judge a different dword
// from the one that is taken.
Reg CommandUnit::NextRegister() const {
    if (!fifo_.empty()) {
        const Reg reg = fifo_.front().reg;
        if (reg == Reg::StreamPort) return portParser_.NextRegister();
        // While the engine waits for image data, a direct write to the pad register counts as such
        // data instead of being dropped.
        return reg == Reg::Pad && engine_.WantsImageData() ? Reg::ImageData0 : reg;
    }
    if (list_.Done()) return bufferParser_.NextRegister();
    return list_.port.value_or(list_.parser.NextRegister());
}

// Direct writes overtake whatever has not been fetched yet.
void CommandUnit::Advance() {
    if (!fifo_.empty()) {
        TakeQueued();
    } else if (!list_.Done()) {
        TakeFromList();
    } else {
        TakeFromBuffer();
    }
}

void CommandUnit::TakeQueued() {
    // The target depends on the front entry and on the parser, so it is found before either moves
    // on. The binding below is a copy, which outlives the pop.
    const Reg target = NextRegister();
    const auto [reg, value] = fifo_.front();
    fifo_.pop_front();
    if (trace_ && (reg == Reg::StreamPort || reg == kVertexData)) trace_->fetched.push_back(value);
    if (reg == Reg::StreamPort) {
        Deliver(Parse(portParser_, value), value);
    } else {
        WriteDrawingRegister(target, value);
    }
}

void CommandUnit::TakeFromList() {
    // A list of packets may hold a fence, so it is parsed even when discarding.
    if (discarding_ && list_.port) return SkipList();
    const std::uint32_t dword = FetchDword(list_.next);
    if (list_.port == kVertexEngineData) {
        vertexEngine_.Take(dword);
    } else {
        Deliver(list_.port ? *list_.port : Parse(list_.parser, dword), dword);
    }
    if (list_.Done() && !(list_.parser.BetweenPackets() && vertexEngine_.BetweenPackets())) {
        Fault("the secondary list that ends at %#x ends inside a packet", list_.end);
    }
}

// A list whose dwords all go to one port holds no fence, so a discarding chip need not read it.
void CommandUnit::SkipList() {
    // CallList refuses an end below the start, which would make this wrap. The skipped dwords are
    // counted as if fetched, but do not enter the trace.
    const std::uint32_t bytes = list_.end - list_.next;
    environment_.bus.At(list_.next, bytes);
    environment_.counters.dwords += bytes / sizeof(std::uint32_t);
    list_.next = list_.end;
}

void CommandUnit::TakeFromBuffer() {
    const std::uint32_t dword = FetchDword(fetchAddress_);
    // This comes before the dword is acted on, so that a trap in the last place can still replace
    // Stopped with Trapped.
    if (fetchAddress_ == endAddress_) fetch_ = Fetch::Stopped;
    switch (const Reg reg = Parse(bufferParser_, dword)) {
        // The start is only remembered; it is the write of the end that calls the list.
        case Reg::ListStart: listStart_ = dword; break;
        case Reg::ListEnd: CallList(listStart_, dword, PortOfList(listStart_)); break;
        case Reg::VertexListStart: vertexListStart_ = dword; break;
        case Reg::VertexListEnd: CallList(vertexListStart_, dword, PortOfVertexList(vertexListStart_)); break;
        case Reg::Trap:
            fetch_ = Fetch::Trapped;
            lastTrap_ = dword;
            trapUntaken_ = true;
            break;
        default: Deliver(reg, dword);
    }
}

std::uint32_t CommandUnit::FetchDword(std::uint32_t& address) {
    const std::uint32_t dword = LoadPixel<sizeof dword>(environment_.bus.At(address, sizeof dword).data());
    address += sizeof dword;
    ++environment_.counters.dwords;
    if (trace_) trace_->fetched.push_back(dword);
    return dword;
}

Reg CommandUnit::Parse(PacketParser& parser, std::uint32_t dword) {
    const Reg reg = parser.Take(dword);
    if (parser.InNoOpPacket()) ++environment_.counters.paddingDwords;
    return reg;
}

void CommandUnit::CallList(std::uint32_t start, std::uint32_t end, std::optional<Reg> port) {
    // The list gets a fresh parser. Equal addresses are accepted as an empty list.
    list_ = {AddressOf(start), AddressOf(end), port, {}};
    if (list_.end < list_.next)
        Fault("the secondary list at %#x ends before it, at %#x", list_.next, list_.end);
}

// Only a fence that came in a packet is written back.
void CommandUnit::Deliver(Reg reg, std::uint32_t value) {
    // The write comes before the fence word changes, so whoever sees the new word finds lastFence_
    // up to date. The word gets the whole value, while lastFence_ leaves out the attribute bits.
    WriteDrawingRegister(reg, value);
    if (reg != Reg::Fence) return;
    if (!fenceWord_) Fault("fence %#x is reached, but no fence word is connected", value);
    *fenceWord_ = value;
}

void CommandUnit::WriteDrawingRegister(Reg reg, std::uint32_t value) {
    if (reg == Reg::Pad) return;
    // Noted before the discarding test, so that fences still advance when nothing is drawn.
    if (reg == Reg::Fence) lastFence_ = AddressOf(value);
    if (discarding_) return;
    if (reg == Start(Reg::Pad)) value = 0;
    // The image data ports form one stream, so the engine and the trace see only the first of
    // them.
    if (reg > Reg::ImageData0 && reg <= Reg::ImageData3) reg = Reg::ImageData0;
    if (trace_ && reg != kVertexData) trace_->drawing.push_back({reg, value});
    engine_.Write(reg, value);
}

}  // namespace sim
