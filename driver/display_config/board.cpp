/*
 * Keeps one board record in a locked shared buffer and counts the PDEVs that use it. BoardAttach
 * makes the record and its members for the first user and hands later ones the same record;
 * BoardDetach takes everything down with the last. BindPdevToHead needs an attached record: it
 * ties a PDEV to one head, loads that head's saved values and divides the video memory.
 */
#include "display_config/board.h"

namespace {

BoardRecord* CreateBoardRecord(HANDLE hDriver, BoardSlot& slot) {
    LockedBufferDesc buffer;
    if (!AllocLockedSharedBuffer(hDriver, sizeof(BoardRecord), buffer)) return nullptr;
    auto* pBoard = static_cast<BoardRecord*>(buffer.pvBuffer);
    // The descriptor is stored inside the memory that it describes, so BoardDetach finds it
    // through the record.
    pBoard->buffer = buffer;
    slot = {TRUE, pBoard, pBoard};
    return pBoard;
}

bool CreateMembers(HANDLE hDriver, BoardRecord& board) {
    board.abMirrorAttached[0] = board.abMirrorAttached[1] = FALSE;
    for (ULONG iHead = 0; iHead < kHeadCount; ++iHead) {
        board.apConfig[iHead] = new (hDriver) DisplayConfig{};
        if (!board.apConfig[iHead] || !DisplayConfigCreate(*board.apConfig[iHead], hDriver)) return false;
        board.apHeadObject[iHead] = new (hDriver) HeadObject;
        if (!board.apHeadObject[iHead]) return false;
    }
    board.pManager = new (hDriver) DisplayManager{*board.apConfig[0], *board.apConfig[1]};
    return board.pManager != nullptr;
}

// Also runs after CreateMembers has stopped halfway, hence the null tests.
void DestroyMembers(BoardRecord& board) {
    delete board.pManager;
    for (HeadObject* pHeadObject : board.apHeadObject) {
        if (pHeadObject) pHeadObject->ClearNotifyEvents();
        delete pHeadObject;
    }
    for (DisplayConfig* pConfig : board.apConfig) {
        if (pConfig) DisplayConfigRelease(*pConfig);
        delete pConfig;
    }
}

// The second head's share lies at the end of video memory.
void SplitVideoMemory(BoardRecord& board, const DisplayConfig& loaded) {
    // With 64 MB in all and 8 MB reserved, the first head gets 0 to 56 MB and the second 56 to 64
    // MB.
    const ULONG cjFirst = FirstHeadMemory(loaded);
    const AdapterInfo& info = *loaded.ppdev->pInfo;
    board.apConfig[0]->window = {0, cjFirst};
    board.apConfig[1]->window = {cjFirst, info.cjMemoryOnBoard + info.cjMemoryAdded};
}

}  // namespace

BoardRecord* BoardAttach(HANDLE hDriver, BoardSlot& slot) {
    if (!hDriver) return nullptr;
    BoardRecord* pBoard = slot.bCreated ? slot.pBoard : CreateBoardRecord(hDriver, slot);
    if (!pBoard) return nullptr;

    // A new record must come with a zero count, since nothing here sets it. The count goes up even
    // when CreateMembers fails, so the detach below takes it from 1 to 0 and destroys what was
    // made.
    if (pBoard->cReferences++ == 0 && !CreateMembers(hDriver, *pBoard)) {
        BoardDetach(hDriver, slot, *pBoard);
        return nullptr;
    }
    return pBoard;
}

void BoardDetach(HANDLE hDriver, BoardSlot& slot, BoardRecord& board) {
    if (board.cReferences != 0 && --board.cReferences != 0) return;
    DestroyMembers(board);
    FreeLockedSharedBuffer(hDriver, board.buffer);
    slot.bCreated = FALSE;
    slot.pBoard = nullptr;
}

bool BindPdevToHead(PDEV& pdev, ULONG iHead, HANDLE hDriver, BoardRecord& board, AdapterShared& shared) {
    DisplayConfig& config = *board.apConfig[iHead];
    pdev.pAdapterShared = &shared;
    pdev.pInfo = &shared.info;
    pdev.pBoard = &board;
    pdev.pConfig = &config;

    config.ppdev = &pdev;
    config.iHead = iHead;
    config.hDriver = hDriver;
    // Loading reads the owner, head index and driver handle set above, and the split needs the
    // reservation that loading fetches.
    DisplayConfigLoad(config);
    config.bBound = true;
    SplitVideoMemory(board, config);

    pdev.pHeadObject = board.apHeadObject[iHead];
    if (!pdev.pHeadObject) return false;
    pdev.pHeadObject->SetCurrentPdev(pdev);

    board.pbOwnMirrorAttached = &board.abMirrorAttached[iHead];
    board.pbOtherMirrorAttached = &board.abMirrorAttached[OtherHeadIndex(iHead)];
    return true;
}
