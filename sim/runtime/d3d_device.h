// A Direct3D device: a context of the driver's, and the calls that the runtime makes with it. After every
// call it checks that the driver has left the floating-point unit as it found it.
#pragma once

#include <iosfwd>
#include <span>

#include "sim/runtime/commands.h"
#include "sim/runtime/d3d_buffer.h"

namespace sim {

// The vertices of one call.
struct Vertices {
    Vertices() = default;

    // The driver gets a copy of exactly their size, which is gone after the call.
    template <typename Range>
    Vertices(DWORD vertexFormat, const Range& vertices)
        : format{vertexFormat}, count{std::size(vertices)}, bytes{std::as_bytes(std::span{vertices})} {}

    Vertices(D3DBuffer& vertexBuffer, DWORD vertexCount, DWORD byteOffset = 0)
        : format{vertexBuffer.Format()}, count{vertexCount}, offset{byteOffset}, buffer{&vertexBuffer} {}

    DWORD format = D3DFVF_TLVERTEX;
    DWORD count = 0;
    DWORD offset = 0;
    std::span<const std::byte> bytes;
    D3DBuffer* buffer = nullptr;
};

struct SendOptions {
    DWORD commandOffset =
        0;  // of the commands in their surface; a multiple of 4 keeps inline vertices aligned
    Wait wait = Wait::Yes;
    DWORD* executeStates = nullptr;  // makes it the call of an execute buffer, which wants the states back
};

struct DrawResult {
    HRESULT code = DD_OK;
    DWORD errorOffset = 0;

    bool operator==(const DrawResult&) const = default;
};

constexpr DrawResult kDrawn{};

std::ostream& operator<<(std::ostream& out, const DrawResult& result);

struct Validation {
    HRESULT code;
    DWORD passes;
};

struct DeviceOptions {
    DWORD level = kDirectX7Level;
    bool sendDefaults = true;
};

// What the runtime sends to a new context: every state, with Direct3D's own defaults.
Commands DefaultStates(DWORD level, const RECTL& viewport, bool hasDepth);

class D3DDevice {
public:
    D3DDevice(Direct3D& direct3d, DdSurface& target, DdSurface* depth = nullptr,
              const DeviceOptions& options = {});
    ~D3DDevice();
    D3DDevice(const D3DDevice&) = delete;
    D3DDevice& operator=(const D3DDevice&) = delete;

    // False when the driver made no context.
    explicit operator bool() const { return result_ == DD_OK; }
    HRESULT Result() const { return result_; }
    ULONG_PTR Handle() const { return handle_; }

    // The driver gets a copy of exactly the commands' size. After a flip of the target's chain, the target's
    // handle names other memory: the driver is first told the target again, as the runtime does.
    DrawResult Send(const Commands& commands, const Vertices& vertices = {}, const SendOptions& options = {});

    // For a call that Send cannot make. Only the context is filled in here.
    DrawResult Send(D3DNTHAL_DRAWPRIMITIVES2DATA data, Wait wait = Wait::Yes);

    Validation Validate();

    // Double precision, rounding to nearest, all exceptions masked: as a Windows program has it.
    WORD controlWord = 0x027F;

private:
    template <typename Data>
    void Call(DdCallback<Data> callback, Data& data) const;
    DrawResult FollowFlips(Wait wait);

    Direct3D& direct3d_;
    DdSurface& target_;
    DdSurface* depth_;
    DWORD toldTarget_;  // the target's handle that the driver last heard of
    HRESULT result_;
    ULONG_PTR handle_;
};

}  // namespace sim
