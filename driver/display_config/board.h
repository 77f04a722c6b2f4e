// The record that the two heads of a board share. The first PDEV makes it and the last one destroys it, so
// that nothing in it, virtual tables included, outlives the driver image.
#pragma once

#include "core/locked_buffer.h"
#include "core/pdev.h"
#include "display_config/display_config.h"
#include "display_config/display_manager.h"
#include "display_config/head_object.h"
#include "vertex_engine/microcode_pool.h"

struct BoardRecord {
    DisplayConfig* apConfig[kHeadCount];
    DisplayManager* pManager;
    HeadObject* apHeadObject[kHeadCount];
    MirrorRecord* pMirror;  // the one that is attached, if any

    // Into abMirrorAttached, as seen from the head that was bound last.
    BOOL* pbOwnMirrorAttached;
    BOOL* pbOtherMirrorAttached;

    LockedBufferDesc buffer;  // the one that this record lies in
    BOOL abMirrorAttached[kHeadCount];
    ULONG cReferences;  // one for each PDEV

    MicrocodePool microcodePool;
};
ASSERT_OFFSET(BoardRecord, pMirror, 20);
ASSERT_OFFSET(BoardRecord, buffer, 32);
ASSERT_OFFSET(BoardRecord, cReferences, 64);

// Takes a reference to the slot's record, making it if need be. Null on failure, with nothing left behind.
BoardRecord* BoardAttach(HANDLE hDriver, BoardSlot& slot);
void BoardDetach(HANDLE hDriver, BoardSlot& slot, BoardRecord& board);

// Makes the PDEV the owner of the head, loads the head's saved values and splits the video memory. False
// when the head has no head object.
bool BindPdevToHead(PDEV& pdev, ULONG iHead, HANDLE hDriver, BoardRecord& board, AdapterShared& shared);

// Each head has a PDEV of its own, so no PDEV also drives the board's second head. The board gives a PDEV
// one head, with one configuration and one head object, so enabling a PDEV and taking its head back after a
// text mode both refuse one that did.
constexpr bool IsSecondHeadBound(const PDEV&) {
    return false;
}

inline DisplayManager& ManagerOf(const PDEV& pdev) {
    return *pdev.pBoard->pManager;
}
