/*
 * Implements the rig with which tests drive the pipeline builder against a simulated registry and
 * a vector that stands for program memory. Create hands that vector to the builder and Start also
 * attaches `client`, which Request and ResultOf need before they can ask for a program. The
 * registry helpers work on the same driver blocks that the builder's options live in. The key
 * makers supply the requests, and EntryIn and StageIn pick addresses out of the words that come
 * back.
 */
#include "tests/vertex_engine/builder_rig.h"

#include <algorithm>
#include <cstring>

namespace {

sim::RegistryBlockName NameOf(const char16_t* name) {
    return {RegScope::Driver, u"SoftPipe", name};
}

}  // namespace

PaddedLibrary::PaddedLibrary() {
    for (ULONG id = 0; id < table.size(); ++id) Pad(id, 1);
}

MicrocodeRecord& PaddedLibrary::Define(ULONG id, const Dwords& code,
                                       const std::vector<RegisterRelease>& releases) {
    // One dword for each release and a last one for the 'P': with two releases the code starts 3
    // dwords after the fixed part.
    const ULONG headerDwords = kRecordFixedDwords + releases.size() + 1;
    // A deque keeps its elements in place as it grows, so the pointers in `table` stay valid.
    // Defining an id again leaves the old record here and only redirects the table.
    Dwords& words = records_.emplace_back(headerDwords + code.size());
    words[headerDwords - 1] = 'P';

    auto& record = *reinterpret_cast<MicrocodeRecord*>(words.data());
    record.wKind = RecordKind::LibraryPiece;
    record.dwId = id;
    record.wHeaderDwords = headerDwords;
    record.wCodeDwords = code.size();
    record.wLiveCount = releases.size();
    record.wHeadWords = record.wLinkWord = kNoWord;
    // Needs the counts above, and must run before the copies, which write through pLive and pCode.
    LocateRegions(record);
    std::ranges::copy(releases, record.pLive);
    std::ranges::copy(code, record.pCode);
    table[id] = &record;
    return record;
}

BuilderRig::BuilderRig() {
    SP_SetRegistryHandle(miniport.Handle(0));
}

DWORD BuilderRig::Create(ULONG bytes) {
    // Words that the builder leaves alone keep this pattern. A size that is no multiple of four is
    // rounded down here, but passed on as given.
    memory.assign(bytes / sizeof(ULONG), 0xDEADDEAD);
    return SP_CreateGlobal({memory.data(), kProgramBus, bytes});
}

void BuilderRig::Start(ULONG pages) {
    ASSERT_EQ(Create(pages * kPageSize), NO_ERROR);
    ASSERT_EQ(SP_AttachClient(client, startup), NO_ERROR);
}

// Creates an empty block when the name is missing; Has looks without creating one.
std::vector<BYTE>& BuilderRig::Value(const char16_t* name) {
    return miniport.Registry().blocks[NameOf(name)];
}

bool BuilderRig::Has(const char16_t* name) {
    return miniport.Registry().blocks.contains(NameOf(name));
}

void BuilderRig::Set(const char16_t* name, ULONG value) {
    const auto bytes = std::bit_cast<std::array<BYTE, sizeof value>>(value);
    Value(name).assign(bytes.begin(), bytes.end());
}

ULONG BuilderRig::Get(const char16_t* name) {
    ULONG value;
    // at() throws for a block shorter than four bytes, instead of letting the copy read past its
    // end.
    std::memcpy(&value, &Value(name).at(sizeof value - 1) - (sizeof value - 1), sizeof value);
    return value;
}

Dwords BuilderRig::Request(const StateKey& key) {
    std::span<const ULONG> program;
    EXPECT_EQ(SP_GetPipeline(client, key, program), NO_ERROR);
    return {program.begin(), program.end()};
}

DWORD BuilderRig::ResultOf(const StateKey& key) {
    std::span<const ULONG> program;
    const DWORD result = SP_GetPipeline(client, key, program);
    EXPECT_EQ(program.empty(), result != NO_ERROR);
    return result;
}

StateKey KeyFor(TransformKind transform, PrimitiveMode mode) {
    StateKey key{};
    key.transform = transform;
    key.primitive = mode;
    key.bGouraud = key.bTextured = true;
    return key;
}

// Random bits fill the first two dwords, then each field that takes only certain values is
// overwritten with one of them.
StateKey RandomKey(Random& random) {
    const auto upTo = [&](int last) { return random.Between(0, last); };
    StateKey key = std::bit_cast<StateKey>(KeyDwords{random.Next(), random.Next(), 0, 0});
    key.bOpenGL = key.bTwoSided = key.flReserved = 0;
    key.bTextured = true;
    key.primitive = PrimitiveMode(random.OneOf({0, 1, 2, 3, 4, 5, 6, 9, 10, 11}));
    key.transform = TransformKind(random.OneOf({0, 1, 1, 2, 3, 4, 9, 10, 11, 12, 14}));
    key.cClipPlanes = random.OneIn(2) ? upTo(6) : 0;
    key.power = PowerClass(upTo(2));
    key.diffuseSource = MaterialSource(upTo(2));
    key.specularSource = MaterialSource(upTo(2));
    key.ambientSource = MaterialSource(upTo(2));
    key.emissiveSource = MaterialSource(upTo(2));
    for (TextureKey& texture : key.aTexture) texture.generation = TexGen(random.OneOf({0, 0, 1, 2, 3, 7}));
    // Fills 0 to 8 lights from the front without gaps; their types start at 1.
    for (LightKey& light : std::span{key.aLight}.first(upTo(8))) {
        light = LightKey{LightType(1 + upTo(2)), Attenuation(upTo(3)), random.OneIn(2), Falloff(upTo(2)), 0};
    }
    return key;
}

ULONG EntryIn(const Dwords& words, int label) {
    // Word 0 precedes the labels' addresses, so label 9 is read from word 10.
    return words.at(1 + label);
}

ULONG StageIn(const Dwords& words, ULONG engineRegister) {
    const ULONG packet[] = {0x00040082, engineRegister};
    const auto found = std::search(words.begin(), words.end(), std::begin(packet), std::end(packet));
    return found == words.end() ? 0 : found[std::size(packet)];
}
