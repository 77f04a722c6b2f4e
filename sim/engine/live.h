// Knows which objects of a class exist, so that the graphics engine can tell a record or a handle of
// its own from a stale or made-up one.
#pragma once

#include <set>
#include <type_traits>
#include <vector>

#include "sim/fault.h"

namespace sim {

// `Object` derives from this class and has a `kName` for messages.
template <typename Object>
class Live {
public:
    // The object behind a platform record that it derives from, or behind a handle that is its address.
    template <typename Record>
    static Object* Find(const Record* record) {
        auto* object = static_cast<Object*>(const_cast<void*>(static_cast<const void*>(record)));
        return Objects().contains(object) ? object : nullptr;
    }

    template <typename Record>
    static Object& Of(const Record* record) {
        Object* object = Find(record);
        if (!object) Fault("%p is no %s", static_cast<const void*>(record), Object::kName);
        return *object;
    }

    static std::vector<Object*> All() {
        std::vector<Object*> all;
        for (void* address : Objects()) all.push_back(static_cast<Object*>(address));
        return all;
    }

protected:
    Live() {
        static_assert(!std::is_polymorphic_v<Object>, "the record must lie at the object's own address");
        Objects().insert(static_cast<Object*>(this));
    }
    Live(const Live&) : Live{} {}
    Live& operator=(const Live&) = default;
    ~Live() { Objects().erase(static_cast<Object*>(this)); }

private:
    static std::set<void*>& Objects() {
        static std::set<void*> objects;
        return objects;
    }
};

}  // namespace sim
