// Stands between the DLL and the graphics engine's services that it imports, so that the driver's stack is
// measured at every service call while the services know nothing of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace sim {

class ServiceThunks {
public:
    // Room for `count` services. Throws BadImage when there is no memory for it.
    explicit ServiceThunks(std::size_t count);

    // What the DLL's import slot is to hold for the service: a few instructions that hand the stack pointer
    // to NoteDriverStack and jump to the service, whose arguments and return address are then as the DLL
    // left them.
    void* Add(void* service);

    // Makes the thunks executable and no longer writable.
    void Seal();

private:
    struct Unmap {
        std::size_t size;
        void operator()(std::uint8_t* start) const;
    };

    std::unique_ptr<std::uint8_t, Unmap> code_;
    std::size_t used_ = 0;
};

}  // namespace sim
