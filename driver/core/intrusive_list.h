// A doubly linked list whose links lie in its elements. All zeros is an empty list, and no element
// points back at the list, so one may live in a record that is zero-filled or copied.
#pragma once

template <typename T>
struct ListLink {
    T* pNext;
    T* pPrevious;
};

template <typename T, ListLink<T> T::*link>
class IntrusiveList {
public:
    // Looks one ahead, so a loop may remove the element that it stands on.
    class Iterator {
    public:
        explicit Iterator(T* p) : p_{p}, pNext_{p ? Next(*p) : nullptr} {}
        T& operator*() const { return *p_; }
        Iterator& operator++() { return *this = Iterator{pNext_}; }
        bool operator==(const Iterator& other) const { return p_ == other.p_; }

    private:
        T* p_;
        T* pNext_;
    };

    Iterator begin() const { return Iterator{pFirst_}; }
    Iterator end() const { return Iterator{nullptr}; }

    T* First() const { return pFirst_; }
    T* Last() const { return pLast_; }
    static T* Next(const T& element) { return (element.*link).pNext; }
    static T* Previous(const T& element) { return (element.*link).pPrevious; }

    template <typename Predicate>
    T* Find(Predicate matches) const {
        T* p = pFirst_;
        while (p && !matches(*p)) p = Next(*p);
        return p;
    }

    // A null successor means the end of the list.
    void InsertBefore(T* pSuccessor, T& element) {
        T* pPredecessor = BackLink(pSuccessor);
        element.*link = {pSuccessor, pPredecessor};
        ForwardLink(pPredecessor) = &element;
        BackLink(pSuccessor) = &element;
    }

    void PushFront(T& element) { InsertBefore(pFirst_, element); }

    void Remove(T& element) {
        const auto [pSuccessor, pPredecessor] = element.*link;
        ForwardLink(pPredecessor) = pSuccessor;
        BackLink(pSuccessor) = pPredecessor;
    }

private:
    T*& ForwardLink(T* p) { return p ? (p->*link).pNext : pFirst_; }
    T*& BackLink(T* p) { return p ? (p->*link).pPrevious : pLast_; }

    T* pFirst_;
    T* pLast_;
};
