// The I/O controls that read and write the registry.
#include <algorithm>

#include "platform/miniport_registry.h"
#include "sim/fault.h"
#include "sim/miniport/controls.h"

namespace sim {
namespace {

// Turns a fixed-size field into a map key. The name stops at the first zero, which must be there,
// and each character after it must be zero too: A, B, 0, 0 gives AB, while A, B, 0, C faults.
std::u16string NameIn(std::span<const WCHAR> field) {
    const auto end = std::ranges::find(field, u'\0');
    if (end == field.end()) Fault("a registry name has no end");
    if (std::any_of(end, field.end(), std::identity{})) Fault("a registry request is not zero after a name");
    return {field.begin(), end};
}

RegistryBlockName NameOf(const RegBlockRequest& block) {
    return {block.scope, NameIn(block.awcKey), NameIn(block.awcName)};
}

RegistryDwords& DwordsOfHead(Registry& registry, ULONG head) {
    if (head >= kHeadCount) Fault("a registry request names head %u", head);
    return registry.headDwords[head];
}

// When the name is absent, only the status is set and ulValue keeps what the reply held.
void ReadDword(const RegistryDwords& dwords, std::span<const WCHAR> name, RegDwordReply& reply) {
    const auto found = dwords.find(NameIn(name));
    reply.status = found == dwords.end() ? RegStatus::NotFound : RegStatus::Success;
    if (found != dwords.end()) reply.ulValue = found->second;
}

template <typename Map>
RegStatus Store(const Registry& registry, Map& map, typename Map::key_type name,
                typename Map::mapped_type value) {
    // Checked before the map is touched, since operator[] would already add an entry.
    if (registry.readOnly) return RegStatus::Refused;
    map[std::move(name)] = std::move(value);
    return RegStatus::Success;
}

void RegReadDword(Call<ioctl::RegReadDword>& call) {
    ReadDword(call.board.registry.dwords, call.in.awcName, call.out);
}

void RegReadHeadDword(Call<ioctl::RegReadHeadDword>& call) {
    ReadDword(DwordsOfHead(call.board.registry, call.in.iHead), call.in.awcName, call.out);
}

void RegWriteDword(Call<ioctl::RegWriteDword>& call) {
    Registry& registry = call.board.registry;
    // NameIn runs before Store, so a malformed name faults even when the registry is read-only.
    call.out = Store(registry, registry.dwords, NameIn(call.in.awcName), call.in.ulValue);
}

void RegWriteHeadDword(Call<ioctl::RegWriteHeadDword>& call) {
    Registry& registry = call.board.registry;
    call.out =
        Store(registry, DwordsOfHead(registry, call.in.iHead), NameIn(call.in.awcName), call.in.ulValue);
}

// A value that is longer than the driver wants is cut.
void RegReadBlock(Call<ioctl::RegReadBlock>& call) {
    const auto& blocks = call.board.registry.blocks;
    const auto found = blocks.find(NameOf(call.in.block));
    // Clears the data too, so the bytes behind a short value are zero.
    call.out = {};
    if (found == blocks.end()) {
        call.out.status = RegStatus::NotFound;
        return;
    }
    // The least of three lengths: 100 bytes stored and 40 wanted give 40. The capacity counts as
    // well, since a test can put a longer value straight into the map and the copy must not
    // overrun aj.
    call.out.data.cj = std::min<ULONG>({found->second.size(), call.in.cjWanted, kRegBlockCapacity});
    std::copy_n(found->second.begin(), call.out.data.cj, call.out.data.aj);
}

void RegWriteBlock(Call<ioctl::RegWriteBlock>& call) {
    const RegBlockData& data = call.in.data;
    // The length comes from the request and bounds the copy out of aj, so it is checked before the
    // range is formed.
    if (data.cj > kRegBlockCapacity) Fault("a registry block of %u bytes is written", data.cj);
    Registry& registry = call.board.registry;
    call.out = Store(registry, registry.blocks, NameOf(call.in.block), {data.aj, data.aj + data.cj});
}

constexpr ControlRow kRows[] = {
    Row<RegReadDword>(),  Row<RegReadHeadDword>(),  Row<RegReadBlock>(),
    Row<RegWriteDword>(), Row<RegWriteHeadDword>(), Row<RegWriteBlock>(),
};

}  // namespace

std::span<const ControlRow> RegistryControls() {
    return kRows;
}

}  // namespace sim
