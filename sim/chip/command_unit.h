// The way from the driver to the drawing registers: the fetch of packets from the bus with its secondary
// lists, traps and fences, and the FIFO behind the register window. It moves only when it is told to.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "chip/packet.h"
#include "sim/chip/drawing_engine.h"
#include "sim/chip/trace.h"
#include "sim/chip/vertex_engine.h"
#include "sim/environment.h"

namespace sim {

// Tells headers from data, and which register each dword of data is for.
class PacketParser {
public:
    // A header counts as padding.
    Reg NextRegister() const { return placesLeft_ ? RegisterOfIndex(indices_) : Reg::Pad; }
    bool BetweenPackets() const { return placesLeft_ == 0; }
    bool InNoOpPacket() const { return noOp_; }

    Reg Take(std::uint32_t dword);

private:
    std::uint32_t indices_ = 0;
    int placesLeft_ = 0;
    bool noOp_ = false;
};

class CommandUnit {
public:
    CommandUnit(Environment& environment, DrawingEngine& engine, std::optional<ChipTrace>& trace)
        : environment_{environment},
          engine_{engine},
          trace_{trace},
          vertexEngine_{environment.bus, engine, trace} {}

    void ConnectFenceWord(volatile std::uint32_t* word) { fenceWord_ = word; }

    // While it discards, everything is fetched and counted but only fences reach their registers.
    void Discard(bool discard) { discarding_ = discard; }

    void SetFetchAddress(std::uint32_t address);
    void SetEndAddress(std::uint32_t address);
    std::uint32_t FetchAddress() const { return fetchAddress_; }
    std::uint32_t EndAddress() const { return endAddress_; }

    // A direct write to a drawing register, of packets to the stream port, or of kVertexData.
    void Queue(RegisterWrite write);
    void DrainFifo();
    std::uint32_t FreeFifoEntries() const;

    bool HasWork() const { return !fifo_.empty() || IsFetching(); }
    bool IsFetching() const { return !list_.Done() || fetch_ == Fetch::Running; }
    bool StandsAtTrap() const { return fetch_ == Fetch::Trapped; }
    std::uint32_t LastTrap() const { return lastTrap_; }
    std::uint32_t LastFence() const { return lastFence_; }

    // Both stop at a trap. A step ends as well with the first fence, so that a wait for a fence gets no
    // more done than that fence promises.
    void RunAll();
    void Step();

    // Whether a trap was reached since the last call.
    bool TakeTrap();

private:
    enum class Fetch { Stopped, Running, Trapped };

    Reg NextRegister() const;
    void Advance();
    void TakeQueued();
    void TakeFromList();
    void SkipList();
    void TakeFromBuffer();
    std::uint32_t FetchDword(std::uint32_t& address);
    Reg Parse(PacketParser& parser, std::uint32_t dword);
    void CallList(std::uint32_t start, std::uint32_t end, std::optional<Reg> port);
    void Deliver(Reg reg, std::uint32_t value);
    void WriteDrawingRegister(Reg reg, std::uint32_t value);

    Environment& environment_;
    DrawingEngine& engine_;
    std::optional<ChipTrace>& trace_;
    VertexEngine vertexEngine_;

    Fetch fetch_ = Fetch::Stopped;
    std::uint32_t fetchAddress_ = 0;
    std::uint32_t endAddress_ = 0;
    PacketParser bufferParser_;

    // Bus addresses rather than memory, so that a list freed too early is noticed.
    struct List {
        std::uint32_t next = 0;
        std::uint32_t end = 0;
        std::optional<Reg> port;  // where all its dwords go, unless it holds packets
        PacketParser parser;

        bool Done() const { return next == end; }
    };
    std::uint32_t listStart_ = 0;
    std::uint32_t vertexListStart_ = 0;
    List list_;

    std::deque<RegisterWrite> fifo_;
    PacketParser portParser_;

    bool discarding_ = false;
    bool trapUntaken_ = false;
    std::uint32_t lastTrap_ = 0;
    std::uint32_t lastFence_ = 0;
    volatile std::uint32_t* fenceWord_ = nullptr;
};

}  // namespace sim
