// The stand-in for the chip's OpenGL client driver: a user-mode program that reaches the display driver
// through the OpenGL escapes alone. It writes the chip's own packets into chunks of its stream through the
// mapping that the driver gives it, and submits them.
//
//     sim::OpenGlClient client{display};
//     client.Open();
//     const sim::ClientFill fill{{0, 0, 64, 48}, 0x00FF8000};
//     client.Fill(sim::ClientTarget::Screen(machine.miniport, 0), {&fill, 1});
//     client.Close();
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core/opengl_client.h"
#include "sim/engine/display.h"
#include "sim/miniport/miniport.h"

namespace sim {

// A chunk as the client sees it.
struct ClientChunk {
    ULONG id;
    ULONG* words;  // in the client's mapping
    ULONG usableDwords;
    ULONG start;  // the chunk's first dword as submissions name it, from the chunk's last dword
};

// Where the client draws, as the chip addresses it.
struct ClientTarget {
    ULONG origin;  // in video memory
    ULONG pitch;   // in pixels
    ULONG pixelFormat;

    // The desktop that the miniport shows on a head; the client's windows lie there.
    static ClientTarget Screen(const Miniport& miniport, int head);
};

struct ClientFill {
    RECTL rect;
    ULONG color;  // as the target's pixels hold it
};

// What a submission entry holds, by bits 24-30 of its flags.
namespace client_entry {
constexpr FLONG kStateBuffer = 0x1000000;
constexpr FLONG kSecondStateBuffer = 0x6000000;
constexpr FLONG kImageData = 0x2000000;
constexpr FLONG kSetupVertices = 0x4000000;
constexpr FLONG kVertexEngine = 0x9000000;
}  // namespace client_entry

class OpenGlClient {
public:
    explicit OpenGlClient(Display& display) : display_{display} {}

    // Escapes of whole words. The output has the size of `out`.
    ULONG Escape(ULONG code, std::span<const ULONG> in = {}, std::span<ULONG> out = {});

    // With a chunk size and count, or the driver's defaults. The identifier is kept.
    bool Open(std::optional<std::pair<ULONG, ULONG>> chunks = {});
    bool Close();
    ULONG Identifier() const { return identifier_; }

    std::optional<ClientChunk> AcquireChunk();
    bool ReleaseChunk(const ClientChunk& chunk);

    // The list goes with its terminating entry.
    bool Submit(std::span<const SubmitEntry> entries);
    bool Wait();

    // Solid rectangles: a chunk, the fills' packets in it, one submission as a state buffer of its own,
    // and a wait. False when the driver refuses a step or the chunk has no room for them all.
    bool Fill(const ClientTarget& target, std::span<const ClientFill> fills);

private:
    Display& display_;
    ULONG identifier_ = 0;
    ULONG stateBuffers_ = 0;
};

}  // namespace sim
