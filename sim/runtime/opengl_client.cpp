/*
 * Speaks to the driver as a client program would: requests are packed into words and sent through
 * Escape, and a result of 1 is success. Open must come first, since AcquireChunk and Close send
 * the identifier it keeps. Fill joins the rest: it acquires a chunk, writes packets through the
 * mapping, submits them, releases the chunk and waits.
 */
#include "sim/runtime/opengl_client.h"

#include <cstring>

#include "chip/draw_control.h"
#include "chip/packet.h"
#include "core/depth.h"
#include "sim/miniport/modes.h"

namespace sim {
namespace {

constexpr ULONG kFillControl = draw::kSolidRectangle | draw::kNoClip | draw::Rop(kRopCopy);

template <Reg... regs>
ULONG* WritePacket(ULONG* out, std::initializer_list<ULONG> values) {
    *out++ = PacketLayout<regs...>::kHeader;
    // The values stand in the order of the registers, at most kPacketPlaces of them. Places left
    // over are zeroed, so every packet has the same length.
    for (const ULONG value : values) *out++ = value;
    for (ULONG i = values.size(); i < kPacketPlaces; ++i) *out++ = 0;
    return out;
}

std::span<const BYTE> Bytes(std::span<const ULONG> words) {
    return {reinterpret_cast<const BYTE*>(words.data()), words.size_bytes()};
}

}  // namespace

ClientTarget ClientTarget::Screen(const Miniport& miniport, int head) {
    const HeadLayout& layout = miniport.Desktop(head).value();
    return {FrameBase(layout), layout.ulPitch, ::FindDepth(layout.ulBitsPerPixel)->ulPixelFormat};
}

ULONG OpenGlClient::Escape(ULONG code, std::span<const ULONG> in, std::span<ULONG> out) {
    const std::span given = std::as_bytes(out);
    // The buffer starts with what the caller has in `out`, so words that the driver does not write
    // come back unchanged.
    std::vector<BYTE> output(reinterpret_cast<const BYTE*>(given.data()),
                             reinterpret_cast<const BYTE*>(given.data()) + given.size());
    const ULONG result = display_.Escape(code, Bytes(in), output);
    if (!output.empty()) std::memcpy(out.data(), output.data(), output.size());
    return result;
}

bool OpenGlClient::Open(std::optional<std::pair<ULONG, ULONG>> chunks) {
    ULONG reply[1] = {};
    std::vector<ULONG> request;
    if (chunks) request = {chunks->first, chunks->second};
    const ULONG result = Escape(escape::kOglOpenClient, request, reply);
    identifier_ = reply[0];
    return result == 1 && identifier_ != 0xFFFFFFFF;
}

bool OpenGlClient::Close() {
    const ULONG request[] = {identifier_};
    return Escape(escape::kOglCloseClient, request) == 1;
}

std::optional<ClientChunk> OpenGlClient::AcquireChunk() {
    const ULONG request[] = {identifier_};
    ULONG reply[3] = {};
    if (Escape(escape::kOglAcquireChunk, request, reply) != 1) return std::nullopt;
    auto* const words = reinterpret_cast<ULONG*>(static_cast<std::uintptr_t>(reply[1]));
    // The chunk runs two dwords past its usable ones: with 1022 usable, the start is read from
    // words[1023].
    return ClientChunk{reply[0], words, reply[2], words[reply[2] + 1]};
}

bool OpenGlClient::ReleaseChunk(const ClientChunk& chunk) {
    const ULONG request[] = {chunk.id, 0};
    return Escape(escape::kOglReleaseChunk, request) == 1;
}

bool OpenGlClient::Submit(std::span<const SubmitEntry> entries) {
    std::vector<ULONG> request;
    for (const SubmitEntry& entry : entries) {
        request.insert(request.end(), {entry.ulChunk, entry.ulStart, entry.cDwords, entry.flFlags});
    }
    // An entry of zeros ends the list, so two entries go out as 12 words.
    request.insert(request.end(), {0, 0, 0, 0});
    return Escape(escape::kOglSubmit, request) == 1;
}

bool OpenGlClient::Wait() {
    return Escape(escape::kOglWaitStream) == 1;
}

bool OpenGlClient::Fill(const ClientTarget& target, std::span<const ClientFill> fills) {
    const std::optional chunk = AcquireChunk();
    if (!chunk) return false;
    // One packet for the target besides one for each fill: 3 fills need room for 4. Tested before
    // the first write, and the chunk is given back.
    if ((fills.size() + 1) * kPacketDwords > chunk->usableDwords) {
        ReleaseChunk(*chunk);
        return false;
    }
    ULONG* out = chunk->words;
    out = WritePacket<Reg::TargetPixelOrigin, Reg::TargetPitch, Reg::TargetOrigin, Reg::PixelFormat>(
        out, {0, target.pitch, target.origin, target.pixelFormat});
    for (const ClientFill& fill : fills) {
        out = WritePacket<Reg::DrawControl, Reg::Foreground, Reg::XBounds, Start(Reg::YAndHeight)>(
            out, {kFillControl, fill.color, XWord(fill.rect), YWord(fill.rect)});
    }

    // A state buffer that the chip is thought to hold already would be passed over.
    const SubmitEntry entry{chunk->id, chunk->start, static_cast<ULONG>(out - chunk->words),
                            client_entry::kStateBuffer | ++stateBuffers_};
    // The counter sits below the type bits: the first fill's flags are 0x1000001, the next one's
    // 0x1000002.
    const bool submitted = Submit({&entry, 1});
    // The chunk is released even when the submission failed; the wait comes only if both
    // succeeded.
    return ReleaseChunk(*chunk) && submitted && Wait();
}

}  // namespace sim
