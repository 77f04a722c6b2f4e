// The list of this layer's objects. It owns its elements and keeps the links inside them, so adding to it
// cannot fail: a usage mode that is already on the screen always finds its place.
#pragma once

#include <memory>

#include "core/intrusive_list.h"
#include "display_config/mp_alloc.h"

// T is an MpObject with a member `link`.
template <typename T>
class MpList : IntrusiveList<T, &T::link> {
    using Links = IntrusiveList<T, &T::link>;

public:
    MpList() : Links{} {}
    ~MpList() { Clear(); }
    MpList(const MpList&) = delete;
    MpList& operator=(const MpList&) = delete;

    using Links::begin, Links::end, Links::Find, Links::Last, Links::Previous;

    void Append(std::unique_ptr<T> pElement) { Links::InsertBefore(nullptr, *pElement.release()); }

    // Hands the element back: it is deleted unless the caller keeps the result.
    std::unique_ptr<T> Remove(T& element) {
        Links::Remove(element);
        return std::unique_ptr<T>{&element};
    }

    void Clear() {
        for (T& element : *this) {
            Links::Remove(element);
            ReleaseElement(element);
        }
    }

private:
    // Every element is an MpObject, so this runs its destructor and gives its memory back to the miniport.
    static void ReleaseElement(T& element) { delete &element; }
};
