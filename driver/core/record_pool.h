// Small records of one type, taken from the graphics engine's pool a page at a time. All zeros is an
// empty pool. Pages go back only all together, so a stale pointer to a record still points into the pool.
#pragma once

#include <utility>

#include "core/pool.h"

template <typename Record, ULONG cPerPage>
class RecordPool {
public:
    // A zero-filled record, or null when no page can be had.
    Record* Alloc() {
        if (!pFree_ && !AddPage()) return nullptr;
        Slot* pSlot = std::exchange(pFree_, pFree_->pNextFree);
        pSlot->record = {};
        return &pSlot->record;
    }

    void Free(Record* pRecord) {
        if (!pRecord) return;
        Slot* pSlot = reinterpret_cast<Slot*>(pRecord);
        pSlot->pNextFree = std::exchange(pFree_, pSlot);
    }

    // Takes the records that are still in use with it.
    void FreePages() {
        while (pPages_) EngFreeMem(std::exchange(pPages_, pPages_->pNext));
        pFree_ = nullptr;
    }

private:
    union Slot {
        Record record;
        Slot* pNextFree;
    };

    struct Page {
        Page* pNext;
        Slot aSlots[cPerPage];
    };
    static_assert(sizeof(Page) <= kPageSize);

    bool AddPage() {
        Page* pPage = PoolAlloc<Page>();
        if (!pPage) return false;
        pPage->pNext = std::exchange(pPages_, pPage);
        for (Slot& slot : pPage->aSlots) Free(&slot.record);
        return true;
    }

    Page* pPages_;
    Slot* pFree_;
};
