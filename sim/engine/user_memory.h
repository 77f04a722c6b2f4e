// Memory of a user-mode program: the only kind that lies in the user range and that EngSecureMem accepts.
#pragma once

#include <cstddef>
#include <span>

#include "platform/types.h"
#include "sim/engine/live.h"

namespace sim {

class UserMemory : public Live<UserMemory> {
public:
    static constexpr char kName[] = "user memory";

    // Zero-filled and page-aligned. The sanitizer reports any access beyond the size.
    explicit UserMemory(std::size_t size);
    // A second view of the pages of a shared memory file, such as the miniport maps for a client.
    UserMemory(int file, std::size_t size);
    ~UserMemory();
    UserMemory(const UserMemory&) = delete;
    UserMemory& operator=(const UserMemory&) = delete;

    std::span<BYTE> Bytes() const { return bytes_; }

    template <typename T>
    T* As() const {
        return reinterpret_cast<T*>(bytes_.data());
    }

    bool Contains(const void* start, std::size_t size) const;

private:
    std::span<BYTE> bytes_;
    std::size_t mappedSize_;
};

}  // namespace sim
