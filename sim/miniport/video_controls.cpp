// The standard video I/O controls: modes, mappings, reset and colours.
#include <algorithm>

#include "platform/video.h"
#include "sim/miniport/controls.h"

namespace sim {
namespace {

constexpr int kScrambled = 0xC5;

void QueryNumAvailModes(Call<ioctl::QueryNumAvailModes>& call) {
    call.out = {call.board.heads[call.head].modes.size(), sizeof(VIDEO_MODE_INFORMATION)};
}

DWORD QueryAvailModes(Board& board, int head, std::span<const BYTE>, std::span<BYTE> out) {
    const auto modes = std::as_bytes(std::span{board.heads[head].modes});
    if (out.size() < modes.size()) return ERROR_INSUFFICIENT_BUFFER;
    std::ranges::copy(modes, std::as_writable_bytes(out).begin());
    return NO_ERROR;
}

// A mapping stays valid when it is given back: the channel and the other head go on using it.
void QueryPublicAccessRanges(Call<ioctl::QueryPublicAccessRanges>& call) {
    call.out = {.InIoSpace = FALSE, .MappedInIoSpace = FALSE, .VirtualAddress = call.board.chip.Registers()};
}

void FreePublicAccessRanges(Call<ioctl::FreePublicAccessRanges>& call) {
    call.FailUnless(call.in.RequestedVirtualAddress == call.board.chip.Registers());
}

void MapVideoMemory(Call<ioctl::MapVideoMemory>& call) {
    const std::span memory = call.board.chip.VideoMemory();
    call.out = {memory.data(), memory.size(), memory.data(), memory.size()};
    call.FailUnless(call.in.RequestedVirtualAddress == nullptr);
}

void UnmapVideoMemory(Call<ioctl::UnmapVideoMemory>& call) {
    call.FailUnless(call.in.RequestedVirtualAddress == call.board.chip.VideoMemory().data());
}

// The machine has one address space, so a client sees video memory where the driver does.
void ShareVideoMemory(Call<ioctl::ShareVideoMemory>& call) {
    const std::span memory = call.board.chip.VideoMemory();
    call.out = {0, memory.size(), memory.data()};
    call.FailUnless(call.in.ViewOffset == 0 && call.in.RequestedVirtualAddress == nullptr);
}

void UnshareVideoMemory(Call<ioctl::UnshareVideoMemory>& call) {
    call.FailUnless(call.in.RequestedVirtualAddress == call.board.chip.VideoMemory().data());
}

// Text mode leaves nothing of the head's video memory, but the drawing registers keep their values.
void ResetDevice(Call<ioctl::ResetDevice>& call) {
    Board& board = call.board;
    const MemoryWindow window = board.router.Window(call.head);
    board.displays.TurnOffHead(call.head);
    board.heads[call.head].modeIndex.reset();
    std::memset(board.chip.VideoMemory().data() + window.start, kScrambled, window.end - window.start);
}

void SetColorRegisters(Call<ioctl::SetColorRegisters>& call) {
    call.FailUnless(ULONG{call.in.FirstEntry} + call.in.NumEntries <= kClutEntries);
    if (call.status == NO_ERROR) call.board.displays.SetColors(call.head, call.in);
}

void SetColorLutData(Call<ioctl::SetColorLutData>& call) {
    call.FailUnless(call.in.Length == sizeof call.in.LutData &&
                    call.in.LutDataFormat == VIDEO_COLOR_LUT_DATA_FORMAT_RGB256WORDS);
    if (call.status == NO_ERROR) call.board.displays.SetGamma(call.head, call.in.LutData);
}

constexpr ControlRow kRows[] = {
    Row<QueryNumAvailModes>(),
    {ioctl::QueryAvailModes::kCode, 0, kAnySize, QueryAvailModes},
    Row<QueryPublicAccessRanges>(),
    Row<FreePublicAccessRanges>(),
    Row<MapVideoMemory>(),
    Row<UnmapVideoMemory>(),
    Row<ShareVideoMemory>(),
    Row<UnshareVideoMemory>(),
    Row<ResetDevice>(),
    Row<SetColorRegisters>(),
    Row<SetColorLutData>(),
};

}  // namespace

std::span<const ControlRow> VideoControls() {
    return kRows;
}

}  // namespace sim
