// A vertex or index buffer. The driver is asked first; a buffer that it refuses lies in the runtime's own
// memory, of exactly its size.
#pragma once

#include <memory>
#include <span>

#include "sim/runtime/direct3d.h"

namespace sim {

// By default, a vertex buffer of the kind that a driver is glad to hold.
struct BufferRequest {
    DWORD format = 0;  // of the vertices
    DWORD caps = DDSCAPS_VIDEOMEMORY | DDSCAPS_WRITEONLY;
    DWORD caps2 = DDSCAPS2_VERTEXBUFFER;
};

constexpr BufferRequest kIndexBuffer = {.caps2 = DDSCAPS2_INDEXBUFFER};

class D3DBuffer : public DD_SURFACE_LOCAL {
public:
    D3DBuffer(Direct3D& direct3d, const BufferRequest& request, DWORD size);

    template <typename Range>
    requires requires(const Range& range) { std::span{range}; }
    D3DBuffer(Direct3D& direct3d, const BufferRequest& request, const Range& contents)
        : D3DBuffer{direct3d, request, std::span{contents}.size_bytes()} {
        Write(std::as_bytes(std::span{contents}));
    }

    ~D3DBuffer();
    D3DBuffer(const D3DBuffer&) = delete;
    D3DBuffer& operator=(const D3DBuffer&) = delete;

    DWORD Handle() const { return more_.dwSurfaceHandle; }
    DWORD Size() const { return size_; }
    DWORD Format() const { return format_; }
    bool IsInDriverMemory() const { return !ownMemory_; }

    // What the driver said when it was asked to hold the buffer.
    Answer DriverAnswer() const { return answer_; }

    // Locks and unlocks it. The result is its memory, or empty while the driver says that it is busy.
    std::span<BYTE> Access(Wait wait = Wait::Yes);
    void Write(std::span<const std::byte> contents, DWORD offset = 0);

private:
    Answer AskDriver(const BufferRequest& request);
    void Announce();

    Direct3D& direct3d_;
    DWORD size_;
    DWORD format_;
    DD_SURFACE_GLOBAL global_{};
    DD_SURFACE_MORE more_{};
    std::unique_ptr<BYTE[]> ownMemory_;
    Answer answer_;
};

}  // namespace sim
