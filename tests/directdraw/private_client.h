// A client of the private command surfaces, as the driver's own user-mode components are: a ZLM0 surface,
// whose block it fills and unlocks, and buffers of its own memory that the block points to.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "directdraw/surface_record.h"
#include "sim/engine/event.h"
#include "sim/engine/user_memory.h"
#include "sim/runtime/pixel_formats.h"
#include "tests/support/directdraw_rig.h"

namespace private_client {

struct CommandBlock {
    GUID guid;
    DWORD dwCommand;
    DWORD cbBuffer = 0;
    void* pBuffer = nullptr;
    DWORD dwStatus = 0;
    DWORD dwType = 0;
};
static_assert(sizeof(CommandBlock) == 36);

constexpr DWORD kExchange = 0;
constexpr DWORD kOpen = 1;
constexpr DWORD kNothing = 2;
constexpr DWORD kQuery = 3;

inline constexpr GUID kColorTableGuid{
    0x74457E4B, 0x7AD0, 0x4F06, {0xBC, 0x45, 0x31, 0x4D, 0x96, 0x8B, 0x4C, 0x0C}};
inline constexpr GUID kTrackingGuid{
    0xAE577872, 0x04D7, 0x41A6, {0xB7, 0x70, 0x0C, 0x85, 0x90, 0x6F, 0x77, 0x67}};
inline constexpr GUID kBltGuid{0x968B2400, 0x608E, 0x11D3, {0x88, 0xAE, 0x00, 0x60, 0x08, 0x28, 0x64, 0xD1}};
inline constexpr GUID kSharedInfoGuid{
    0x2088856A, 0x2ED3, 0x4D7D, {0xAF, 0x90, 0x40, 0x83, 0x02, 0x1A, 0xD2, 0xF7}};

struct TrackingReply {
    ULONG ulEventHandle;
    ULONG ulTimeStamp;
    RECTL rclOverlay;
    ULONG ulRectRequest;
    RECTL rclTrack;
};
static_assert(sizeof(TrackingReply) == 44);

inline ULONG HandleOf(sim::Event& event) {
    return static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(event.UserHandle()));
}

class PrivateClient {
public:
    static constexpr std::size_t kBufferBytes = 2 * kPageSize;

    explicit PrivateClient(DirectDrawRig& rig) {
        surface_.emplace(rig.directDraw, sim::SurfaceRequest{.size = {36, 1},
                                                             .format = sim::format::FourCC(four_cc::kZlm0),
                                                             .direct3d = false});
    }

    sim::DdSurface& Surface() const { return **surface_; }
    void Destroy() { surface_.reset(); }

    // Its own memory, in which the buffers lie from the start.
    sim::UserMemory& BufferMemory() { return buffers_; }
    void* Buffer(std::size_t cj) {
        std::memset(buffers_.Bytes().data(), 0, cj);
        return buffers_.Bytes().data();
    }

    // Fills the block under a lock, as a client does, so that the driver runs the command on Unlock.
    CommandBlock Run(const CommandBlock& block) {
        {
            const sim::SurfaceLock lock = Surface().Lock();
            EXPECT_EQ(lock.DriverAnswer(), sim::kDone);
            std::memcpy(lock.Bits(), &block, sizeof block);
        }
        return Read();
    }

    // For Blt, which reads the block as it stands.
    void Write(const CommandBlock& block) { std::memcpy(Surface().Memory(), &block, sizeof block); }
    CommandBlock Read() const {
        CommandBlock block;
        std::memcpy(&block, Surface().Memory(), sizeof block);
        return block;
    }

    ULONG InterfaceCell() const { return *RecordOf(&Surface())->pInterfaceCell; }

private:
    std::optional<sim::SurfaceChain> surface_;
    sim::UserMemory buffers_{kBufferBytes};
};

}  // namespace private_client
