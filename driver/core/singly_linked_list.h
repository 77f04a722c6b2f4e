// A singly linked list of records whose layout is fixed: the owner keeps a pointer to the first element and
// each element one to the next, null at the end. The list is a view of the owner's pointer, so the records
// keep their fields where they are, and a zero pointer is an empty list.
#pragma once

template <typename T, T* T::*next = &T::pNext>
class SinglyLinkedList {
public:
    explicit SinglyLinkedList(T*& pFirst) : pFirst_{pFirst} {}

    // Looks one ahead, so a loop may free the element that it stands on.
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
    static T* Next(const T& element) { return element.*next; }

    template <typename Predicate>
    T* Find(Predicate matches) const {
        T* p = pFirst_;
        while (p && !matches(*p)) p = Next(*p);
        return p;
    }

    // Walks the whole list; null when it is empty.
    T* Last() const {
        T* p = pFirst_;
        while (p && Next(*p)) p = Next(*p);
        return p;
    }

    // A null predecessor means the front of the list.
    void InsertAfter(T* pPredecessor, T& element) {
        T*& pLink = LinkAfter(pPredecessor);
        element.*next = pLink;
        pLink = &element;
    }

    void PushFront(T& element) { InsertAfter(nullptr, element); }

    // Takes out the element after the predecessor (the first one after null) and hands it back, or null
    // when there is none.
    T* RemoveAfter(T* pPredecessor) {
        T*& pLink = LinkAfter(pPredecessor);
        T* const pElement = pLink;
        if (pElement) pLink = Next(*pElement);
        return pElement;
    }

    T* PopFront() { return RemoveAfter(nullptr); }

    // An element that is not in the list is left alone.
    void Remove(T& element) {
        T* pPredecessor = nullptr;
        for (T* p = pFirst_; p; pPredecessor = p, p = Next(*p)) {
            if (p != &element) continue;
            RemoveAfter(pPredecessor);
            return;
        }
    }

private:
    T*& LinkAfter(T* p) const { return p ? p->*next : pFirst_; }

    T*& pFirst_;
};
