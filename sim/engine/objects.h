// The things that the graphics engine hands to the driver and expects back. For the services only.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/gdi_services.h"
#include "sim/engine/clip.h"
#include "sim/engine/engine.h"
#include "sim/engine/palette.h"
#include "sim/engine/surface.h"
#include "sim/fault.h"

namespace sim {

// Owns objects of one kind, each known by a handle: its own address, unless another is given.
template <typename Object>
class HandleTable {
public:
    explicit HandleTable(const char* kind) : kind_{kind} {}

    Object& Add(std::unique_ptr<Object> object, const void* handle = nullptr) {
        if (!handle) handle = object.get();
        if (Find(handle)) Fault("%p is already a %s", handle, kind_);
        return *(objects_[handle] = std::move(object));
    }

    // An aggregate is made with braces: not every compiler takes parentheses for one.
    template <typename... Arguments>
    Object& Make(Arguments&&... arguments) {
        if constexpr (std::is_aggregate_v<Object>)
            return Add(std::make_unique<Object>(Object{std::forward<Arguments>(arguments)...}));
        else
            return Add(std::make_unique<Object>(std::forward<Arguments>(arguments)...));
    }

    Object* Find(const void* handle) const {
        const auto found = objects_.find(handle);
        return found == objects_.end() ? nullptr : found->second.get();
    }

    Object& At(const void* handle) const {
        Object* object = Find(handle);
        if (!object) Fault("%p is no %s, or was given back before", handle, kind_);
        return *object;
    }

    void Remove(const void* handle) {
        At(handle);
        objects_.erase(handle);
    }

    std::vector<Object*> All() const {
        std::vector<Object*> all;
        for (const auto& [handle, object] : objects_) all.push_back(object.get());
        return all;
    }

    const char* Kind() const { return kind_; }

private:
    const char* kind_;
    std::map<const void*, std::unique_ptr<Object>> objects_;
};

struct PoolBlock {
    std::unique_ptr<BYTE[]> bytes;
    ULONG size;
    ULONG tag;
};

struct Semaphore {
    int depth = 0;
};

struct EventMapping {
    std::shared_ptr<int> signals;
    FREEOBJPROC onDelete;
};

struct SecuredRange {};

struct FloatingPointState {
    std::array<BYTE, 108> image;  // as FNSAVE writes it
};

struct TrackedWindow : WNDOBJ {
    HWND window;
    WNDOBJCHANGEPROC onChange;
};

struct EngineObjects {
    HandleTable<PoolBlock> pool{"pool block"};
    HandleTable<Semaphore> semaphores{"semaphore"};
    HandleTable<EventMapping> eventMappings{"mapped event"};
    HandleTable<SecuredRange> securedRanges{"secured range"};
    HandleTable<FloatingPointState> floatingPointStates{"saved floating-point state"};
    HandleTable<Surface> surfaces{"surface"};
    HandleTable<Palette> palettes{"palette"};
    HandleTable<Clip> clips{"clip"};
    HandleTable<TrackedWindow> windows{"window"};
};

inline EngineObjects& CurrentObjects() {
    return Engine::Current().Objects();
}

// Larger requests are refused, as a kernel's pool would.
constexpr ULONG kLargestAllocation = 128 << 20;

}  // namespace sim
