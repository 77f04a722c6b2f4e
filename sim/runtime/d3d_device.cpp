/*
 * Creates a driver context for a target and sends it command buffers, with a check of the x87 unit
 * around every driver call. Commands go through the public Send, which first reports a changed
 * target handle, then copies commands and vertices into memory of their exact size. The second
 * Send adds the context and repeats the call while the chip is busy. All of it ends in Call, which
 * swaps control words and faults on a driver that leaves the unit altered.
 */
#include "sim/runtime/d3d_device.h"

#include <algorithm>
#include <ostream>
#include <utility>

#include "sim/driver_stack.h"
#include "sim/fault.h"

namespace sim {
namespace {

// The 28 bytes that fnstenv stores in 32-bit protected mode, so order and sizes are fixed. Only
// the low halves of the first three fields carry data, hence the WORD casts in Call.
struct UnitEnvironment {
    DWORD control;
    DWORD status;
    DWORD tags;
    DWORD lastInstruction[4];
};

// Two tag bits for each of eight registers, where binary 11 means empty.
constexpr WORD kAllRegistersEmpty = 0xFFFF;

// fnstenv also masks all floating-point exceptions once it has stored the state, so a control word
// must be loaded after each use, as Call does.
UnitEnvironment ReadUnit() {
    UnitEnvironment environment;
    asm volatile("fnstenv %0" : "=m"(environment) : : "memory");
    return environment;
}

// The flags are cleared first: an exception still pending would be raised once the new word
// unmasks it.
void LoadControlWord(WORD word) {
    asm volatile("fnclex\n\tfldcw %0" : : "m"(word) : "memory");
}

// With room before the bytes and none after, so that the sanitizer sees any read past their end.
std::unique_ptr<std::byte[]> ExactCopy(std::span<const std::byte> bytes, DWORD offset) {
    // An offset of 8 and 20 bytes of data make an allocation of 28, with the data flush against
    // its end.
    auto copy = std::make_unique<std::byte[]>(offset + bytes.size());
    std::ranges::copy(bytes, copy.get() + offset);
    return copy;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const DrawResult& result) {
    // Goes back to decimal for the offset and for whatever the caller prints next.
    return out << "0x" << std::hex << result.code << std::dec << " at offset " << result.errorOffset;
}

template <typename Data>
void D3DDevice::Call(DdCallback<Data> callback, Data& data) const {
    if (!callback) Fault("the driver offers no such Direct3D call");
    const WORD ownWord = ReadUnit().control;
    // Set anew for each call, so that a driver that writes no result cannot pass off the code of
    // an earlier try as its answer.
    data.ddrval = DirectDraw::kNoResult;

    LoadControlWord(controlWord);
    const DWORD handled = CallDriver(callback, &data);
    const UnitEnvironment after = ReadUnit();
    // The runtime's own word is back before the checks, so a Fault is reported under it.
    LoadControlWord(ownWord);

    if (handled != DDHAL_DRIVER_HANDLED) Fault("a Direct3D call was not handled");
    if (static_cast<WORD>(after.control) != controlWord) Fault("the x87 control word was left changed");
    if (static_cast<WORD>(after.tags) != kAllRegistersEmpty) Fault("x87 registers were left in use");
}

D3DDevice::D3DDevice(Direct3D& direct3d, DdSurface& target, DdSurface* depth, const DeviceOptions& options)
    : direct3d_{direct3d}, target_{target}, depth_{depth}, toldTarget_{target.Handle()} {
    constexpr DWORD kProcessId = 4711;
    D3DNTHAL_CONTEXTCREATEDATA data{
        direct3d.Owner().Local(), &target, depth, kProcessId, options.level, DD_OK};
    Call(direct3d.Tables().context.ContextCreate, data);
    result_ = data.ddrval;
    handle_ = data.dwhContext;

    // Only a context that exists gets the states. The depth pointer arrives as a bool that says
    // whether there is a depth buffer.
    if (*this && options.sendDefaults &&
        Send(DefaultStates(options.level, target.Bounds(), depth)) != kDrawn) {
        Fault("the driver refused the default states");
    }
}

D3DDevice::~D3DDevice() {
    if (!*this) return;
    D3DNTHAL_CONTEXTDESTROYDATA data{handle_, DD_OK};
    Call(direct3d_.Tables().context.ContextDestroy, data);
    if (data.ddrval != DD_OK) Fault("the driver does not know its context %u", handle_);
}

DrawResult D3DDevice::FollowFlips(Wait wait) {
    // Updated before the send, because Send calls this method again: the inner call finds equal
    // handles and returns, where the old value would recurse without end. If the send fails, the
    // old handle is put back and the next Send tries again.
    const DWORD previous = std::exchange(toldTarget_, target_.Handle());
    if (toldTarget_ == previous) return kDrawn;
    const DrawResult result =
        Send(Commands{}.RenderTarget(target_, depth_ ? SurfaceHandle{*depth_} : 0), {}, {.wait = wait});
    if (result != kDrawn) toldTarget_ = previous;
    return result;
}

DrawResult D3DDevice::Send(const Commands& commands, const Vertices& vertices, const SendOptions& options) {
    const DrawResult retarget = FollowFlips(options.wait);
    if (retarget != kDrawn) return retarget;
    const auto commandMemory = ExactCopy(std::as_bytes(commands.Bytes()), options.commandOffset);
    DD_SURFACE_GLOBAL commandGlobal{};
    commandGlobal.fpVidMem = reinterpret_cast<FLATPTR>(commandMemory.get());
    DD_SURFACE_LOCAL commandSurface{};
    commandSurface.lpGbl = &commandGlobal;

    D3DNTHAL_DRAWPRIMITIVES2DATA data{};
    data.lpDDCommands = &commandSurface;
    data.dwCommandOffset = options.commandOffset;
    data.dwCommandLength = commands.Size();
    data.dwVertexType = vertices.format;
    data.dwVertexOffset = vertices.offset;
    data.dwVertexLength = vertices.count;
    data.lpdwRStates = options.executeStates;
    if (options.executeStates) data.dwFlags |= D3DHALDP2_EXECUTEBUFFER;

    const auto vertexMemory = ExactCopy(vertices.bytes, vertices.offset);
    if (vertices.buffer) {
        data.lpDDVertex = vertices.buffer;
    } else {
        data.dwFlags |= D3DHALDP2_USERMEMVERTICES;
        // Points to the start of the copy, not to the first vertex: dwVertexOffset leads the
        // driver past the leading bytes. Both copies are locals that last until the call has
        // returned.
        data.lpVertices = vertexMemory.get();
    }
    return Send(data, options.wait);
}

// With Wait::No a busy driver's DDERR_WASSTILLDRAWING goes straight to the caller. Otherwise the
// same data is sent again until the driver gives another answer or LetChipWork returns false.
DrawResult D3DDevice::Send(D3DNTHAL_DRAWPRIMITIVES2DATA data, Wait wait) {
    data.dwhContext = handle_;
    do {
        Call(direct3d_.Tables().drawing.DrawPrimitives2, data);
    } while (wait == Wait::Yes && data.ddrval == DDERR_WASSTILLDRAWING && DirectDraw::LetChipWork());
    return {data.ddrval, data.dwErrorOffset};
}

// Asks about the states sent so far. It does not go through FollowFlips, so a flip since the last
// Send is not reported here.
Validation D3DDevice::Validate() {
    D3DHAL_VALIDATETEXTURESTAGESTATEDATA data{};
    data.dwhContext = handle_;
    Call(direct3d_.Tables().drawing.ValidateTextureStageState, data);
    return {data.ddrval, data.dwNumPasses};
}

}  // namespace sim
