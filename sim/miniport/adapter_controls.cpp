// The private I/O controls for the adapter as a whole: identity, memory, locks and CRTC access.
#include <algorithm>

#include "platform/miniport.h"
#include "sim/fault.h"
#include "sim/miniport/controls.h"

namespace sim {
namespace {

constexpr ULONG kBoardNumber = 0;
constexpr ULONG kMiscValue = 1;

// Both heads report the same board number, so a caller tells them apart by `ulHead` and
// `bFirstCrtc`.
void QueryHeadInfo(Call<ioctl::QueryHeadInfo>& call) {
    call.out = {
        .ulBoard = kBoardNumber, .bFirstCrtc = call.head == 0, .ulHead = static_cast<ULONG>(call.head)};
}

void QueryChipType(Call<ioctl::QueryChipType>& call) {
    call.out = static_cast<ULONG>(call.board.chip.Config().type);
}

void QueryMiscValue(Call<ioctl::QueryMiscValue>& call) {
    call.out = kMiscValue;
}

// The hardware cursor belongs to the first CRTC.
void QueryCursorInfo(Call<ioctl::QueryCursorInfo>& call) {
    call.out = {};
    if (call.head == 0) call.out.ulType = call.board.config.cursorType;
}

// The reply carries the address of the board's own block and not a copy, so later changes show
// through the same pointer. For a wrong block number `out` is filled in too, but the failed status
// keeps it from being copied back.
void QuerySharedBlock(Call<ioctl::QuerySharedBlock>& call) {
    call.out = {call.in.ulBlock, &call.board.shared};
    call.FailUnless(call.in.ulBlock == kAdapterSharedBlock);
}

// The area is kept true all the time.
void RefreshAdapterInfo(Call<ioctl::RefreshAdapterInfo>&) {}

void QueryEngineLock(Call<ioctl::QueryEngineLock>& call) {
    call.out = {InterruptService::LockRoutine(), {}};
}

void SetSurfaceEnabled(Call<ioctl::SetSurfaceEnabled>& call) {
    call.board.heads[call.head].surfaceEnabled = call.in;
}

// The CRTCs are programmed by SetHeadMode; this only says which of the listed modes that was.
void SetModeIndex(Call<ioctl::SetModeIndex>& call) {
    HeadState& head = call.board.heads[call.head];
    // The list is searched at each call, since a test may have changed it. An index that is not in
    // it leaves the former one in place.
    call.FailUnless(std::ranges::count(head.modes, call.in, &VIDEO_MODE_INFORMATION::ModeIndex) != 0);
    if (call.status == NO_ERROR) head.modeIndex = call.in;
}

void AccessCrtc(Call<ioctl::AccessCrtc>& call) {
    using enum CrtcOperation;
    const CrtcOperation operation = call.in.operation;
    // The range test relies on Read being the first and WriteExtension the last of the
    // enumerators. A value outside must not go on, since it would be taken for a standard read.
    call.FailUnless(operation >= Read && operation <= WriteExtension);
    if (call.status != NO_ERROR) return;

    const bool extension = operation == ReadExtension || operation == WriteExtension;
    const CrtcReg reg{extension ? CrtcBank::Extension : CrtcBank::Standard, call.in.jIndex};
    if (operation == Write || operation == WriteExtension) call.board.chip.Poke(reg, call.in.jValue);
    // Runs after a write as well, so the reply then holds what the register contains afterwards
    // and is no mere echo of the input.
    call.out = call.board.chip.Peek(reg);
}

void PostValue(Call<ioctl::PostValue>& call) {
    // Values are kept in the order of arrival, repeats included.
    call.board.interrupts.postedValues.push_back(call.in);
}

// A null result turns into ERROR_NOT_ENOUGH_MEMORY, and the driver's output buffer then stays as
// it was.
void AllocateMemory(Call<ioctl::AllocateMemory>& call) {
    call.out = call.board.memory.Allocate(MemoryKind::Plain, call.in);
    call.FailUnless(call.out, ERROR_NOT_ENOUGH_MEMORY);
}

// Frees with the kind that AllocateMemory used. Buffers from AllocLockedPages go through
// FreeLockedPages, which passes the locked kind.
void ReleaseMemory(Call<ioctl::ReleaseMemory>& call) {
    call.FailUnless(call.board.memory.Free(MemoryKind::Plain, call.in));
}

// The result is 0, which no allocation accepts, when the size would wrap.
ULONG BytesInPages(ULONG pages) {
    // With pages of 4096 bytes, 0xFFFFF pages still give 0xFFFFF000 bytes, while 0x100001 pages
    // would wrap to the size of a single page and so give 0.
    return pages <= std::numeric_limits<ULONG>::max() / kPageSize ? pages * kPageSize : 0;
}

void AllocLockedPages(Call<ioctl::AllocLockedPages>& call) {
    // A request that already names a buffer or brings no page list ends in Fault and not in an
    // error status.
    if (call.in.pvBuffer || !call.in.pulPageList)
        Fault("locked pages are asked for with a malformed request");
    MiniportMemory& memory = call.board.memory;
    // Copies the whole request, so that the page count and the list pointer come back unchanged
    // beside the new buffer.
    call.out = call.in;
    call.out.pvBuffer = memory.Allocate(MemoryKind::Locked, BytesInPages(call.in.cPages));
    call.FailUnless(call.out.pvBuffer, ERROR_NOT_ENOUGH_MEMORY);
    // FailUnless only records the status. Without this return the loop would ask for page
    // addresses in a null buffer.
    if (call.status != NO_ERROR) return;
    for (ULONG page = 0; page < call.in.cPages; ++page) {
        // The list is the caller's own memory, written directly and not through the copied reply.
        // It needs room for `cPages` entries.
        call.in.pulPageList[page] = memory.PageAddress(call.out.pvBuffer, page);
    }
}

void FreeLockedPages(Call<ioctl::FreeLockedPages>& call) {
    call.FailUnless(call.board.memory.Free(MemoryKind::Locked, call.in));
}

// The block is the runtime's, which has put it on the bus.
void MapAgpBlock(Call<ioctl::MapAgpBlock>& call) {
    call.out = call.board.memory.MapForClient(call.in.ulBusAddress, call.in.cjSize);
}

void UnmapAgpBlock(Call<ioctl::UnmapAgpBlock>& call) {
    call.board.memory.UnmapForClient(call.in.pvAddress, call.in.cjSize);
}

// A locked buffer names its memory by client_map_kind, a chunk by the mode of its stream.
void MapClientMemory(Call<ioctl::MapClientMemory>& call) {
    const ULONG kind = call.in.ulKind;
    const bool known = kind == client_map_kind::kAgp || kind == client_map_kind::kPci ||
                       kind == client_map_kind::kRegisterWindowChunk;
    call.FailUnless(known);
    // An unknown kind must stop here, or the next line would treat it as PCI memory.
    if (call.status != NO_ERROR) return;
    // A register window chunk counts as PCI memory, as only kAgp selects the other kind.
    const MemoryKind memory = kind == client_map_kind::kAgp ? MemoryKind::Agp : MemoryKind::Pci;
    call.out = call.board.memory.MapIntoClient(call.in.ulBusAddress, call.in.ulSize, memory);
    call.FailUnless(call.out);
}

// Checks a request's nested blocks before a handler uses them. `Output` serves only to check the
// size of the reply block. The tag is compared last, because reading it needs an input block that
// is present and of the right size.
template <typename Input, typename Output>
const Input& ServiceInput(const MemoryServiceRequest& request) {
    const auto* input = static_cast<const Input*>(request.pvInput);
    if (request.cjInput != sizeof(Input) || request.cjOutput != sizeof(Output) || !input ||
        !request.pvOutput || input->ulTag != kMemoryServiceTag) {
        Fault("memory operation %u has a wrong block size or tag", static_cast<ULONG>(request.operation));
    }
    return *input;
}

DWORD AllocPages(Board& board, const MemoryServiceRequest& request, MemoryKind kind) {
    const auto& input = ServiceInput<AllocPagesInput, AllocPagesOutput>(request);
    // The flag comes from the configuration's `busMemory`, so a test can take AGP memory away and
    // see the driver cope with the refusal.
    if (kind == MemoryKind::Agp && !(board.shared.info.flBusMemory & bus_memory::kAgp)) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    // The placement matters for PCI requests only; an AGP request keeps its kind whatever it says.
    if (kind == MemoryKind::Pci && input.placement == MemoryPlacement::ChannelRecord) {
        kind = MemoryKind::ChannelRecord;
    }
    // A page count too large for a ULONG arrives here as 0 bytes, gets no memory and is reported
    // like any other shortage.
    void* memory = board.memory.Allocate(kind, BytesInPages(input.cPages));
    if (!memory) return ERROR_NOT_ENOUGH_MEMORY;
    *static_cast<AllocPagesOutput*>(request.pvOutput) = {0, memory, 0};
    return NO_ERROR;
}

// `Input` differs between the PCI and the AGP operation. The reply block must be one ULONG long,
// yet nothing is written to it.
template <typename Input>
DWORD FreePages(Board& board, const MemoryServiceRequest& request, MemoryKind kind) {
    void* memory = ServiceInput<Input, ULONG>(request).pvMemory;
    return board.memory.Free(kind, memory) ? NO_ERROR : ERROR_INVALID_PARAMETER;
}

// The switch has no default: an operation outside these four falls out of it and ends in Fault.
DWORD ServeMemoryRequest(Board& board, const MemoryServiceRequest& request) {
    switch (request.operation) {
        case MemoryOperation::AllocPci: return AllocPages(board, request, MemoryKind::Pci);
        case MemoryOperation::AllocAgp: return AllocPages(board, request, MemoryKind::Agp);
        case MemoryOperation::FreePci: return FreePages<FreePciInput>(board, request, MemoryKind::Pci);
        case MemoryOperation::FreeAgp: return FreePages<FreeAgpInput>(board, request, MemoryKind::Agp);
    }
    Fault("memory operation %u is not served", static_cast<ULONG>(request.operation));
}

// The request holds pointers to further blocks, so an allocation's reply goes straight to the
// caller's memory and not through `call.out`.
void MemoryService(Call<ioctl::MemoryService>& call) {
    call.status = ServeMemoryRequest(call.board, call.in);
}

// A request that the tools send through the driver. The stand-in gives its input back, as far as the
// output reaches, and zeros beyond.
DWORD PassThrough(Board&, int, std::span<const BYTE> in, std::span<BYTE> out) {
    // With 4 bytes in and 10 out, 4 are copied and 6 zeroed. With 10 in and 4 out, the first 4 are
    // copied and nothing is left to fill.
    const auto copied = std::ranges::copy(in.first(std::min(in.size(), out.size())), out.begin()).out;
    std::fill(copied, out.end(), BYTE{0});
    return NO_ERROR;
}

// A handler is served only once it has a row here. PassThrough has its row written out because it
// works on the raw buffers of any size, whereas Row() copies to and from types of fixed size.
constexpr ControlRow kRows[] = {
    {ioctl::PassThrough::kCode, kAnySize, kAnySize, PassThrough},
    Row<QueryHeadInfo>(),
    Row<QueryChipType>(),
    Row<QueryMiscValue>(),
    Row<QueryCursorInfo>(),
    Row<QuerySharedBlock>(),
    Row<RefreshAdapterInfo>(),
    Row<QueryEngineLock>(),
    Row<SetSurfaceEnabled>(),
    Row<SetModeIndex>(),
    Row<AccessCrtc>(),
    Row<AllocateMemory>(),
    Row<ReleaseMemory>(),
    Row<AllocLockedPages>(),
    Row<FreeLockedPages>(),
    Row<MemoryService>(),
    Row<MapAgpBlock>(),
    Row<UnmapAgpBlock>(),
    Row<PostValue>(),
    Row<MapClientMemory>(),
};

}  // namespace

std::span<const ControlRow> AdapterControls() {
    return kRows;
}

}  // namespace sim
