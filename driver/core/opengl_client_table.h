// The driver's record of the OpenGL clients of a board: which slots are taken, and for each client the
// chunks of the stream that have been mapped into its process. It is made by the first open and goes with
// the stream. Both heads share it, so it belongs to the driver and not to a PDEV.
#pragma once

#include "core/command_stream.h"

struct PDEV;

// The identifier that a client is given.
namespace client_id {
constexpr ULONG kSlotMask = 0xFFFFFF;
constexpr ULONG kRegisterWindow = 0xC0000000;  // the stream runs through the register window
constexpr ULONG kNoSlot = 0x800000;            // the client is open, but has no slot of its own
constexpr ULONG kUndecided = 0xFFFFFFFF;
}  // namespace client_id

struct ClientTable {
    BYTE* pjInUse;
    ULONG* pulChunks;    // a row of cRow for each slot: the chunks mapped for that client
    ULONG* pulMappings;  // and where; 0 is a free entry
    ULONG cCapacity;
    ULONG cRow;  // the stream's chunk count, whatever a later open asks for
};

// A row of the table, for the chunks of one client.
struct ClientRow {
    ULONG* pulChunks;
    ULONG* pulMappings;
    ULONG c;
};

// The board's client stream, or null when it has none or the head is not at the desktop's origin, where
// alone the client is served.
CommandStream* ClientStream(const PDEV& pdev);

// Null while there is no table.
ClientTable* Clients();

// The row of a client that holds a slot; empty for any other identifier.
ClientRow RowOf(ULONG ulIdentifier);

// The slot of a client, in its identifier.
constexpr ULONG SlotOf(ULONG ulIdentifier) {
    return ulIdentifier & client_id::kSlotMask;
}

bool IsSlotInUse(ULONG iSlot);

// A free slot, marked in use, or 0 when none can be had. The table is made or grown as needed.
ULONG TakeSlot(ULONG cRow);
void FreeSlot(ULONG iSlot);

// The flags of the last state buffer submitted, without the top bit. It goes with the table.
ULONG& LastStateBuffer();

// Opens that were answered kNoSlot, and so may close with that identifier.
ULONG& UnslottedOpens();

// Takes a reference to the stream away; with none left the stream and the table go.
void CloseClientStream(PDEV& pdev);

// The same without taking a reference, after an open that failed.
void ReleaseUnusedClientStream(PDEV& pdev);
